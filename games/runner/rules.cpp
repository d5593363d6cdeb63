// LEDGE LEAPER, the runner game: eight fixed courses built into a 140 x 15
// tile world, a player with single-precision physics and whole-pixel collision
// steps, coins, the pole, the clock, deaths, lives and turns of two players,
// the camera, the music intensity rule and the demo autopilot.
//
// Every rule works on the state record it is given; the one record the game
// runs on is file-static here, and only the descriptor's entry points reach
// it. Nothing allocates. It draws through the
// canvas, sounds through the synthesizer and never touches SDL. Blocks, the
// shroom, enemies, the boss and pipes are in world.cpp, the autopilot in
// autopilot.cpp, the screen and the debug line in screen.cpp.
#include <cmath>
#include <cstring>

#include "audio/sound.h"
#include "games/runner/runner_internal.h"

namespace runner {

namespace {

state the_state;  // the running game's, reached only through instance()

// A NaN fails both comparisons and comes back unchanged; otherwise the result lies in lo..hi as
// long as lo is not above hi.
float clampf(float v, float lo, float hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// The life goes at the moment of death, not after the wait, so when update() has counted
// dead_timer past DEATH_T the lives already tell who may go on.
void die(state& run) {
    run.dead = true;
    run.lives[run.turn] -= 1;
    run.dead_timer = 0.0f;
    omx_sfx(SFX_DIE);
}

}  // namespace

// Puts the player's middle at the middle of the screen, held to 0..CAMERA_MAX near the ends of the
// course. music_and_camera() eases toward this value instead of jumping to it.
float camera_target(const state& run) {
    return clampf(run.pl.x + PLAYER_MID - SCREEN_MID, 0.0f, CAMERA_MAX);
}

// Coins and the pole are left out on purpose: the player passes through them, and tile_pass()
// finds them by overlap. A used block stays solid.
bool solid(uint8_t code) {
    return code == TILE_GROUND || code == TILE_BRICK || code == TILE_QCOIN || code == TILE_USED ||
           code == TILE_PIPE || code == TILE_QSHROOM;
}

// Lays the course in layers, each overwriting the one before, so the order of the loops decides
// what wins where two pieces share a cell. It leaves the player, clock and scores alone, so
// callers follow it with reset_player().
void build_level(state& run, const course* c) {
    for (auto& t : run.tile) t = TILE_EMPTY;
    for (int col = 0; col < COLS; ++col) {
        set_tile(run, col, GROUND_ROW, TILE_GROUND);
        set_tile(run, col, GROUND_ROW + 1, TILE_GROUND);
    }
    run.boss.active = false;
    run.nen = 0;
    run.npipe = 0;

    // Both ends of a gap are included: first 10 and last 12 open three columns, through both
    // ground rows.
    for (int i = 0; i < c->gap_n; ++i) {
        const gap& g = c->gaps[i];
        for (int col = g.first; col <= g.last; ++col) {
            set_tile(run, col, GROUND_ROW, TILE_EMPTY);
            set_tile(run, col, GROUND_ROW + 1, TILE_EMPTY);
        }
    }
    const int nq = c->qblock_n < MAX_QBLOCKS ? c->qblock_n : MAX_QBLOCKS;
    for (int i = 0; i < nq; ++i) {
        const qblock& q = c->qblocks[i];
        set_tile(run, q.col, q.row, q.shroom ? TILE_QSHROOM : TILE_QCOIN);
    }
    for (int i = 0; i < c->brick_n; ++i) {
        const brick_run& b = c->bricks[i];
        for (int col = b.first; col <= b.last; ++col) set_tile(run, col, b.row, TILE_BRICK);
    }
    // A pipe is two columns wide and stands on the ground: height 3 fills the three rows just
    // above GROUND_ROW. The loop starts at row 0 if the pipe would reach above the map, while the
    // record keeps the computed top.
    for (int i = 0; i < c->pipe_n; ++i) {
        const pipe_def& p = c->pipes[i];
        const int top = GROUND_ROW - p.height;
        for (int row = top < 0 ? 0 : top; row < GROUND_ROW; ++row) {
            set_tile(run, p.col, row, TILE_PIPE);
            set_tile(run, p.col + 1, row, TILE_PIPE);
        }
        run.pipe[i] = {p.col, top, p.dest};
    }
    run.npipe = c->pipe_n;
    for (int i = 0; i < c->coin_n; ++i) set_tile(run, c->coins[i].col, c->coins[i].row, TILE_COIN);
    // Whatever sits right above a pipe goes, so every pipe can be stood on and entered.
    for (int i = 0; i < run.npipe; ++i) {
        set_tile(run, run.pipe[i].col, run.pipe[i].top - 1, TILE_EMPTY);
        set_tile(run, run.pipe[i].col + 1, run.pipe[i].top - 1, TILE_EMPTY);
    }
    // A flag column outside the map means a course without a pole. The pole goes in after the
    // clearing above the pipes, so that pass cannot cut a hole in it.
    if (c->flag_col >= 0 && c->flag_col < COLS)
        for (int row = POLE_TOP_ROW; row < GROUND_ROW; ++row)
            set_tile(run, c->flag_col, row, TILE_POLE);
    for (int i = 0; i < c->enemy_n; ++i) {
        run.en[i] = {.x = TILE_F * static_cast<float>(c->enemies[i].col),
                     .y = TILE_F * static_cast<float>(c->enemies[i].row),
                     .vx = -ENEMY_SPEED,
                     .squash_t = 0.0f,
                     .alive = true,
                     .on_ground = false};
    }
    run.nen = c->enemy_n;
    // The whole record is replaced, so nothing of an earlier fight is left. Without a boss only
    // `active` was cleared above, and the other fields keep their old values.
    if (c->boss)
        run.boss = {.x = BOSS_START_X,
                    .y = BOSS_START_Y,
                    .vx = -BOSS_START_SPEED,
                    .vy = 0.0f,
                    .hp = BOSS_HP,
                    .flash_t = 0.0f,
                    .jump_t = BOSS_FIRST_JUMP_T,
                    .active = true};

    run.blocked = 0;
    // Counts the columns whose WALL_ROWS tiles directly above the ground are all solid; one open
    // tile among them keeps a column out. It has to run last, when the tiles are final.
    for (int col = 0; col < COLS; ++col) {
        bool wall = true;
        for (int row = GROUND_ROW - WALL_ROWS; row < GROUND_ROW; ++row)
            wall = wall && solid(tile_at(run, col, row));
        run.blocked += wall;
    }
}

bool hits(const state& run, float x, float y, int w, int h) {
    const int c0 = static_cast<int>(floorf(x / TILE_F));
    const int c1 = static_cast<int>(floorf((x + static_cast<float>(w) - JUST_INSIDE) / TILE_F));
    const int r0 = static_cast<int>(floorf(y / TILE_F));
    const int r1 = static_cast<int>(floorf((y + static_cast<float>(h) - JUST_INSIDE) / TILE_F));
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) {
            // The map's ends are walls of any height; above and below it is open.
            if (c < 0 || c >= COLS) return true;
            if (r < 0 || r >= ROWS) continue;
            if (solid(tile_at(run, c, r))) return true;
        }
    return false;
}

// Puts the player, the clock and the timers back to the start of a course; `full` also clears the
// scores, coins, lives and turn for a new game. Tiles, enemies and the boss are not touched, so a
// retry without build_level() meets the course as it was left.
void reset_player(state& run, bool full) {
    run.pl = {.x = START_X,
              .y = START_Y,
              .vx = 0.0f,
              .vy = 0.0f,
              .coyote_t = 0.0f,
              .jump_buf_t = 0.0f,
              .anim = 0.0f,
              .on_ground = false,
              .big = false};
    run.pl_h = SMALL_H;
    run.invuln = 0.0f;
    run.pw.active = false;  // its last position stays for the debug line
    run.nbump = 0;
    run.pipe_t = 0.0f;
    run.pipe_dir = 0;
    run.pipe_draw = -1;
    run.cleared_t = 0.0f;
    for (auto& p : run.part) p.life = 0.0f;
    // Set directly, so the view jumps back to the start instead of gliding across the course.
    run.cam = 0.0f;
    run.time_left = COURSE_TIME;
    if (full) {
        run.score[0] = run.score[1] = 0;
        run.coins = 0;
        run.lives[0] = run.lives[1] = LIVES;
        run.turn = 0;
    }
    run.dead = false;
    run.dead_timer = 0.0f;
}

// A big player shrinks and gets a spell of invulnerability; a small one dies. It does not look at
// invuln itself, so that test belongs to the callers.
void hurt(state& run) {
    if (run.pl.big) {
        run.pl.y += BIG_H - SMALL_H;  // the feet stay where they were
        run.pl_h = SMALL_H;
        run.pl.big = false;
        run.invuln = HURT_INVULN_T;
        omx_sfx(SFX_SHRINK);
    } else {
        die(run);
    }
}

void init(state& run) {
    omx_srand(static_cast<uint32_t>(omx_seed()) ^ SEED_SALT);
    run.turn = 0;
    run.two = omx_players() == 2;
    // Clamp before subtracting so that no start setting can overflow.
    const int start = omx_start_level();
    // Start levels count from 1 and courses from 0: a start of 1 gives 0, zero or less also gives
    // 0, and anything above LEVELS gives the last course.
    run.level = start < 1 ? 0 : (start > LEVELS ? LEVELS - 1 : start - 1);
    omx_music_play(&TUNE);
    build_level(run, &COURSES[run.level]);
    reset_player(run, true);
    // reset_player() leaves `won` alone, so it is cleared here; otherwise update() would stay in
    // its win branch.
    run.won = false;
}

namespace {

// Changes only speeds and jump timers; move_player() then turns the speeds into motion. Left and
// right held together count as neither, so the player brakes.
void run_and_jump(state& run, const omx_pad& pad, float dt) {
    const bool left = pad.held[BTN_LEFT], right = pad.held[BTN_RIGHT];
    if (left && !right) {
        run.pl.vx -= RUN_ACCEL * dt;
    } else if (right && !left) {
        run.pl.vx += RUN_ACCEL * dt;
    } else {
        // Speeds within one step's braking become exactly zero: with f = 5, a speed of 3 goes to 0
        // and not to -2, which would make the player jitter about a standstill.
        const float f = RUN_BRAKE * dt;
        if (run.pl.vx > f)
            run.pl.vx -= f;
        else if (run.pl.vx < -f)
            run.pl.vx += f;
        else
            run.pl.vx = 0.0f;
    }
    run.pl.vx = clampf(run.pl.vx, -RUN_MAX, RUN_MAX);

    // A jump needs two timers still running after this step's dt: the recent press and the recent
    // ground contact. So a press just before landing still jumps, on the step after move_player()
    // refreshes coyote_t, and so does one just after running off a ledge.
    const float buf = pad.pressed[BTN_A] ? JUMP_BUFFER_T : run.pl.jump_buf_t;
    if (buf > 0.0f) {
        run.pl.jump_buf_t = buf - dt;
        if (run.pl.coyote_t > 0.0f) {
            run.pl.coyote_t -= dt;
            if (run.pl.jump_buf_t > 0.0f && run.pl.coyote_t > 0.0f) {
                run.pl.vy = JUMP_SPEED;
                run.pl.on_ground = false;
                // Both timers are spent together, so one press cannot start a second jump on the
                // next step.
                run.pl.coyote_t = run.pl.jump_buf_t = 0.0f;
                omx_sfx(SFX_JUMP);
            }
        }
    } else if (run.pl.coyote_t > 0.0f) {
        run.pl.coyote_t -= dt;
    }

    // Letting go of A cuts the rise short.
    if (!pad.held[BTN_A] && run.pl.vy < JUMP_CUT) run.pl.vy = JUMP_CUT;
    // y grows downward, so gravity adds to vy. The cap also limits how many whole-pixel steps
    // move_player() takes in a fall.
    run.pl.vy += GRAVITY * dt;
    if (run.pl.vy > FALL_MAX) run.pl.vy = FALL_MAX;
}

// Moves sideways first, then up or down, testing each whole pixel so that a fast player cannot
// skip through a tile. A move of -2.6 is two steps of -1, then a remainder of 0.6 tried once. A
// blocked remainder leaves the position and speed as they are.
void move_player(state& run, float dt) {
    const int h = static_cast<int>(run.pl_h);
    float d = run.pl.vx * dt;
    int n = static_cast<int>(fabsf(d));
    float s = d < 0.0f ? -1.0f : 1.0f;
    bool all = true;
    for (int i = 0; i < n; ++i) {
        if (hits(run, run.pl.x + s, run.pl.y, PLAYER_W, h)) {
            run.pl.vx = 0.0f;
            all = false;
            break;
        }
        run.pl.x += s;
    }
    if (all) {
        const float r = fabsf(d) - static_cast<float>(n);
        if (r > 0.0f && run.pl.vx != 0.0f && !hits(run, run.pl.x + s * r, run.pl.y, PLAYER_W, h))
            run.pl.x += s * r;
    }

    // Ground contact has to be found again on each step by the downward move below; walking off a
    // ledge therefore clears it by itself.
    run.pl.on_ground = false;
    bool landed = false;
    d = run.pl.vy * dt;
    n = static_cast<int>(fabsf(d));
    s = d < 0.0f ? -1.0f : 1.0f;
    all = true;
    for (int i = 0; i < n; ++i) {
        if (!hits(run, run.pl.x, run.pl.y + s, PLAYER_W, h)) {
            run.pl.y += s;
            continue;
        }
        if (s > 0.0f) {
            run.pl.on_ground = landed = true;
            run.pl.vy = 0.0f;
            run.pl.coyote_t = COYOTE_T;
        } else {
            // A blocked rise is handed to head_bump() with the player's position, and the rest of
            // this step's upward move is dropped.
            head_bump(run, run.pl.x, run.pl.y);
        }
        all = false;
        break;
    }
    if (all) {
        const float r = fabsf(d) - static_cast<float>(n);
        if (r > 0.0f && run.pl.vy != 0.0f) {
            if (!hits(run, run.pl.x, run.pl.y + s * r, PLAYER_W, h)) {
                // If gravity added 0.4 pixels a step, a standing player would try 0.4, then 0.8,
                // both blocked here, then 1.2, which takes the whole-pixel branch and zeroes vy.
                // Without this branch the player would count as airborne on the first two.
                run.pl.y += s * r;
            } else if (s > 0.0f) {
                // Only a whole-pixel landing zeroes vy, so standing still the
                // speed cycles through small values.
                run.pl.on_ground = landed = true;
                run.pl.coyote_t = COYOTE_T;
            }
        }
    }
    if (landed && run.pl.vx != 0.0f) run.pl.anim += STRIDE_RATE * dt;
}

// Looks at the tiles under the player's box row by row. A coin's tile is emptied as it is taken,
// so it counts once. The pole ends the scan, so tiles later in the order are not collected on that
// step.
void tile_pass(state& run) {
    const int r0 = static_cast<int>(run.pl.y / TILE_F),
              r1 = static_cast<int>((run.pl.y + run.pl_h - 1.0f) / TILE_F);
    const int c0 = static_cast<int>(run.pl.x / TILE_F),
              c1 = static_cast<int>((run.pl.x + PLAYER_RIGHT) / TILE_F);
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) {
            if (!in_map(c, r)) continue;
            const uint8_t t = tile_at(run, c, r);
            if (t == TILE_COIN) {
                run.tile[r * COLS + c] = TILE_EMPTY;
                run.coins += 1;
                run.score[run.turn] += SCORE_COIN;
                omx_sfx(SFX_COIN);
            } else if (t == TILE_POLE) {
                // The clear timer starts once and is not restarted while it runs; from the next
                // step on, update() only counts it down.
                if (!(run.cleared_t > 0.0f) && !run.won) {
                    run.cleared_t = CLEAR_T;
                    omx_sfx(SFX_CLEAR);
                }
                return;
            }
        }
}

void music_and_camera(state& run, float dt) {
    // A short clock is enough, and so is a live enemy ahead within INTENSE_AHEAD; enemies level
    // with or behind the player do not count.
    bool intense = run.time_left < INTENSE_TIME;
    for (int i = 0; i < run.nen; ++i) {
        const float ahead = run.en[i].x - run.pl.x;
        if (run.en[i].alive && ahead > 0.0f && ahead < INTENSE_AHEAD) intense = true;
    }
    omx_music_intensity(intense);
    // The exponential makes the easing independent of the step length: for a still target, two
    // half steps close the same share of the distance as one whole step. With CAMERA_RATE * dt at
    // 0.1 the share is about 9.5 percent.
    run.cam += (camera_target(run) - run.cam) * (1.0f - expf(-CAMERA_RATE * dt));
}

}  // namespace

