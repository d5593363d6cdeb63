// --synctest N: online play's rollback rehearsed on every step of a headless
// run. A driver above the step: after each step the loop hands it the
// step's input, and it rolls the last N steps (fewer at the start) back and
// runs them again, quietly, comparing every re-run step's checksum with the
// first run's. The record is the loop's.
#pragma once

#include <cstdint>

#include "shell/app.h"
#include "shell/snapshot.h"

constexpr int OMX_SYNCTEST_MAX = 8;

struct omx_synctest {
    static constexpr int RING = OMX_SYNCTEST_MAX + 1;
    // States after steps k - N .. k; slot (k + 1) % RING holds step k's, so
    // the state before step 0 is slot 0. The input of step k sits in the
    // same slot.
    omx_snapshot state[RING];
    uint64_t sum[RING];
    omx_step_input input[RING];
    omx_snapshot scratch;
    int depth = 0;  // N, 0 when off
    int64_t steps = 0;
};

// Takes the state before step 0; does nothing when the run has no --synctest.
void omx_synctest_begin(omx_synctest* t, omx_app* app);
// After a step has run with `ran` (its number, buttons and events): the
// roll back and the re-runs. A difference ends the run with a line naming
// the step and the first field that differs.
void omx_synctest_after_step(omx_synctest* t, omx_app* app, const omx_step_input& ran);
// A clean run's summary line.
void omx_synctest_end(const omx_synctest* t, const omx_app* app);
