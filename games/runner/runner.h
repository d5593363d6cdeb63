/*
 * Declares the one constant through which other code reaches the runner.
 */
#pragma once

#include "core/game.h"

extern const omx_game GAME_RUNNER;
