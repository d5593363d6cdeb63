// STACK PIT, the falling-blocks game: one 10x20 well per player, seven pieces
// turned inside a fixed 4x4 box, row clears, scoring and levels, a two-player
// match decided by who tops out first, and a demo autopilot that plans every
// frame from scratch.
//
// This file holds the rules, which work on the state record they are given,
// and the one instance the descriptor runs; the autopilot and the screen have
// files of their own. It never touches SDL and allocates nothing. There are
// no wall kicks, no hard drop and no rows sent between the wells.
#include <cstdint>
#include <cstdio>

#include "audio/sound.h"
#include "games/drop/drop_internal.h"

namespace drop {

// ---- rules ---------------------------------------------------------------

float fall_interval(int level) {
    const float t = FALL_START - static_cast<float>(level - FIRST_LEVEL) * FALL_STEP;
    return t > FALL_MIN ? t : FALL_MIN;
}

void shape_of(int piece, int rot, int out[BOX][BOX]) {
    for (int r = 0; r < BOX; ++r)
        for (int c = 0; c < BOX; ++c) out[r][c] = turned(piece, rot, r, c);
}

// Rows above the well are free space; only the column bound applies there.
bool fits(const int32_t board[H][W], const int cells[BOX][BOX], int x, int y) {
    for (int r = 0; r < BOX; ++r) {
        for (int c = 0; c < BOX; ++c) {
            if (!cells[r][c]) continue;
            const int wx = x + c, wy = y + r;
            if (wx < 0 || wx >= W || wy >= H) return false;
            if (wy >= 0 && board[wy][wx] != 0) return false;
        }
    }
    return true;
}

namespace {

bool piece_fits(const player& p, int rot, int x, int y) {
    int cells[BOX][BOX];
    shape_of(p.piece, rot, cells);
    return fits(p.board, cells, x, y);
}

}  // namespace

void try_move(player& p, int dx) {
    if (piece_fits(p, p.rot, p.x + dx, p.y)) p.x += dx;
}

void try_turn(player& p, int to) {
    if (piece_fits(p, to, p.x, p.y)) p.rot = to;
}

namespace {

void spawn(player& p) {
    p.piece = p.next;
    p.next = omx_rand_below(PIECES);
    p.rot = 0;
    p.x = SPAWN_X;
    p.y = SPAWN_Y;
    p.fall_t = 0.0f;
    // The piece stays where it entered, overlapping the stack, and is drawn so.
    if (!piece_fits(p, 0, p.x, p.y)) p.over = true;
}

void reset_player(player& p) {
    p = player{};
    p.level = FIRST_LEVEL;
    p.next = omx_rand_below(PIECES);
    p.fall_int = fall_interval(p.level);
    spawn(p);
}

// Cells above the well vanish; topping out is only ever found by spawn.
void lock(player& p) {
    int cells[BOX][BOX];
    shape_of(p.piece, p.rot, cells);
    for (int r = 0; r < BOX; ++r) {
        for (int c = 0; c < BOX; ++c) {
            const int wx = p.x + c, wy = p.y + r;
            if (cells[r][c] && wy >= 0 && wy < H && wx >= 0 && wx < W)
                p.board[wy][wx] = p.piece + 1;
        }
    }
}

int clear_rows(player& p) {
    int n = 0;
    for (int r = H - 1; r >= 0;) {
        bool full = true;
        for (int c = 0; c < W && full; ++c) full = p.board[r][c] != 0;
        if (!full) {
            --r;
            continue;
        }
        for (int k = r; k > 0; --k)
            for (int c = 0; c < W; ++c) p.board[k][c] = p.board[k - 1][c];
        for (int c = 0; c < W; ++c) p.board[0][c] = 0;
        ++n;  // the same row is scanned again: it now holds the one above
    }
    return n;
}

void score_clear(player& p, int n) {
    // Saturates rather than wrapping: a long enough demo would pass the int range.
    const int64_t score = int64_t{p.score} + int64_t{POINTS[n]} * p.level;
    p.score = score > INT32_MAX ? INT32_MAX : static_cast<int32_t>(score);
    p.lines += n;
    p.level = FIRST_LEVEL + p.lines / LINES_PER_LEVEL;
    p.fall_int = fall_interval(p.level);
}

void land(player& p) {
    lock(p);
    const int n = clear_rows(p);
    if (n > 0) score_clear(p, n);
    omx_sfx(n == 0 ? LAND_SOUND : n < BOX ? CLEAR_SOUND : FOUR_SOUND);
    spawn(p);
}

void fall(player& p, float dt) {
    p.fall_t += dt;
    if (p.fall_t < p.fall_int) return;
    p.fall_t = 0.0f;  // the surplus is dropped, so at most one row per frame
    if (piece_fits(p, p.rot, p.x, p.y + 1))
        p.y += 1;
    else
        land(p);
}

// Each step sees the one before, and all act on a piece that has just
// entered, even one that has just topped out.
void steer(player& p, const omx_pad& pad, float drop_gain, float dt) {
    if (pad.pressed[BTN_LEFT]) {
        try_move(p, -1);
        p.move_t = 0.0f;
    }
    if (pad.pressed[BTN_RIGHT]) {
        try_move(p, +1);
        p.move_t = 0.0f;
    }
    const int dir = pad.held[BTN_LEFT] ? -1 : pad.held[BTN_RIGHT] ? +1 : 0;
    if (dir != 0) {
        p.move_t += dt;
        if (p.move_t >= REPEAT_S) {
            p.move_t = 0.0f;  // counted from zero again, not from the remainder
            try_move(p, dir);
        }
    }
    if (pad.pressed[BTN_A]) try_turn(p, (p.rot + 1) & (TURNS - 1));
    if (pad.pressed[BTN_B]) try_turn(p, (p.rot + TURNS - 1) & (TURNS - 1));
    // The gain shows in the next frame's gravity test.
    if (pad.held[BTN_DOWN]) p.fall_t += dt * drop_gain;
}

void update_player(state& s, int who, const omx_pad& pad, bool demo, float dt) {
    player& p = s.p[who];
    if (p.over) return;
    fall(p, dt);
    // The autopilot reads the well after this frame's gravity, and its pads
    // go through the same steering as a player's.
    if (demo)
        steer(p, autopilot(s, who), DEMO_DROP_GAIN, dt);
    else
        steer(p, pad, SOFT_DROP_GAIN, dt);
}

}  // namespace

// ---- a match ---------------------------------------------------------------

void init(state& s) {
    s = state{};
    omx_srand(static_cast<uint32_t>(omx_seed()) ^ SEED_SALT);
    s.two = omx_players() == 2;
    omx_music_play(&TUNE);
    // Player 2 is dealt even in a one-player game, so both modes draw alike.
    reset_player(s.p[0]);
    reset_player(s.p[1]);
}

void update(state& s, const omx_pad pads[2], float dt) {
    const bool demo = omx_demo();
    // Read once, so both wells can top out in the same frame.
    const bool running = !s.p[0].over && !(s.two && s.p[1].over);
    if (running || demo) {
        omx_music_intensity(s.p[0].level >= INTENSE_LEVEL ||
                            (s.two && s.p[1].level >= INTENSE_LEVEL));
        update_player(s, 0, pads[0], demo, dt);
        if (s.two) update_player(s, 1, pads[1], demo, dt);
        return;
    }
    if (pads[0].pressed[BTN_A]) init(s);
}

}  // namespace drop

