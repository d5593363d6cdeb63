// The fixed step: every run mode, headless, windowed or in a browser,
// advances the program by the one step below, exactly 1/STEP_HZ s each.
#pragma once

#include <cstdint>

#include "shell/app.h"

constexpr int STEP_HZ = 60;
constexpr float STEP_DT = 1.0f / 60.0f;
constexpr int MAX_STEPS_PER_FRAME = 4;

// One step: the session's due events, the pads, exactly one of the overlay,
// the launcher or the game, the debug line, a headless run's pictures, then
// the frame counter. False once the run is over (`quit` is then set): it was
// asked to end, or the step was the last of --frames, or the counter reached
// its range's end, so that no two steps share a number.
bool omx_step(omx_app* app);

// The end of a step, in every loop that steps the program (offline, online,
// and the online re-runs): the counter moves on to the next step, or at the
// end of its range stays where it is and the run is over (`quit` set, false),
// so that the counter never wraps and no two steps share a number.
bool omx_next_step(omx_app* app);

// The middle of a step, for the synctest's re-runs: input, then exactly one
// of the overlay, the launcher or the game (or a rewound step), then the
// debug line; no events, pictures or counter.
void omx_run_step(omx_app* app);
// The same with both players' held buttons given (ten bits each, player 1
// first) in place of the devices, the script and a replay: an online step.
void omx_run_step_given(omx_app* app, const uint16_t held[2]);

// The last step's held flags, player 1 then player 2: the next step's new
// presses are taken against them, so a snapshot holds them.
extern bool g_prev[2 * BTN_COUNT];

// Elapsed time not yet run as steps, in counter ticks times STEP_HZ (so that
// any counter frequency divides exactly). A fresh clock with `carry` set to
// the frequency has one step due at once.
struct omx_step_clock {
    uint64_t carry;
};

// Adds `elapsed` counter ticks (`freq` to the second) to the clock and returns
// the steps now due, 0 to MAX_STEPS_PER_FRAME; a larger surplus is dropped.
int omx_steps_due(omx_step_clock* c, uint64_t elapsed, uint64_t freq);

// Counter ticks from now until a step is due, `elapsed` ticks after the clock
// last took its time; 0 when one is due already.
uint64_t omx_ticks_to_next_step(const omx_step_clock* c, uint64_t elapsed, uint64_t freq);
