// A windowed run's frames, for the loops of the desktop and the browser and
// for the benchmarks.
#pragma once

#include "shell/app.h"

// One displayed frame: drains the events once, runs the steps that are due,
// presents the canvas once. False once the run ends. The caller paces the
// calls (the desktop loop sleeps until the next step).
bool omx_window_frame(omx_app* app);
// Its second half: `steps` steps, then one present.
bool omx_steps_and_present(omx_app* app, int steps);
