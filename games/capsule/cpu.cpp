// The computer opponent: the autopilot's choice of placement, played at a
// person's pace. It waits a moment before it moves a new capsule, presses one
// button at a time with a release between, sometimes aims a column off, and
// drops as fast as its level allows; on a banner it goes on after a pause.
// Everything comes from the record and the step number, never from the
// game's random numbers, so it changes no draw.
#include <cstdint>

#include "games/capsule/capsule_internal.h"

namespace capsule {

namespace {

// A number that stays the same for one capsule and changes with the next:
// what decides the capsule's mistake, without a generator of its own.
uint32_t capsule_mark(const player& p) {
    uint32_t filled = 0;
    for (const auto& row : p.cells)
        for (int32_t cell : row) filled += cell != 0;
    uint32_t h = static_cast<uint32_t>(p.col[0] * 3 + p.col[1]) * 0x9e3779b9u ^
                 static_cast<uint32_t>(p.next[0] * 3 + p.next[1]) << 8 ^ filled << 12 ^
                 static_cast<uint32_t>(p.score) << 20;
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    return h ^ h >> 16;
}

}  // namespace

omx_pad cpu(const player& p, int level, int32_t step) {
    omx_pad pad = {};
    if (level < OMX_CPU_EASY || level > OMX_CPU_HARD) return pad;
    const cpu_level& k = CPU_LEVELS[level - OMX_CPU_EASY];
    const uint32_t t = static_cast<uint32_t>(step);
    if (p.phase == FULL || p.phase == LEVEL_CLEAR) {
        pad.held[BTN_A] = t % CPU_BANNER_STEPS == 0;
        return pad;
    }
    if (p.phase != PLAYING) return pad;
    // Seen from the capsule's rows since it entered: nothing is held
    // meanwhile, so gravity alone moved it.
    const float seen = static_cast<float>(p.y) * p.fall_int + p.fall_t;
    if (seen < k.react_s) return pad;

    placement to = choose_target(p);
    const uint32_t mark = capsule_mark(p);
    if (static_cast<int>(mark % 100) < k.miss) {
        const int off = to.col + ((mark >> 8 & 1) != 0 ? 1 : -1);
        if (fits(p.cells, to.rot, off, p.y)) to.col = off;
    }
    const bool press = t % static_cast<uint32_t>(k.every) == 0;
    if (p.x != to.col) {
        const int dir = p.x < to.col ? 1 : -1;
        pad.held[dir > 0 ? BTN_RIGHT : BTN_LEFT] = press;
        // A blocked step waits for the capsule to fall past what blocks it.
        pad.held[BTN_DOWN] = !fits(p.cells, p.rot, p.x + dir, p.y);
    } else if (p.rot != to.rot) {
        pad.held[BTN_A] = press;
    } else {
        pad.held[BTN_DOWN] = static_cast<int>(t % 4) < k.down_of_4;
    }
    return pad;
}

}  // namespace capsule
