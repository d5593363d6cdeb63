// The texts the command line answers with at once: the usage and the list of
// games, both from the table of games the program was built with.
#pragma once

#include "core/game.h"

void omx_print_usage(const omx_game* const* games, int game_count);
void omx_print_games(const omx_game* const* games, int game_count);
