// The runner's world that reacts to the player or moves by itself: question
// blocks and bricks hit from below with their bounce and fragments, the
// shroom, the walking enemies, the boss and pipe travel. The frame in
// rules.cpp calls these at fixed points; none of them draws or owns a timer
// of the frame.
#include <cmath>
#include <cstring>

#include "audio/sound.h"
#include "games/runner/runner_internal.h"

namespace runner {

namespace {

void set_tile(int col, int row, uint8_t code) {
    g_run.tile[row * RUNNER_COLS + col] = code;
}

// The first pipe (of those in use) whose top is `row` and that covers `col`.
int find_pipe(int row, int col) {
    const int n = g_run.npipe < RUNNER_MAX_PIPE ? g_run.npipe : RUNNER_MAX_PIPE;
    for (int i = 0; i < n; ++i)
        if (g_run.pipe[i].top == row && (g_run.pipe[i].col == col || g_run.pipe[i].col + 1 == col))
            return i;
    return -1;
}

}  // namespace

void bump_tile(int col, int row) {
    for (int i = 0; i < g_run.nbump; ++i)
        if (g_run.bump[i].col == col && g_run.bump[i].row == row) {
            g_run.bump[i].t = BUMP_T;
            return;
        }
    // A full table still lets the block change; it just does not bounce.
    if (g_run.nbump < RUNNER_MAX_BUMP) g_run.bump[g_run.nbump++] = {col, row, BUMP_T};
}

void spawn_brick_particles(int col, int row) {
    for (int i = 0; i < 4; ++i) {
        int slot = -1;
        for (int k = 0; k < RUNNER_MAX_PART; ++k)
            if (!(g_run.part[k].life > 0.0f)) {
                slot = k;
                break;
            }
        if (slot < 0) continue;
        const float side = (i % 2) ? 1.0f : -1.0f;
        g_run.part[slot] = {static_cast<float>(16 * col + 2 + 7 * (i % 2)),
                            static_cast<float>(16 * row + 2 + 7 * (i / 2)),
                            static_cast<float>(36 + 10 * i) * side,
                            static_cast<float>(-180 - 50 * (i / 2)),
                            0.85f,
                            0xffc05a30u};
    }
}

void head_bump(float x, float y) {
    g_run.pl.vy = 0.0f;
    const int row = static_cast<int>((y - 1.0f) / 16.0f);
    if (row < 0 || row >= RUNNER_ROWS) return;
    const int c0 = static_cast<int>(x / 16.0f), c1 = static_cast<int>((x + 11.99f) / 16.0f);
    const int cc = static_cast<int>((x + 6.0f) / 16.0f);
    int col = -1;
    if (in_map(cc, row) && tile_at(cc, row) != TILE_EMPTY) {
        col = cc;
    } else {
        const int other = cc == c0 ? c1 : c0;
        if (in_map(other, row) && tile_at(other, row) != TILE_EMPTY) col = other;
    }
    if (col < 0) return;
    switch (tile_at(col, row)) {
        case TILE_QCOIN:
            set_tile(col, row, TILE_USED);
            g_run.coins += 1;
            g_run.score[g_run.turn] += SCORE_COIN;
            bump_tile(col, row);
            omx_sfx(1046, 70, 45);
            break;
        case TILE_QSHROOM:
            set_tile(col, row, TILE_USED);
            bump_tile(col, row);
            // Zeroed and set field by field, so that its gaps stay zero.
            std::memset(&g_run.pw, 0, sizeof g_run.pw);
            g_run.pw.x = static_cast<float>(16 * col + 2);
            g_run.pw.y = static_cast<float>(16 * row);
            g_run.pw.active = true;
            g_run.pw.rising = true;
            omx_sfx(760, 110, 45);
            break;
        case TILE_BRICK:
            bump_tile(col, row);
            if (g_run.pl.big) {
                g_run.score[g_run.turn] += SCORE_BRICK;
                set_tile(col, row, TILE_EMPTY);
                spawn_brick_particles(col, row);
                omx_sfx(300, 90, 45);
            } else {
                omx_sfx(200, 50, 35);
            }
            break;
        default:
            break;
    }
}

void update_enemies(float dt) {
    for (int i = 0; i < g_run.nen; ++i) {
        runner_enemy& e = g_run.en[i];
        if (!e.alive) {
            if (e.squash_t > 0.0f) e.squash_t -= dt;
            continue;
        }
        // Only enemies near the screen take part.
        if (e.x < g_run.cam - 96.0f || e.x > g_run.cam + 480.0f) continue;
        const float old = e.x;
        e.x += e.vx * dt;
        if (hits(e.x, e.y, 14, 14)) {
            e.x = old;
            e.vx = -e.vx;
        }
        const float probe = e.vx > 0.0f ? e.x + 16.0f : e.x - 2.0f;
        if (!hits(probe, e.y + 14.0f, 2, 4) && e.on_ground) e.vx = -e.vx;
        const bool g = hits(e.x, e.y + 1.0f, 14, 14);
        if (!g) e.y += 90.0f * dt;
        e.on_ground = g;

        if (g_run.dead || g_run.won) continue;
        if (e.x + 14.0f > g_run.pl.x && g_run.pl.x + 12.0f > e.x && e.y + 14.0f > g_run.pl.y &&
            g_run.pl.y + g_run.pl_h > e.y) {
            // A stomp needs the feet at most 6 pixels below the top a frame ago.
            if (g_run.pl.vy > 60.0f && e.y + 6.0f >= g_run.pl.y + g_run.pl_h - g_run.pl.vy * dt) {
                e.alive = false;
                e.squash_t = SQUASH_T;
                g_run.score[g_run.turn] += SCORE_STOMP;
                g_run.pl.vy = STOMP_BOUNCE;
                omx_sfx(300, 80, 45);
            } else if (!(g_run.invuln > 0.0f)) {
                hurt();
            }
        }
    }
}

void update_boss(float dt) {
    runner_boss& b = g_run.boss;
    if (!b.active) return;
    if (b.flash_t > 0.0f) b.flash_t -= dt;
    const float old = b.x;
    b.x += b.vx * dt;
    if (hits(b.x, b.y, 22, 20)) {
        b.x = old;
        b.vx = -b.vx;
    }
    const bool g = hits(b.x, b.y + 1.0f, 22, 22);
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

    if (g_run.dead || g_run.won) return;
    if (b.x + 22.0f > g_run.pl.x && g_run.pl.x + 12.0f > b.x && b.y + 22.0f > g_run.pl.y &&
        g_run.pl.y + g_run.pl_h > b.y) {
        if (g_run.pl.vy > 60.0f && b.y + 10.0f >= g_run.pl.y + g_run.pl_h - g_run.pl.vy * dt) {
            b.hp -= 1;
            g_run.score[g_run.turn] += SCORE_BOSS_HIT;
            g_run.pl.vy = BOSS_BOUNCE;
            b.flash_t = 0.4f;
            omx_sfx(240, 130, 50);
            // Keeps the same contact from hurting the player while bouncing off.
            g_run.invuln = 0.55f;
            if (b.hp < 1) {
                b.active = false;
                spawn_brick_particles(static_cast<int>(b.x / 16.0f), static_cast<int>(b.y / 16.0f));
                g_run.score[g_run.turn] += SCORE_BOSS_DOWN;
                if (!(g_run.cleared_t > 0.0f) && !g_run.won) {
                    g_run.cleared_t = CLEAR_T;
                    omx_sfx(1046, 180, 55);
                }
            }
        } else if (!(g_run.invuln > 0.0f)) {
            hurt();
        }
    }
}

void update_shroom(float dt) {
    runner_shroom& s = g_run.pw;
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
        if (hits(s.x, s.y + step, 12, 12)) {
            s.vy = 0.0f;
            break;
        }
        s.y += step;
    }
    const float nx = s.x + s.vx * dt;
    if (hits(nx, s.y, 12, 12))
        s.vx = -s.vx;
    else
        s.x = nx;

