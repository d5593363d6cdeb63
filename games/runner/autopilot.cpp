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
    if (run.boss.active && fabsf(d) < BOSS_NEAR) {
        if (d > BOSS_AIM) pad.held[BTN_RIGHT] = true;
        if (d < -BOSS_AIM) pad.held[BTN_LEFT] = true;
        // Jump when the two, closing at their summed speeds, would meet in half a second.
        if (run.pl.on_ground && fabsf(d) < (fabsf(run.boss.vx) + RUN_MAX) / 2.0f) jump = true;
    } else {
        pad.held[BTN_RIGHT] = true;
        const bool wall = hits(run, x + WALL_LOOK, run.pl.y, PLAYER_W, static_cast<int>(run.pl_h));
        if (run.pl.on_ground) {
            const bool gap =
                !hits(run, x + GAP_LOOK, run.pl.y + run.pl_h + 1.0f, GAP_PROBE, GAP_PROBE);
            bool enemy = false;
            for (int i = 0; i < run.nen; ++i)
                if (run.en[i].alive && run.en[i].x - x > 0.0f && run.en[i].x - x < ENEMY_LOOK)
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
