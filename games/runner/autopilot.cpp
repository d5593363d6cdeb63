// The demo autopilot: a pad built each frame from what lies just ahead. It
// runs right, jumps at walls, pits and close enemies, and near the boss
// steers under it and jumps when the boss is about to meet the player. It
// keeps no state of its own, so a demo run depends only on the game's.
#include <cmath>

#include "games/runner/runner_internal.h"

namespace runner {

omx_pad autopilot(const state& run) {
    omx_pad pad = {};
    bool jump = false;
    const float x = run.pl.x;
    const float d = run.boss.x - x;
    if (run.boss.active && fabsf(d) < 260.0f) {
        if (d > 6.0f) pad.held[BTN_RIGHT] = true;
        if (d < -6.0f) pad.held[BTN_LEFT] = true;
        if (run.pl.on_ground && fabsf(d) < (fabsf(run.boss.vx) + 148.0f) / 2.0f) jump = true;
    } else {
        pad.held[BTN_RIGHT] = true;
        const bool wall = hits(run, x + 3.0f, run.pl.y, 12, static_cast<int>(run.pl_h));
        if (run.pl.on_ground) {
            const bool gap = !hits(run, x + 22.0f, run.pl.y + run.pl_h + 1.0f, 4, 4);
            bool enemy = false;
            for (int i = 0; i < run.nen; ++i)
                if (run.en[i].alive && run.en[i].x - x > 0.0f && run.en[i].x - x < 46.0f)
                    enemy = true;
            jump = wall || gap || enemy;
        }
    }
    if (jump) {
        pad.pressed[BTN_A] = pad.held[BTN_A] = true;
    } else if (run.pl.vy < 0.0f) {
        pad.held[BTN_A] = true;  // every jump rises to its full height
    }
    return pad;
}

}  // namespace runner
