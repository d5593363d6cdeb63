// The shell: process entry, command line, window, frame loop, presentation,
// input, the options overlay and the headless harness. It alone owns the
// window, the input and the frame loop (the sound device is audio/'s).
#pragma once

#include "core/game.h"

int omx_main(const omx_game* const* games, int game_count, int argc, char** argv);
