// The fixed step: every run mode, headless, windowed or in a browser,
// advances the program by the one step below, exactly 1/STEP_HZ s each.
#pragma once

#include <cstdint>

#include "shell/app.h"
#include "shell/clock.h"

// One step, the pipeline every loop runs: the replay's due events, the
// step's input from its one source (a replay, or the devices and the script
// with the rewind key), then exactly one of a rewound step, the overlay, the
// launcher or the game, the debug line, a headless run's pictures, the
// after-step list (the recording's checks, the rewind history) and the
// counter. What the step ran with goes to `ran` when given (its step is -1
// when none ran). False once the run is over (`quit` is then set): it was
// asked to end, or the step was the last of --frames, or the counter reached
// its range's end, so that no two steps share a number.
bool omx_step(omx_app* app, omx_step_input* ran = nullptr);

// The end of a step, in every loop that steps the program (offline, online,
// and the online re-runs): the counter moves on to the next step, or at the
// end of its range stays where it is and the run is over (`quit` set, false),
// so that the counter never wraps and no two steps share a number.
bool omx_next_step(omx_app* app);

// The middle of a step without the events, pictures, after-step list or
// counter: input from its source, then the scene and the debug line.
void omx_run_step(omx_app* app);

// How a step with given buttons runs: shown (an online step, whose debug
// line the session prints once confirmed), or as a re-run of a step already
// shown (a rollback, a synctest): muted, no debug line.
enum omx_given_step { STEP_SHOWN, STEP_RERUN };
// The middle of a step with both players' held buttons given (ten bits
// each, player 1 first) in place of the step's input source.
void omx_run_step_given(omx_app* app, const uint16_t held[2], omx_given_step how);