    if (s.x < g_run.pl.x + 12.0f && g_run.pl.x < s.x + 12.0f && s.y < g_run.pl.y + g_run.pl_h &&
        g_run.pl.y < s.y + 12.0f) {
        s.active = false;
        g_run.score[g_run.turn] += SCORE_SHROOM;
        if (!g_run.pl.big) {
            g_run.pl.y -= 8.0f;  // the feet stay where they were
            g_run.pl_h = BIG_H;
            g_run.pl.big = true;
            g_run.invuln = SHROOM_INVULN_T;
            omx_sfx(880, 130, 45);
        } else {
            omx_sfx(1180, 130, 45);
        }
    }
    if (s.y > 280.0f) s.active = false;
}

void update_particles(float dt) {
    for (auto& p : g_run.part) {
        if (!(p.life > 0.0f)) continue;
        p.life -= dt;
        p.vy += 1100.0f * dt;
        p.x += p.vx * dt;
        p.y += p.vy * dt;
    }
}

void update_bumps(float dt) {
    int i = 0;
    while (i < g_run.nbump) {
        g_run.bump[i].t -= dt;
        // The last entry moves into the gap and is counted down at this index.
        if (g_run.bump[i].t <= 0.0f)
            g_run.bump[i] = g_run.bump[--g_run.nbump];
        else
            ++i;
    }
}

int pipe_under_player() {
    if (!g_run.pl.on_ground || g_run.npipe <= 0) return -1;
    return find_pipe(static_cast<int>((g_run.pl.y + g_run.pl_h + 1.0f) / 16.0f),
                     static_cast<int>((g_run.pl.x + 6.0f) / 16.0f));
}

bool pipe_step(const omx_pad& pad, float dt) {
    if (!(g_run.pipe_t > 0.0f)) {
        if (!pad.pressed[BTN_DOWN] || !g_run.pl.on_ground) return false;
        const int i = pipe_under_player();
        if (i < 0 || g_run.pipe[i].dest < 0) return false;
        g_run.pipe_from = g_run.pipe_draw = i;
        g_run.pipe_t = PIPE_DOWN_T;
        g_run.pipe_dir = 1;
        omx_sfx(300, 150, 40);
    }
    g_run.pipe_t -= dt;
    if (g_run.pipe_t > 0.0f) return true;
    const int d = g_run.pipe[g_run.pipe_from].dest;
    if (g_run.pipe_dir == 1 && d >= 0 && d < g_run.npipe && d < RUNNER_MAX_PIPE) {
        g_run.pl.x = static_cast<float>(16 * g_run.pipe[d].col + 2);
        g_run.pl.y = static_cast<float>(16 * g_run.pipe[d].top) - g_run.pl_h;
        g_run.pl.vx = g_run.pl.vy = 0.0f;
        g_run.pl.on_ground = true;
        g_run.cam = camera_target();
        g_run.pipe_draw = d;
        g_run.pipe_t = PIPE_UP_T;
        g_run.pipe_dir = -1;
        omx_sfx(620, 110, 40);
    } else {
        g_run.pipe_dir = 0;
    }
    return true;
}

}  // namespace runner
