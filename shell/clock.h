// The step's clock: every run mode advances in steps of exactly 1/STEP_HZ s,
// and a windowed frame turns its elapsed time into a number of steps. It
// knows no clock of its own and no SDL, so a table can test it.
#pragma once

#include <cstdint>

constexpr int STEP_HZ = 60;
constexpr float STEP_DT = 1.0f / 60.0f;
constexpr int MAX_STEPS_PER_FRAME = 4;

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
