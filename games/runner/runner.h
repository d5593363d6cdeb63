#pragma once

#include "shell/game.h"

extern const omx_game GAME_RUNNER;
