// STACK PIT, the falling-blocks game: one 10x20 well per player, seven pieces
// turned inside a fixed 4x4 box, row clears, scoring and levels, a two-player
// match decided by who tops out first, and a demo autopilot that plans every
// frame from scratch.
//
// This file holds the rules and the game's one state record; the autopilot
// and the screen have files of their own. It never touches SDL and allocates
// nothing. There are no wall kicks, no hard drop and no rows sent between the
// wells.
#include <bit>
#include <cstdint>
#include <cstdio>

#include "audio/sound.h"
#include "games/drop/drop_internal.h"

namespace {

// The game's whole state; the screen, the autopilot and the tests reach it
// through drop_game().
drop_state g_drop;

// Points per clear by the number of rows removed at once.
constexpr int SC[5] = {0, 100, 300, 500, 800};

// A held left or right moves again every REPEAT_S seconds.
constexpr float REPEAT_S = 0.09f;
// Holding down makes gravity this many times faster, on top of its own pace.
constexpr float SOFT_DROP_GAIN = 9.0f;
// A new piece enters with its box here: column 3, one row above the well.
constexpr int SPAWN_X = 3;
constexpr int SPAWN_Y = -1;
// The fall interval starts at FALL_START seconds a row and shortens by
// FALL_STEP a level, down to FALL_MIN; LINES_PER_LEVEL rows make a level.
constexpr float FALL_START = 0.9f;
constexpr float FALL_STEP = 0.07f;
constexpr float FALL_MIN = 0.08f;
constexpr int LINES_PER_LEVEL = 10;

}  // namespace

// ---- rules ---------------------------------------------------------------

float drop_fall_interval(int level) {
    const float t = FALL_START - static_cast<float>(level - 1) * FALL_STEP;
    return t > FALL_MIN ? t : FALL_MIN;
}

namespace {}  // namespace

void drop_shape_of(int piece, int rot, int out[4][4]) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out[r][c] = drop_turned(piece, rot, r, c);
}

// Rows above the well are free space; only the column bound applies there.
bool drop_fits(const int32_t board[DROP_H][DROP_W], const int cells[4][4], int x, int y) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            if (!cells[r][c]) continue;
            const int wx = x + c, wy = y + r;
            if (wx < 0 || wx >= DROP_W || wy >= DROP_H) return false;
            if (wy >= 0 && board[wy][wx] != 0) return false;
        }
    }
    return true;
}

namespace {

bool piece_fits(const drop_player& p, int rot, int x, int y) {
    int cells[4][4];
    drop_shape_of(p.piece, rot, cells);
    return drop_fits(p.board, cells, x, y);
}

}  // namespace

void drop_try_move(drop_player& p, int dx) {
    if (piece_fits(p, p.rot, p.x + dx, p.y)) p.x += dx;
}

void drop_try_turn(drop_player& p, int to) {
    if (piece_fits(p, to, p.x, p.y)) p.rot = to;
}

namespace {

void spawn(drop_player& p) {
    p.piece = p.next;
    p.next = omx_rand_below(7);
    p.rot = 0;
    p.x = SPAWN_X;
    p.y = SPAWN_Y;
    p.fall_t = 0.0f;
    // The piece stays where it entered, overlapping the stack, and is drawn so.
    if (!piece_fits(p, 0, p.x, p.y)) p.over = true;
}

void reset_player(drop_player& p) {
    p = drop_player{};
    p.level = 1;
    p.next = omx_rand_below(7);
    p.fall_int = drop_fall_interval(p.level);
    spawn(p);
}

// Cells above the well vanish; topping out is only ever found by spawn.
void lock(drop_player& p) {
    int cells[4][4];
    drop_shape_of(p.piece, p.rot, cells);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            const int wx = p.x + c, wy = p.y + r;
            if (cells[r][c] && wy >= 0 && wy < DROP_H && wx >= 0 && wx < DROP_W)
                p.board[wy][wx] = p.piece + 1;
        }
    }
}

int clear_rows(drop_player& p) {
    int n = 0;
    for (int r = DROP_H - 1; r >= 0;) {
        bool full = true;
        for (int c = 0; c < DROP_W && full; ++c) full = p.board[r][c] != 0;
        if (!full) {
            --r;
            continue;
        }
        for (int k = r; k > 0; --k)
            for (int c = 0; c < DROP_W; ++c) p.board[k][c] = p.board[k - 1][c];
        for (int c = 0; c < DROP_W; ++c) p.board[0][c] = 0;
        ++n;  // the same row is scanned again: it now holds the one above
    }
    return n;
}

