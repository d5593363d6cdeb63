// The step clock: elapsed counter ticks into due steps.
#include "shell/clock.h"

int omx_steps_due(omx_step_clock* c, uint64_t elapsed, uint64_t freq) {
    if (freq == 0) return 1;
    // Past a second the surplus is dropped anyway; capping first keeps the
    // products below in range.
    if (elapsed > freq) elapsed = freq;
    uint64_t e = elapsed * STEP_HZ;
    // A frame within a quarter of a millisecond of one step counts as exactly
    // one, so a (nearly) 60 Hz display runs one step per frame whatever the
    // jitter between its refresh and the counter.
    const uint64_t snap = freq * STEP_HZ / 4000;
    if (e + snap >= freq && e <= freq + snap) e = freq;
    const uint64_t total = c->carry + e;
    uint64_t n = total / freq;
    c->carry = total % freq;
    // After a stall (a suspended laptop, a dragged window) a few steps catch
    // up and the rest are dropped rather than fast-forwarded.
    if (n > MAX_STEPS_PER_FRAME) n = MAX_STEPS_PER_FRAME;
    return static_cast<int>(n);
}

uint64_t omx_ticks_to_next_step(const omx_step_clock* c, uint64_t elapsed, uint64_t freq) {
    if (freq == 0 || elapsed >= freq) return 0;
    const uint64_t total = c->carry + elapsed * STEP_HZ;
    if (total >= freq) return 0;
    return (freq - total + STEP_HZ - 1) / STEP_HZ;
}
