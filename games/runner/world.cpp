// The runner's world that reacts to the player or moves by itself: question
// blocks and bricks hit from below with their bounce and fragments, the
// shroom, the walking enemies, the boss and pipe travel. The frame in
// rules.cpp calls these at fixed points; none of them draws or owns a timer
// of the frame.
#include <cmath>

#include "audio/sound.h"
#include "games/runner/runner_internal.h"

namespace runner {

namespace {

void set_tile(state& run, int col, int row, uint8_t code) {
    run.tile[row * COLS + col] = code;
}

// The first pipe (of those in use) whose top is `row` and that covers `col`.
int find_pipe(const state& run, int row, int col) {
    const int n = run.npipe < MAX_PIPE ? run.npipe : MAX_PIPE;
    for (int i = 0; i < n; ++i)
        if (run.pipe[i].top == row && (run.pipe[i].col == col || run.pipe[i].col + 1 == col))
            return i;
    return -1;
}

}  // namespace

void bump_tile(state& run, int col, int row) {
    for (int i = 0; i < run.nbump; ++i)
        if (run.bump[i].col == col && run.bump[i].row == row) {
            run.bump[i].t = BUMP_T;
            return;
        }
    // A full table still lets the block change; it just does not bounce.
    if (run.nbump < MAX_BUMP) run.bump[run.nbump++] = {col, row, BUMP_T};
}

void spawn_brick_particles(state& run, int col, int row) {
    for (int i = 0; i < 4; ++i) {
        int slot = -1;
        for (int k = 0; k < MAX_PART; ++k)
            if (!(run.part[k].life > 0.0f)) {
                slot = k;
                break;
            }
        if (slot < 0) continue;
        const float side = (i % 2) ? 1.0f : -1.0f;
        run.part[slot] = {static_cast<float>(16 * col + 2 + 7 * (i % 2)),
                          static_cast<float>(16 * row + 2 + 7 * (i / 2)),
                          static_cast<float>(36 + 10 * i) * side,
                          static_cast<float>(-180 - 50 * (i / 2)),
                          0.85f,
                          0xffc05a30u};
    }
}

void head_bump(state& run, float x, float y) {
    run.pl.vy = 0.0f;
    const int row = static_cast<int>((y - 1.0f) / 16.0f);
    if (row < 0 || row >= ROWS) return;
    const int c0 = static_cast<int>(x / 16.0f), c1 = static_cast<int>((x + 11.99f) / 16.0f);
    const int cc = static_cast<int>((x + 6.0f) / 16.0f);
    int col = -1;
    if (in_map(cc, row) && tile_at(run, cc, row) != TILE_EMPTY) {
        col = cc;
    } else {
        const int other = cc == c0 ? c1 : c0;
        if (in_map(other, row) && tile_at(run, other, row) != TILE_EMPTY) col = other;
    }
    if (col < 0) return;
    switch (tile_at(run, col, row)) {
        case TILE_QCOIN:
            set_tile(run, col, row, TILE_USED);
            run.coins += 1;
            run.score[run.turn] += SCORE_COIN;
            bump_tile(run, col, row);
            omx_sfx(1046, 70, 45);
            break;
        case TILE_QSHROOM:
            set_tile(run, col, row, TILE_USED);
            bump_tile(run, col, row);
            run.pw = {.x = static_cast<float>(16 * col + 2),
                      .y = static_cast<float>(16 * row),
                      .vx = 0.0f,
                      .vy = 0.0f,
                      .rise_t = 0.0f,
                      .active = true,
                      .rising = true};
            omx_sfx(760, 110, 45);
            break;
        case TILE_BRICK:
            bump_tile(run, col, row);
            if (run.pl.big) {
                run.score[run.turn] += SCORE_BRICK;
                set_tile(run, col, row, TILE_EMPTY);
                spawn_brick_particles(run, col, row);
                omx_sfx(300, 90, 45);
            } else {
                omx_sfx(200, 50, 35);
            }
            break;
        default:
            break;
    }
}

void update_enemies(state& run, float dt) {
    for (int i = 0; i < run.nen; ++i) {
        enemy& e = run.en[i];
        if (!e.alive) {
            if (e.squash_t > 0.0f) e.squash_t -= dt;
            continue;
        }
        // Only enemies near the screen take part.
        if (e.x < run.cam - 96.0f || e.x > run.cam + 480.0f) continue;
        const float old = e.x;
        e.x += e.vx * dt;
        if (hits(run, e.x, e.y, 14, 14)) {
            e.x = old;
            e.vx = -e.vx;
        }
        const float probe = e.vx > 0.0f ? e.x + 16.0f : e.x - 2.0f;
        if (!hits(run, probe, e.y + 14.0f, 2, 4) && e.on_ground) e.vx = -e.vx;
        const bool g = hits(run, e.x, e.y + 1.0f, 14, 14);
        if (!g) e.y += 90.0f * dt;
        e.on_ground = g;

        if (run.dead || run.won) continue;
        if (e.x + 14.0f > run.pl.x && run.pl.x + 12.0f > e.x && e.y + 14.0f > run.pl.y &&
            run.pl.y + run.pl_h > e.y) {
            // A stomp needs the feet at most 6 pixels below the top a frame ago.
            if (run.pl.vy > 60.0f && e.y + 6.0f >= run.pl.y + run.pl_h - run.pl.vy * dt) {
                e.alive = false;
                e.squash_t = SQUASH_T;
                run.score[run.turn] += SCORE_STOMP;
                run.pl.vy = STOMP_BOUNCE;
                omx_sfx(300, 80, 45);
            } else if (!(run.invuln > 0.0f)) {
                hurt(run);
            }
        }
    }
}

void update_boss(state& run, float dt) {
    boss& b = run.boss;
    if (!b.active) return;
    if (b.flash_t > 0.0f) b.flash_t -= dt;
    const float old = b.x;
    b.x += b.vx * dt;
    if (hits(run, b.x, b.y, 22, 20)) {
        b.x = old;
        b.vx = -b.vx;
    }
    const bool g = hits(run, b.x, b.y + 1.0f, 22, 22);
    if (g && b.vy >= 0.0f) {
        b.vy = 0.0f;
    } else {
        b.vy = fminf(b.vy + 850.0f * dt, 400.0f);
        b.y += b.vy * dt;
    }
    if (b.x < 1696.0f) {
        b.x = 1696.0f;
        b.vx = 38.0f;
    }
    if (b.x > 2096.0f) {
        b.x = 2096.0f;
        b.vx = -38.0f;
    }
    b.jump_t -= dt;
    if (b.jump_t <= 0.0f && g) {
        b.vy = -295.0f;
        b.jump_t = static_cast<float>(static_cast<uint32_t>(omx_rand()) % 50u) / 100.0f + 1.05f;
        omx_sfx(520, 60, 40);
    }

    if (run.dead || run.won) return;
    if (b.x + 22.0f > run.pl.x && run.pl.x + 12.0f > b.x && b.y + 22.0f > run.pl.y &&
        run.pl.y + run.pl_h > b.y) {
        if (run.pl.vy > 60.0f && b.y + 10.0f >= run.pl.y + run.pl_h - run.pl.vy * dt) {
            b.hp -= 1;
            run.score[run.turn] += SCORE_BOSS_HIT;
            run.pl.vy = BOSS_BOUNCE;
            b.flash_t = 0.4f;
            omx_sfx(240, 130, 50);
            // Keeps the same contact from hurting the player while bouncing off.
            run.invuln = 0.55f;
            if (b.hp < 1) {
                b.active = false;
                spawn_brick_particles(run, static_cast<int>(b.x / 16.0f),
                                      static_cast<int>(b.y / 16.0f));
                run.score[run.turn] += SCORE_BOSS_DOWN;
                if (!(run.cleared_t > 0.0f) && !run.won) {
                    run.cleared_t = CLEAR_T;
                    omx_sfx(1046, 180, 55);
                }
            }
        } else if (!(run.invuln > 0.0f)) {
            hurt(run);
        }
    }
}

void update_shroom(state& run, float dt) {
    shroom& s = run.pw;
    if (!s.active) return;
    if (s.rising) {
        // Coming out of its block: it cannot be eaten and does not fall yet.
        s.rise_t += dt;
        s.y -= 24.0f * dt;
        if (s.rise_t >= 0.55f) {
            s.rising = false;
            s.vx = 46.0f;
        }
        return;
    }
    s.vy = fminf(s.vy + 900.0f * dt, 320.0f);
    const float d = s.vy * dt;
    const int n = static_cast<int>(fabsf(d));
    const float step = d < 0.0f ? -1.0f : 1.0f;
    // Whole pixels only: the fraction is dropped.
    for (int i = 0; i < n; ++i) {
        if (hits(run, s.x, s.y + step, 12, 12)) {
            s.vy = 0.0f;
            break;
        }
        s.y += step;
    }
    const float nx = s.x + s.vx * dt;
    if (hits(run, nx, s.y, 12, 12))
        s.vx = -s.vx;
    else
        s.x = nx;

    if (s.x < run.pl.x + 12.0f && run.pl.x < s.x + 12.0f && s.y < run.pl.y + run.pl_h &&
        run.pl.y < s.y + 12.0f) {
        s.active = false;
        run.score[run.turn] += SCORE_SHROOM;
        if (!run.pl.big) {
            run.pl.y -= 8.0f;  // the feet stay where they were
            run.pl_h = BIG_H;
            run.pl.big = true;
            run.invuln = SHROOM_INVULN_T;
            omx_sfx(880, 130, 45);
        } else {
            omx_sfx(1180, 130, 45);
        }
    }
    if (s.y > 280.0f) s.active = false;
}

void update_particles(state& run, float dt) {
    for (auto& p : run.part) {
        if (!(p.life > 0.0f)) continue;
        p.life -= dt;
        p.vy += 1100.0f * dt;
        p.x += p.vx * dt;
        p.y += p.vy * dt;
    }
}

void update_bumps(state& run, float dt) {
    int i = 0;
    while (i < run.nbump) {
        run.bump[i].t -= dt;
        // The last entry moves into the gap and is counted down at this index.
        if (run.bump[i].t <= 0.0f)
            run.bump[i] = run.bump[--run.nbump];
        else
            ++i;
    }
}

int pipe_under_player(const state& run) {
    if (!run.pl.on_ground || run.npipe <= 0) return -1;
    return find_pipe(run, static_cast<int>((run.pl.y + run.pl_h + 1.0f) / 16.0f),
                     static_cast<int>((run.pl.x + 6.0f) / 16.0f));
}

bool pipe_step(state& run, const omx_pad& pad, float dt) {
    if (!(run.pipe_t > 0.0f)) {
        if (!pad.pressed[BTN_DOWN] || !run.pl.on_ground) return false;
        const int i = pipe_under_player(run);
        if (i < 0 || run.pipe[i].dest < 0) return false;
        run.pipe_from = run.pipe_draw = i;
        run.pipe_t = PIPE_DOWN_T;
        run.pipe_dir = 1;
        omx_sfx(300, 150, 40);
    }
    run.pipe_t -= dt;
    if (run.pipe_t > 0.0f) return true;
    const int d = run.pipe[run.pipe_from].dest;
    if (run.pipe_dir == 1 && d >= 0 && d < run.npipe && d < MAX_PIPE) {
        run.pl.x = static_cast<float>(16 * run.pipe[d].col + 2);
        run.pl.y = static_cast<float>(16 * run.pipe[d].top) - run.pl_h;
        run.pl.vx = run.pl.vy = 0.0f;
        run.pl.on_ground = true;
        run.cam = camera_target(run);
        run.pipe_draw = d;
        run.pipe_t = PIPE_UP_T;
        run.pipe_dir = -1;
        omx_sfx(620, 110, 40);
    } else {
        run.pipe_dir = 0;
    }
    return true;
}

}  // namespace runner