// ---- the one instance and the descriptor's entries ---------------------------

namespace {

drop::state g_state;

void init_entry() {
    drop::init(drop::instance());
}

void update_entry(const omx_pad* pads, int, float dt) {
    drop::update(drop::instance(), pads, dt);
}

void draw_entry(omx_canvas* canvas) {
    drop::draw(drop::instance(), canvas);
}

void shutdown_entry() {}

void debug_entry(char* buf, int size) {
    drop::debug(drop::instance(), buf, size);
}

omx_state_ref state_entry() {
    return omx_state_of(drop::instance());
}

}  // namespace

drop::state& drop::instance() {
    return g_state;
}

const omx_game GAME_DROP = {
    .id = "drop",
    .title = "STACK PIT",
    .subtitle = "FALLING BLOCKS",
    .hint = "CLEAR LINES BEFORE THE WELL FILLS UP",
    .max_players = 2,
    .init = init_entry,
    .update = update_entry,
    .draw = draw_entry,
    .shutdown = shutdown_entry,
    .debug = debug_entry,
    .tune = &drop::TUNE,
    .draw_miniature = drop::draw_miniature,
    .state = state_entry,
    .valid_state = drop::valid_state,
    .labels = drop::labels,
    .cpu = [](int who, int level,
              int32_t step) { return drop::cpu(drop::instance(), who, level, step); },
    .over =
        [] {
            const drop::state& s = drop::instance();
            return s.p[0].over || (s.two && s.p[1].over);
        },
};
