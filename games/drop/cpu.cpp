// The computer opponent: the autopilot's choice of placement, played at a
// person's pace. It waits a moment before it moves a new piece, presses one
// button at a time with a release between, sometimes aims a column off, and
// drops as fast as its level allows. Everything comes from the record and the
// step number, never from the game's random numbers, so it changes no draw.
#include <cstdint>

#include "games/drop/drop_internal.h"

namespace drop {

namespace {

// A number that stays the same for one falling piece and changes with the
// next: what decides the piece's mistake, without a generator of its own.
uint32_t piece_mark(const player& p) {
    uint32_t filled = 0;
    for (const auto& row : p.board)
        for (int32_t cell : row) filled += cell != 0;
    uint32_t h = static_cast<uint32_t>(p.piece) * 0x9e3779b9u ^ static_cast<uint32_t>(p.next) << 8 ^
                 filled << 12 ^ static_cast<uint32_t>(p.lines) << 20;
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    return h ^ h >> 16;
}

// The box columns a turned piece may start at and stay inside the well.
void column_range(int piece, int rot, int* lo, int* hi) {
    int cmin = BOX, cmax = -1;
    for (int r = 0; r < BOX; ++r)
        for (int c = 0; c < BOX; ++c)
            if (turned(piece, rot, r, c)) {
                if (c < cmin) cmin = c;
                if (c > cmax) cmax = c;
            }
    *lo = -cmin;
    *hi = W - 1 - cmax;
}

}  // namespace

omx_pad cpu(const state& s, int who, int level, int32_t step) {
    omx_pad pad = {};
    const player& p = s.p[who];
    if (p.over || level < OMX_CPU_EASY || level > OMX_CPU_HARD) return pad;
    const cpu_level& k = CPU_LEVELS[level - OMX_CPU_EASY];
    // Seen from the piece's rows since it entered: nothing is held meanwhile,
    // so gravity alone moved it.
    const float seen = static_cast<float>(p.y - SPAWN_Y) * p.fall_int + p.fall_t;
    if (seen < k.react_s) return pad;

    int rot = 0, col = 0;
    choose_target(p, &rot, &col);
    const uint32_t mark = piece_mark(p);
    if (static_cast<int>(mark % 100) < k.miss) {
        int lo = 0, hi = 0;
        column_range(p.piece, rot, &lo, &hi);
        col += (mark >> 8 & 1) != 0 ? 1 : -1;
        col = col < lo ? lo + 1 : col > hi ? hi - 1 : col;
    }
    const uint32_t t = static_cast<uint32_t>(step);
    if (rot != p.rot || p.x != col) {
        // One press, then a release until the next: a held button would
        // count as one press and then repeat at the game's own rate.
        if (t % static_cast<uint32_t>(k.every) != 0) return pad;
        pad.held[rot != p.rot ? BTN_A : p.x < col ? BTN_RIGHT : BTN_LEFT] = true;
    } else {
        pad.held[BTN_DOWN] = static_cast<int>(t % 4) < k.down_of_4;
    }
    return pad;
}

}  // namespace drop