state& instance() {
    return the_state;
}

// One step of the game. The win screen, the clear wait and the death wait each return early, in
// that order, so the clock and the world stand still during them. With two players `pads` must
// hold an entry for each, as the turn picks one.
void update(state& run, const omx_pad* pads, int count, float dt) {
    (void)count;
    omx_pad pad = run.two ? pads[run.turn] : pads[0];
    if (omx_demo()) pad = autopilot(run);

    if (run.won) {
        if (pad.pressed[BTN_A] || pad.pressed[BTN_START]) init(run);
        return;
    }

    if (run.cleared_t > 0.0f) {
        run.cleared_t -= dt;
        if (run.cleared_t > 0.0f) return;
        run.cleared_t = 0.0f;
        run.level += 1;
        // After the last course `level` stays at LEVELS, one past the end of COURSES, so the table
        // must not be indexed with it while `won` is set; init() brings it back in range.
        if (run.level > LEVELS - 1) {
            run.won = true;
            omx_sfx(SFX_WON);
        } else {
            build_level(run, &COURSES[run.level]);
            reset_player(run, false);
            run.time_left = COURSE_TIME;
            omx_sfx(SFX_NEXT_COURSE);
        }
        return;
    }

    if (run.dead) {
        run.dead_timer += dt;
        if (run.dead_timer <= DEATH_T) return;
        // The turn passes after each death if the other player has lives left, and the course is
        // built anew. With lives {2, 0} and turn 0 the same player goes on instead, and with none
        // left a new game starts.
        const int other = 1 - run.turn;
        if (run.two && run.lives[other] > 0) {
            run.turn = other;
            build_level(run, &COURSES[run.level]);
            reset_player(run, false);
            run.time_left = COURSE_TIME;
        } else if (run.lives[run.turn] > 0) {
            reset_player(run, false);  // same course, as the player left it
        } else {
            init(run);
        }
        return;
    }

    // The clock runs before the pipe check, so time spent going through a pipe counts too.
    run.time_left -= CLOCK_RATE * dt;
    if (run.time_left <= 0.0f) {
        run.time_left = 0.0f;
        die(run);
        return;
    }

    // While this returns true the rest of the step is skipped, including the player's physics, the
    // enemies, the boss and the camera easing here.
    if (pipe_step(run, pad, dt)) return;

    run_and_jump(run, pad, dt);
    move_player(run, dt);
    // hits() treats everything below the map as open, so a fall into a pit ends only here. The
    // dead test keeps one fall from costing a second life.
    if (run.pl.y > FALL_OUT_Y && !run.dead && !run.won) die(run);
    tile_pass(run);

    update_enemies(run, dt);
    update_boss(run, dt);
    update_shroom(run, dt);
    update_particles(run, dt);
    update_bumps(run, dt);

    if (run.invuln > 0.0f) run.invuln -= dt;
    music_and_camera(run, dt);
}

}  // namespace runner

