// The host: process entry, command line, window, frame loop, presentation,
// input, the options overlay and the headless harness. It alone owns SDL.
#pragma once

#include "core/game.h"

int omx_main(const omx_game* const* games, int game_count, int argc, char** argv);

// Fullscreen follows the window, so it lives with the shell, not the settings.
bool omx_fullscreen();
void omx_set_fullscreen(bool on);
