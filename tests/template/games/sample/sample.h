// The template a new game starts from: copy this folder to games/<id>,
// rename "sample" to the id (and SAMPLE to its upper case) in the file names
// and the text, and add the id to games/list.cmake: nothing else in the
// program names a game. The tests build the program with it as a fourth.
#pragma once

#include "core/game.h"

extern const omx_game GAME_SAMPLE;
