// The run's devices: SDL, the sound, the controllers and the window.
#pragma once

#include "shell/app.h"

// Starts them. False, with the exit code, when the run ends here: a
// failure, or a report that was all it asked for (--audio-selftest, the
// window's report).
bool omx_start_devices(omx_app* app, int* code);
// Leaves the game and stops them all: the one shutdown of every run.
void omx_shut_down(omx_app* app);
