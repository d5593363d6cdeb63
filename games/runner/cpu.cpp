// The computer opponent: the autopilot, with a person's pauses and presses.
// Its jump is a fresh press of A, let go of for a step first when A was
// still held, as a hand lets go of a key before pressing it again.
#include <cstdint>

#include "games/runner/runner_internal.h"

namespace runner {

omx_pad cpu(const state& run, int level, int32_t step) {
    omx_pad pad = {};
    if (level < OMX_CPU_EASY || level > OMX_CPU_HARD) return pad;
    const cpu_level& k = CPU_LEVELS[level - OMX_CPU_EASY];
    const uint32_t t = static_cast<uint32_t>(step);
    if (t % static_cast<uint32_t>(k.cycle) < static_cast<uint32_t>(k.idle)) return pad;
    const omx_pad plan = autopilot(run);
    for (int b = 0; b < BTN_COUNT; ++b) pad.held[b] = plan.held[b];
    // A new jump is held from even steps only: the odd step before lets go,
    // so the press is fresh even right after a landing with A held.
    if (plan.pressed[BTN_A] && t % 2 == 1) pad.held[BTN_A] = false;
    return pad;
}

}  // namespace runner
