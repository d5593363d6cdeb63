// The computer opponent as a source of pads: player 2's held buttons taken
// from the running game's own cpu entry instead of the devices.
#pragma once

#include "shell/app.h"

// Whether the computer plays player 2 in this step: a level is set, two play,
// a game with a cpu runs, no demo plays it and no overlay holds it.
bool omx_cpu_plays(const omx_app* app);
// Replaces player 2's held buttons with the computer's when it plays.
void omx_cpu_pads(const omx_app* app, omx_pad pads[2]);
