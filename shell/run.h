// A windowed run's frames, for the loops of the desktop and the browser and
// for the benchmarks.
#pragma once

#include "shell/app.h"

// The second half of a displayed frame: `steps` steps, then one present.
bool omx_steps_and_present(omx_app* app, int steps);
