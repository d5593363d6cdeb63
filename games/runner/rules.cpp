// LEDGE LEAPER, the runner game: eight fixed courses built into a 140 x 15
// tile world, a player with single-precision physics and whole-pixel collision
// steps, coins, the pole, the clock, deaths, lives and turns of two players,
// the camera, the music intensity rule and the demo autopilot.
//
// It owns only its static state and allocates nothing. It draws through the
// canvas, sounds through the synthesizer and never touches SDL. Blocks, the
// shroom, enemies, the boss and pipes are in world.cpp, the autopilot in
// autopilot.cpp, the screen and the debug line in screen.cpp.
#include <cmath>
#include <cstring>

#include "audio/sound.h"
#include "games/runner/runner_internal.h"

namespace runner {

runner_state g_run;

namespace {

constexpr int PL_W = 12;

void set_tile(int col, int row, uint8_t code) {
    if (in_map(col, row)) g_run.tile[row * RUNNER_COLS + col] = code;
}

float clampf(float v, float lo, float hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

void die() {
    g_run.dead = true;
    g_run.lives[g_run.turn] -= 1;
    g_run.dead_timer = 0.0f;
    omx_sfx(220, 260, 45);
}

}  // namespace

float camera_target() {
    return clampf(g_run.pl.x + 6.0f - 160.0f, 0.0f, 1920.0f);
}

bool solid(uint8_t code) {
    return code == TILE_GROUND || code == TILE_BRICK || code == TILE_QCOIN || code == TILE_USED ||
           code == TILE_PIPE || code == TILE_QSHROOM;
}

void build_level(const runner_course* c) {
    for (auto& t : g_run.tile) t = TILE_EMPTY;
    for (int col = 0; col < RUNNER_COLS; ++col) {
        set_tile(col, 13, TILE_GROUND);
        set_tile(col, 14, TILE_GROUND);
    }
    g_run.boss.active = false;
    g_run.nen = 0;
    g_run.npipe = 0;

    for (int i = 0; i < c->gap_n; ++i) {
        const runner_gap& g = c->gaps[i];
        for (int col = g.first; col <= g.last; ++col) {
            set_tile(col, 13, TILE_EMPTY);
            set_tile(col, 14, TILE_EMPTY);
        }
    }
    const int nq = c->qblock_n < 8 ? c->qblock_n : 8;
    for (int i = 0; i < nq; ++i) {
        const runner_qblock& q = c->qblocks[i];
        set_tile(q.col, q.row, q.shroom ? TILE_QSHROOM : TILE_QCOIN);
    }
    for (int i = 0; i < c->brick_n; ++i) {
        const runner_brick_run& b = c->bricks[i];
        for (int col = b.first; col <= b.last; ++col) set_tile(col, b.row, TILE_BRICK);
    }
    for (int i = 0; i < c->pipe_n; ++i) {
        const runner_pipe_def& p = c->pipes[i];
        const int top = 13 - p.height;
        for (int row = top < 0 ? 0 : top; row <= 12; ++row) {
            set_tile(p.col, row, TILE_PIPE);
            set_tile(p.col + 1, row, TILE_PIPE);
        }
        g_run.pipe[i] = {p.col, top, p.dest};
    }
    g_run.npipe = c->pipe_n;
    for (int i = 0; i < c->coin_n; ++i) set_tile(c->coins[i].col, c->coins[i].row, TILE_COIN);
    // Whatever sits right above a pipe goes, so every pipe can be stood on and entered.
    for (int i = 0; i < g_run.npipe; ++i) {
        set_tile(g_run.pipe[i].col, g_run.pipe[i].top - 1, TILE_EMPTY);
        set_tile(g_run.pipe[i].col + 1, g_run.pipe[i].top - 1, TILE_EMPTY);
    }
    if (c->flag_col >= 0 && c->flag_col < RUNNER_COLS)
        for (int row = 6; row <= 12; ++row) set_tile(c->flag_col, row, TILE_POLE);
    // Records with gaps are zeroed and set field by field: a braced
    // temporary would copy in whatever its stack held in the gaps, and the
    // state's checksum reads every byte.
    for (int i = 0; i < c->enemy_n; ++i) {
        runner_enemy& e = g_run.en[i];
        std::memset(&e, 0, sizeof e);
        e.x = 16.0f * static_cast<float>(c->enemies[i].col);
        e.y = 16.0f * static_cast<float>(c->enemies[i].row);
        e.vx = -42.0f;
        e.alive = true;
    }
    g_run.nen = c->enemy_n;
    if (c->boss) {
        runner_boss& b = g_run.boss;
        std::memset(&b, 0, sizeof b);
        b.x = 1920.0f;
        b.y = 176.0f;
        b.vx = -34.0f;
        b.active = true;
        b.hp = 3;
        b.jump_t = 1.0f;
    }

    g_run.blocked = 0;
    for (int col = 0; col < RUNNER_COLS; ++col)
        if (solid(tile_at(col, 12)) && solid(tile_at(col, 11)) && solid(tile_at(col, 10)) &&
            solid(tile_at(col, 9)))
            ++g_run.blocked;
}

bool hits(float x, float y, int w, int h) {
    const int c0 = static_cast<int>(floorf(x / 16.0f));
    const int c1 = static_cast<int>(floorf((x + static_cast<float>(w) - 0.01f) / 16.0f));
    const int r0 = static_cast<int>(floorf(y / 16.0f));
    const int r1 = static_cast<int>(floorf((y + static_cast<float>(h) - 0.01f) / 16.0f));
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) {
            // The map's ends are walls of any height; above and below it is open.
            if (c < 0 || c >= RUNNER_COLS) return true;
            if (r < 0 || r >= RUNNER_ROWS) continue;
            if (solid(tile_at(c, r))) return true;
        }
    return false;
}

void reset_player(bool full) {
    std::memset(&g_run.pl, 0, sizeof g_run.pl);  // zeroed gaps, as in build_level
    g_run.pl.x = 48.0f;
    g_run.pl.y = 176.0f;
    g_run.pl_h = SMALL_H;
    g_run.invuln = 0.0f;
    g_run.pw.active = false;  // its last position stays for the debug line
    g_run.nbump = 0;
    g_run.pipe_t = 0.0f;
    g_run.pipe_dir = 0;
    g_run.pipe_draw = -1;
    g_run.cleared_t = 0.0f;
    for (auto& p : g_run.part) p.life = 0.0f;
    g_run.cam = 0.0f;
    g_run.time_left = COURSE_TIME;
    if (full) {
        g_run.score[0] = g_run.score[1] = 0;
        g_run.coins = 0;
        g_run.lives[0] = g_run.lives[1] = 3;
        g_run.turn = 0;
    }
    g_run.dead = false;
    g_run.dead_timer = 0.0f;
}

void hurt() {
    if (g_run.pl.big) {
        g_run.pl.y += 8.0f;  // the feet stay where they were
        g_run.pl_h = SMALL_H;
        g_run.pl.big = false;
        g_run.invuln = HURT_INVULN_T;
        omx_sfx(260, 150, 45);
    } else {
        die();
    }
}

namespace {

void start_game() {
    omx_srand(static_cast<uint32_t>(omx_seed() ^ 0x7ab3));
    g_run.turn = 0;
    g_run.two = omx_players() == 2;
    // Clamp before subtracting so that no start setting can overflow.
    const int start = omx_start_level();
    g_run.level = start < 1 ? 0 : (start > RUNNER_LEVELS ? RUNNER_LEVELS - 1 : start - 1);
    omx_music_play(&RUNNER_TUNE);
    build_level(&RUNNER_COURSES[g_run.level]);
    reset_player(true);
    g_run.won = false;
}

void run_and_jump(const omx_pad& pad, float dt) {
    const bool left = pad.held[BTN_LEFT], right = pad.held[BTN_RIGHT];
    if (left && !right) {
        g_run.pl.vx -= RUN_ACCEL * dt;
    } else if (right && !left) {
        g_run.pl.vx += RUN_ACCEL * dt;
    } else {
        const float f = RUN_BRAKE * dt;
        if (g_run.pl.vx > f)
            g_run.pl.vx -= f;
        else if (g_run.pl.vx < -f)
            g_run.pl.vx += f;
        else
            g_run.pl.vx = 0.0f;
    }
    g_run.pl.vx = clampf(g_run.pl.vx, -RUN_MAX, RUN_MAX);

    const float buf = pad.pressed[BTN_A] ? JUMP_BUFFER_T : g_run.pl.jump_buf_t;
    if (buf > 0.0f) {
        g_run.pl.jump_buf_t = buf - dt;
        if (g_run.pl.coyote_t > 0.0f) {
            g_run.pl.coyote_t -= dt;
            if (g_run.pl.jump_buf_t > 0.0f && g_run.pl.coyote_t > 0.0f) {
                g_run.pl.vy = JUMP_SPEED;
                g_run.pl.on_ground = false;
                g_run.pl.coyote_t = g_run.pl.jump_buf_t = 0.0f;
                omx_sfx(520, 90, 35);
            }
        }
    } else if (g_run.pl.coyote_t > 0.0f) {
        g_run.pl.coyote_t -= dt;
    }

    // Letting go of A cuts the rise short.
    if (!pad.held[BTN_A] && g_run.pl.vy < JUMP_CUT) g_run.pl.vy = JUMP_CUT;
    g_run.pl.vy += GRAVITY * dt;
    if (g_run.pl.vy > FALL_MAX) g_run.pl.vy = FALL_MAX;
}

void move_player(float dt) {
    const int h = static_cast<int>(g_run.pl_h);
    float d = g_run.pl.vx * dt;
    int n = static_cast<int>(fabsf(d));
    float s = d < 0.0f ? -1.0f : 1.0f;
    bool all = true;
    for (int i = 0; i < n; ++i) {
        if (hits(g_run.pl.x + s, g_run.pl.y, PL_W, h)) {
            g_run.pl.vx = 0.0f;
            all = false;
            break;
        }
        g_run.pl.x += s;
    }
    if (all) {
        const float r = fabsf(d) - static_cast<float>(n);
        if (r > 0.0f && g_run.pl.vx != 0.0f && !hits(g_run.pl.x + s * r, g_run.pl.y, PL_W, h))
            g_run.pl.x += s * r;
    }

    g_run.pl.on_ground = false;
    bool landed = false;
    d = g_run.pl.vy * dt;
    n = static_cast<int>(fabsf(d));
    s = d < 0.0f ? -1.0f : 1.0f;
    all = true;
    for (int i = 0; i < n; ++i) {
        if (!hits(g_run.pl.x, g_run.pl.y + s, PL_W, h)) {
            g_run.pl.y += s;
            continue;
        }
        if (s > 0.0f) {
            g_run.pl.on_ground = landed = true;
            g_run.pl.vy = 0.0f;
            g_run.pl.coyote_t = COYOTE_T;
        } else {
            head_bump(g_run.pl.x, g_run.pl.y);
        }
        all = false;
        break;
    }
    if (all) {
        const float r = fabsf(d) - static_cast<float>(n);
        if (r > 0.0f && g_run.pl.vy != 0.0f) {
            if (!hits(g_run.pl.x, g_run.pl.y + s * r, PL_W, h)) {
                g_run.pl.y += s * r;
            } else if (s > 0.0f) {
                // Only a whole-pixel landing zeroes vy, so standing still the
                // speed cycles through small values.
                g_run.pl.on_ground = landed = true;
                g_run.pl.coyote_t = COYOTE_T;
            }
        }
    }
    if (landed && g_run.pl.vx != 0.0f) g_run.pl.anim += 10.0f * dt;
}

void tile_pass() {
    const int r0 = static_cast<int>(g_run.pl.y / 16.0f),
              r1 = static_cast<int>((g_run.pl.y + g_run.pl_h - 1.0f) / 16.0f);
    const int c0 = static_cast<int>(g_run.pl.x / 16.0f),
              c1 = static_cast<int>((g_run.pl.x + 11.0f) / 16.0f);
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) {
            if (!in_map(c, r)) continue;
            const uint8_t t = tile_at(c, r);
            if (t == TILE_COIN) {
                g_run.tile[r * RUNNER_COLS + c] = TILE_EMPTY;
                g_run.coins += 1;
                g_run.score[g_run.turn] += SCORE_COIN;
                omx_sfx(1180, 55, 40);
            } else if (t == TILE_POLE) {
                if (!(g_run.cleared_t > 0.0f) && !g_run.won) {
                    g_run.cleared_t = CLEAR_T;
                    omx_sfx(1046, 180, 55);
                }
                return;
            }
        }
}

void music_and_camera(float dt) {
    bool intense = g_run.time_left < 60.0f;
    for (int i = 0; i < g_run.nen; ++i) {
        const float ahead = g_run.en[i].x - g_run.pl.x;
        if (g_run.en[i].alive && ahead > 0.0f && ahead < 90.0f) intense = true;
    }
    omx_music_intensity(intense);
    g_run.cam += (camera_target() - g_run.cam) * (1.0f - expf(-12.0f * dt));
}

}  // namespace

}  // namespace runner

