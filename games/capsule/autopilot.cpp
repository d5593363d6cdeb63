// The capsule demo autopilot: a greedy one-capsule search, made afresh every
// frame from the bottle as it stands, then one steering step toward the
// winner. It keeps no memory between frames and never looks ahead.
#include "games/capsule/capsule_internal.h"

namespace capsule {

namespace {

// Points for one half's neighbours: same-colour halves and, worth more,
// same-colour viruses. The cell above a half is never looked at.
int contact(const int32_t cells[CAP_H][CAP_W], const int h[2][2], int self, int colour) {
    static constexpr int AROUND[3][2] = {{-1, 0}, {1, 0}, {0, 1}};
    int n = 0;
    for (auto& d : AROUND) {
        int c = h[self][0] + d[0], r = h[self][1] + d[1];
        if (c == h[1 - self][0] && r == h[1 - self][1]) continue;
        if (c < 0 || c >= CAP_W || r < 0 || r >= CAP_H) continue;
        if (cells[r][c] == colour + 1) n += 12;
        if (cells[r][c] == colour + 4) n += 30;
    }
    return n;
}

}  // namespace

void choose_target(const capsule_player& p, int* rot, int* col) {
    int best = -100000;
    *rot = p.rot;
    *col = p.x;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < CAP_W; ++c) {
            // Only whether it fits at the current row counts, not whether the
            // capsule could travel there.
            if (!capsule_fits(p.cells, r, c, p.y)) continue;
            int ly = p.y;
            while (capsule_fits(p.cells, r, c, ly + 1)) ++ly;
            int h[2][2];
            halves(r, c, ly, h);
            int n = contact(p.cells, h, 0, p.col[0]) + contact(p.cells, h, 1, p.col[1]);
            // Contact decides first; depth breaks ties; the earlier candidate
            // keeps an equal value.
            int value = ly + 100 * n;
            if (value > best) {
                best = value;
                *rot = r;
                *col = c;
            }
        }
    }
}

void autopilot(capsule_player& p, float dt) {
    int rot = 0, col = 0;
    choose_target(p, &rot, &col);
    if (p.x != col) {
        int to = p.x < col ? p.x + 1 : p.x - 1;
        if (capsule_fits(p.cells, p.rot, to, p.y))
            p.x = to;
        else
            p.fall_t = p.fall_t + 10.0f * dt;  // blocked: hurry down meanwhile
    } else if (p.rot != rot) {
        int to = (p.rot + 1) & 3;
        if (capsule_fits(p.cells, to, p.x, p.y)) p.rot = to;
    } else {
        p.fall_t = p.fall_t + 10.0f * dt;
    }
}

}  // namespace capsule