// The entry points are thin wrappers over the one instance.
const omx_game GAME_RUNNER = {
    .id = "runner",
    .title = "LEDGE LEAPER",
    .subtitle = "RUN AND JUMP",
    .hint = "REACH THE FLAG AT THE FAR RIGHT",
    .max_players = 2,
    .init = [] { runner::init(runner::instance()); },
    .update = [](const omx_pad* pads, int count,
                 float dt) { runner::update(runner::instance(), pads, count, dt); },
    .draw = [](omx_canvas* canvas) { runner::draw(runner::instance(), canvas); },
    .shutdown = [] {},
    .debug = [](char* buf, int size) { runner::debug(runner::instance(), buf, size); },
    .tune = &runner::TUNE,
    .draw_miniature = runner::draw_miniature,
    .state = [] { return omx_state_of(runner::instance()); },
    .valid_state = runner::valid_state,
    .labels = runner::labels,
    .cpu =
        [](int who, int level, int32_t step) {
            // Only the player whose turn it is plays.
            const runner::state& run = runner::instance();
            return run.turn == who ? runner::cpu(run, level, step) : omx_pad{};
        },
    .over =
        [] {
            const runner::state& run = runner::instance();
            // die() has already taken the life, so below 1 means the last one is gone. This holds
            // only during the death wait, since update() then calls init(). The second player's
            // lives count only in a two-player game, as they are filled in either way.
            const bool out =
                run.dead && run.lives[run.turn] < 1 && (!run.two || run.lives[1 - run.turn] < 1);
            return run.won || out;
        },
};
