// The capsule demo autopilot: a greedy one-capsule search, made afresh every
// frame from the bottle as it stands, then the pad for one steering step
// toward the winner. It keeps no memory between frames and never looks ahead.
#include <limits>

#include "games/capsule/capsule_internal.h"

namespace capsule {

namespace {

// Points for one half's neighbours: same-colour halves and, worth more,
// same-colour viruses. The cell above a half is never looked at.
int contact(const int32_t cells[H][W], const int h[2][2], int self, int colour) {
    static constexpr int AROUND[3][2] = {{-1, 0}, {1, 0}, {0, 1}};
    int n = 0;
    for (auto& d : AROUND) {
        int c = h[self][0] + d[0], r = h[self][1] + d[1];
        if (c == h[1 - self][0] && r == h[1 - self][1]) continue;
        if (c < 0 || c >= W || r < 0 || r >= H) continue;
        if (cells[r][c] == colour + HALF) n += TOUCH_HALF;
        if (cells[r][c] == colour + VIRUS) n += TOUCH_VIRUS;
    }
    return n;
}

}  // namespace

placement choose_target(const player& p) {
    int best = std::numeric_limits<int>::min();
    placement to = {p.rot, p.x};
    for (int r = 0; r < TURNS; ++r) {
        for (int c = 0; c < W; ++c) {
            // Only whether it fits at the current row counts, not whether the
            // capsule could travel there.
            if (!fits(p.cells, r, c, p.y)) continue;
            int ly = p.y;
            while (fits(p.cells, r, c, ly + 1)) ++ly;
            int h[2][2];
            halves(r, c, ly, h);
            int n = contact(p.cells, h, 0, p.col[0]) + contact(p.cells, h, 1, p.col[1]);
            // Contact decides first; depth breaks ties; the earlier candidate
            // keeps an equal value.
            int value = ly + CONTACT_WEIGHT * n;
            if (value > best) {
                best = value;
                to = {r, c};
            }
        }
    }
    return to;
}

// First the column, then the turn (forward only), then down. A step toward
// the column that is blocked holds down meanwhile.
omx_pad autopilot(const player& p) {
    omx_pad pad{};
    const placement to = choose_target(p);
    int button = -1;
    if (p.x != to.col) {
        const int step = p.x < to.col ? 1 : -1;
        button = step > 0 ? BTN_RIGHT : BTN_LEFT;
        pad.held[BTN_DOWN] = !fits(p.cells, p.rot, p.x + step, p.y);
    } else if (p.rot != to.rot) {
        button = BTN_A;
    } else {
        pad.held[BTN_DOWN] = true;
    }
    if (button >= 0) pad.held[button] = pad.pressed[button] = true;
    return pad;
}

}  // namespace capsule