void score_clear(drop_player& p, int n) {
    // Saturates rather than wrapping: a long enough demo would pass the int range.
    const int64_t score = int64_t{p.score} + int64_t{SC[n]} * p.level;
    p.score = score > INT32_MAX ? INT32_MAX : static_cast<int32_t>(score);
    p.lines += n;
    p.level = p.lines / LINES_PER_LEVEL + 1;
    p.fall_int = drop_fall_interval(p.level);
}

void land(drop_player& p) {
    lock(p);
    const int n = clear_rows(p);
    if (n > 0) score_clear(p, n);
    if (n == 0)
        omx_sfx(160, 35, 25);
    else if (n < 4)
        omx_sfx(880, 70, 45);
    else
        omx_sfx(1400, 70, 45);
    spawn(p);
}

void update_player(drop_player& p, const omx_pad& pad, bool demo, float dt) {
    if (p.over) return;
    p.fall_t += dt;
    if (p.fall_t >= p.fall_int) {
        p.fall_t = 0.0f;  // the surplus is dropped, so at most one row per frame
        if (piece_fits(p, p.rot, p.x, p.y + 1))
            p.y += 1;
        else
            land(p);
    }
    if (demo) {
        drop_autopilot_step(p, dt);
        return;
    }
    // Each step sees the one before, and all act on a piece that has just
    // entered, even one that has just topped out.
    if (pad.pressed[BTN_LEFT]) {
        drop_try_move(p, -1);
        p.move_t = 0.0f;
    }
    if (pad.pressed[BTN_RIGHT]) {
        drop_try_move(p, +1);
        p.move_t = 0.0f;
    }
    const int dir = pad.held[BTN_LEFT] ? -1 : pad.held[BTN_RIGHT] ? +1 : 0;
    if (dir != 0) {
        p.move_t += dt;
        if (p.move_t >= REPEAT_S) {
            p.move_t = 0.0f;  // counted from zero again, not from the remainder
            drop_try_move(p, dir);
        }
    }
    if (pad.pressed[BTN_A]) drop_try_turn(p, (p.rot + 1) & 3);
    if (pad.pressed[BTN_B]) drop_try_turn(p, (p.rot + 3) & 3);
    // The gain shows in the next frame's gravity test.
    if (pad.held[BTN_DOWN]) p.fall_t += dt * SOFT_DROP_GAIN;
}

}  // namespace

drop_state& drop_game() {
    return g_drop;
}

// ---- entries ---------------------------------------------------------------

void drop_init() {
    omx_srand(static_cast<uint32_t>(omx_seed()) ^ 0x5f3au);
    g_drop.two = omx_players() == 2;
    omx_music_play(&DROP_TUNE);
    // Player 2 is dealt even in a one-player game, so both modes draw alike.
    reset_player(g_drop.p[0]);
    reset_player(g_drop.p[1]);
}

void drop_update(const omx_pad* pads, int, float dt) {
    const bool demo = omx_demo();
    // Read once, so both wells can top out in the same frame.
    const bool running = !g_drop.p[0].over && !(g_drop.two && g_drop.p[1].over);
    if (running || demo) {
        omx_music_intensity(g_drop.p[0].level > 2 || (g_drop.two && g_drop.p[1].level > 2));
        update_player(g_drop.p[0], pads[0], demo, dt);
        if (g_drop.two) update_player(g_drop.p[1], pads[1], demo, dt);
        return;
    }
    if (pads[0].pressed[BTN_A]) drop_init();
}

void drop_shutdown() {}

const omx_game GAME_DROP = {
    .id = "drop",
    .title = "STACK PIT",
    .subtitle = "FALLING BLOCKS",
    .hint = "CLEAR LINES BEFORE THE WELL FILLS UP",
    .max_players = 2,
    .init = drop_init,
    .update = drop_update,
    .draw = drop_draw,
    .shutdown = drop_shutdown,
    .debug = drop_debug,
    .tune = &DROP_TUNE,
    .draw_miniature = drop_draw_miniature,
    .state =
        [] {
            return omx_state_ref{&drop_game(), sizeof(drop_state)};
        },
};