using namespace runner;

void runner_init() {
    start_game();
}

void runner_update(const omx_pad* pads, int count, float dt) {
    (void)count;
    omx_pad pad = g_run.two ? pads[g_run.turn] : pads[0];
    if (omx_demo()) pad = autopilot();

    if (g_run.won) {
        if (pad.pressed[BTN_A] || pad.pressed[BTN_START]) start_game();
        return;
    }

    if (g_run.cleared_t > 0.0f) {
        g_run.cleared_t -= dt;
        if (g_run.cleared_t > 0.0f) return;
        g_run.cleared_t = 0.0f;
        g_run.level += 1;
        if (g_run.level > RUNNER_LEVELS - 1) {
            g_run.won = true;
            omx_sfx(1320, 260, 55);
        } else {
            build_level(&RUNNER_COURSES[g_run.level]);
            reset_player(false);
            g_run.time_left = COURSE_TIME;
            omx_sfx(760, 120, 45);
        }
        return;
    }

    if (g_run.dead) {
        g_run.dead_timer += dt;
        if (g_run.dead_timer <= 1.1f) return;
        const int other = 1 - g_run.turn;
        if (g_run.two && g_run.lives[other] > 0) {
            g_run.turn = other;
            build_level(&RUNNER_COURSES[g_run.level]);
            reset_player(false);
            g_run.time_left = COURSE_TIME;
        } else if (g_run.lives[g_run.turn] > 0) {
            reset_player(false);  // same course, as the player left it
        } else {
            start_game();
        }
        return;
    }

    g_run.time_left -= CLOCK_RATE * dt;
    if (g_run.time_left <= 0.0f) {
        g_run.time_left = 0.0f;
        die();
        return;
    }

    if (pipe_step(pad, dt)) return;

    run_and_jump(pad, dt);
    move_player(dt);
    if (g_run.pl.y > 272.0f && !g_run.dead && !g_run.won) die();
    tile_pass();

    update_enemies(dt);
    update_boss(dt);
    update_shroom(dt);
    update_particles(dt);
    update_bumps(dt);

    if (g_run.invuln > 0.0f) g_run.invuln -= dt;
    music_and_camera(dt);
}

void runner_shutdown() {}

const omx_game GAME_RUNNER = {
    .id = "runner",
    .title = "LEDGE LEAPER",
    .subtitle = "RUN AND JUMP",
    .hint = "REACH THE FLAG AT THE FAR RIGHT",
    .max_players = 2,
    .init = runner_init,
    .update = runner_update,
    .draw = runner_draw,
    .shutdown = runner_shutdown,
    .debug = runner_debug,
    .tune = &RUNNER_TUNE,
    .draw_miniature = runner_draw_miniature,
    .state =
        [] {
            return omx_state_ref{&runner::g_run, sizeof runner::g_run};
        },
};
