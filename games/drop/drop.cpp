// STACK PIT, the falling-blocks game: one 10x20 well per player, seven pieces
// turned inside a fixed 4x4 box, row clears, scoring and levels, a two-player
// match decided by who tops out first, and a demo autopilot that plans every
// frame from scratch.
//
// It owns only its static state. It draws through the canvas, sounds through
// the synthesizer, never touches SDL and allocates nothing. There are no wall
// kicks, no hard drop and no rows sent between the wells.
#include <bit>
#include <cstdint>
#include <cstdio>

#include "audio/sound.h"
#include "games/drop/drop_internal.h"

drop_player g_p[2];
bool g_two;

namespace {

// Rows top to bottom, columns left to right; rows 2 and 3 stay empty.
constexpr int SHAPES[7][4][4] = {
    {{0, 0, 0, 0}, {1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {{0, 1, 1, 0}, {0, 1, 1, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {{0, 1, 0, 0}, {1, 1, 1, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {{0, 1, 1, 0}, {1, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {{1, 1, 0, 0}, {0, 1, 1, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {{1, 0, 0, 0}, {1, 1, 1, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {{0, 0, 1, 0}, {1, 1, 1, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
};

// Points per clear by the number of rows removed at once.
constexpr int SC[5] = {0, 100, 300, 500, 800};

constexpr uint32_t PCOL[7] = {
    0xff4ac8e8, 0xffecc448, 0xffc06ce0, 0xff5cc96e, 0xffe23e32, 0xff4a6ce8, 0xffe88c38,
};

constexpr uint32_t COL_BG_TOP = 0xff141926;
constexpr uint32_t COL_BG_BOTTOM = 0xff070910;
constexpr uint32_t COL_WELL = 0xff0b0e16;
constexpr uint32_t COL_GRID = 0xff141924;
constexpr uint32_t COL_BORDER = 0xff3a465e;
constexpr uint32_t COL_LABEL = 0xfff2f6ff;
constexpr uint32_t COL_TITLE = 0xffecc448;
constexpr uint32_t COL_CAPTION = 0xff6c778c;
constexpr uint32_t COL_P1 = 0xff4a9ee2;
constexpr uint32_t COL_P2 = 0xff5cc96e;
constexpr uint32_t COL_BANNER = 0xff10141c;
constexpr uint32_t COL_BANNER_EDGE = 0xffe23e32;

constexpr float REPEAT_S = 0.09f;
constexpr int FULL_ROW = (1 << DROP_W) - 1;

}  // namespace

// ---- rules ---------------------------------------------------------------

float fall_interval(int level) {
    const float t = 0.9f - static_cast<float>(level - 1) * 0.07f;
    return t > 0.08f ? t : 0.08f;
}

namespace {

// The cell (r, c) of a piece turned (rot AND 3) quarter turns clockwise inside
// its fixed box: the box stays put, so the cells shift within it.
constexpr int turned(int piece, int rot, int r, int c) {
    const int(&in)[4][4] = SHAPES[piece];
    switch (rot & 3) {
        case 0:
            return in[r][c];
        case 1:
            return in[3 - c][r];
        case 2:
            return in[3 - r][3 - c];
        default:
            return in[c][3 - r];
    }
}

}  // namespace

void shape_of(int piece, int rot, int out[4][4]) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out[r][c] = turned(piece, rot, r, c);
}

// Rows above the well are free space; only the column bound applies there.
bool fits(const int32_t board[DROP_H][DROP_W], const int cells[4][4], int x, int y) {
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
    shape_of(p.piece, rot, cells);
    return fits(p.board, cells, x, y);
}

void try_move(drop_player& p, int dx) {
    if (piece_fits(p, p.rot, p.x + dx, p.y)) p.x += dx;
}

void try_turn(drop_player& p, int to) {
    if (piece_fits(p, to, p.x, p.y)) p.rot = to;
}

void spawn(drop_player& p) {
    p.piece = p.next;
    p.next = omx_rand_below(7);
    p.rot = 0;
    p.x = 3;
    p.y = -1;
    p.fall_t = 0.0f;
    // The piece stays where it entered, overlapping the stack, and is drawn so.
    if (!piece_fits(p, 0, p.x, p.y)) p.over = true;
}

void reset_player(drop_player& p) {
    p = drop_player{};
    p.level = 1;
    p.next = omx_rand_below(7);
    p.fall_int = fall_interval(p.level);
    spawn(p);
}

// Cells above the well vanish; topping out is only ever found by spawn.
void lock(drop_player& p) {
    int cells[4][4];
    shape_of(p.piece, p.rot, cells);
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
    p.level = p.lines / 10 + 1;
    p.fall_int = fall_interval(p.level);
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

void autopilot_step(drop_player& p, float dt);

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
        autopilot_step(p, dt);
        return;
    }
    // Each step sees the one before, and all act on a piece that has just
    // entered, even one that has just topped out.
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
    if (pad.pressed[BTN_A]) try_turn(p, (p.rot + 1) & 3);
    if (pad.pressed[BTN_B]) try_turn(p, (p.rot + 3) & 3);
    // The gain shows in the next frame's gravity test.
    if (pad.held[BTN_DOWN]) p.fall_t += dt * 9.0f;
}

// ---- autopilot -----------------------------------------------------------
//
// A placement is rated on the board with the piece dropped in. Instead of
// copying the 200 cells for every one of the 40 placements, the board is read
// once per frame into row and column bit masks; a placement then touches only
// its own four rows and columns. The figures are those of the plain copy.

struct shape_bits {
    int row[4];     // bit c set: box column c is present in that box row
    int bottom[4];  // the lowest present box row of each box column, -1 if none
    int cmin, cmax;
};

constexpr shape_bits bits_of(int piece, int rot) {
    shape_bits s{};
    s.cmin = 4;
    s.cmax = -1;
    for (int c = 0; c < 4; ++c) s.bottom[c] = -1;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            if (!turned(piece, rot, r, c)) continue;
            s.row[r] |= 1 << c;
            s.bottom[c] = r;
            if (c < s.cmin) s.cmin = c;
            if (c > s.cmax) s.cmax = c;
        }
    }
    return s;
}

struct shape_table {
    shape_bits s[7][4];
};

constexpr shape_table make_shape_table() {
    shape_table t{};
    for (int p = 0; p < 7; ++p)
        for (int r = 0; r < 4; ++r) t.s[p][r] = bits_of(p, r);
    return t;
}

constexpr shape_table BITS = make_shape_table();

// The board as bit masks, with its per-column measures.
struct board_view {
    int row[DROP_H];  // bit c: column c filled
    int col[DROP_W];  // bit r: row r filled
    int top[DROP_W];  // first filled row, DROP_H when the column is empty
    int holes[DROP_W];
    int total_holes;
    int min_top;
    int full;  // rows already full
};

void measure_column(int bits, int* top, int* holes) {
    if (bits == 0) {
        *top = DROP_H;
        *holes = 0;
        return;
    }
    *top = std::countr_zero(static_cast<unsigned>(bits));
    *holes = (DROP_H - *top) - std::popcount(static_cast<unsigned>(bits));
}

void view_of(const int32_t board[DROP_H][DROP_W], board_view* v) {
    for (int c = 0; c < DROP_W; ++c) v->col[c] = 0;
    v->full = 0;
    for (int r = 0; r < DROP_H; ++r) {
        int bits = 0;
        for (int c = 0; c < DROP_W; ++c) {
            if (board[r][c] == 0) continue;
            bits |= 1 << c;
            v->col[c] |= 1 << r;
        }
        v->row[r] = bits;
        if (bits == FULL_ROW) ++v->full;
    }
    v->total_holes = 0;
    v->min_top = DROP_H;
    for (int c = 0; c < DROP_W; ++c) {
        measure_column(v->col[c], &v->top[c], &v->holes[c]);
        v->total_holes += v->holes[c];
        if (v->top[c] < v->min_top) v->min_top = v->top[c];
    }
}

int rate(const board_view& v, int piece, int rot, int cx, int* height, int* holes) {
    const shape_bits& s = BITS.s[piece][rot & 3];
    *height = v.min_top == DROP_H ? 0 : DROP_H - v.min_top;
    *holes = v.total_holes;
    // Out of the well's columns the piece never fits, so it stays at row -4
    // where none of its cells is written.
    if (cx + s.cmin < 0 || cx + s.cmax >= DROP_W) return v.full;

    int placed[4];
    for (int r = 0; r < 4; ++r) placed[r] = cx >= 0 ? s.row[r] << cx : s.row[r] >> -cx;
    // Dropped from above, each column's lowest cell meets that column's top
    // first (or the floor), so the landing row is the least of those. It is
    // never above row -4, the search's start: a top is row 0 at the highest.
    int y = DROP_H;
    for (int bc = s.cmin; bc <= s.cmax; ++bc) {
        if (s.bottom[bc] < 0) continue;
        const int land = v.top[cx + bc] - 1 - s.bottom[bc];
        if (land < y) y = land;
    }

    int lines = v.full;
    int add_col[DROP_W] = {};
    for (int r = 0; r < 4; ++r) {
        const int wy = y + r;
        if (placed[r] == 0 || wy < 0 || wy >= DROP_H) continue;
        if ((v.row[wy] | placed[r]) == FULL_ROW) ++lines;  // it was not full: the piece fits
        for (int c = cx + s.cmin; c <= cx + s.cmax; ++c)
            if (placed[r] & (1 << c)) add_col[c] |= 1 << wy;
    }
    int min_top = v.min_top, total = v.total_holes;
    for (int c = cx + s.cmin; c <= cx + s.cmax; ++c) {
        if (add_col[c] == 0) continue;
        int top = 0, h = 0;
        measure_column(v.col[c] | add_col[c], &top, &h);
        total += h - v.holes[c];
        if (top < min_top) min_top = top;
    }
    *height = min_top == DROP_H ? 0 : DROP_H - min_top;
    *holes = total;
    return lines;
}

void autopilot_step(drop_player& p, float dt) {
    int rot = 0, col = 0;
    choose_target(p, &rot, &col);
    if (rot != p.rot) {
        try_turn(p, (p.rot + 1) & 3);
    } else if (p.x < col) {
        try_move(p, +1);
    } else if (p.x > col) {
        try_move(p, -1);
    } else {
        p.fall_t += dt * 14.0f;
    }
}

}  // namespace

int simulate(const int32_t board[DROP_H][DROP_W], int piece, int rot, int cx, int* height,
             int* holes) {
    board_view v;
    view_of(board, &v);
    return rate(v, piece, rot, cx, height, holes);
}

// Ties keep the earliest candidate: the lowest rotation, then the leftmost
// column. Every real value beats the start, so the target depends only on the
// board and the piece.
void choose_target(const drop_player& p, int* rot, int* col) {
    board_view v;
    view_of(p.board, &v);
    int best = -1000000;
    *rot = p.rot;
    *col = p.x;
    for (int r = 0; r < 4; ++r) {
        const shape_bits& s = BITS.s[p.piece][r];
        for (int cx = -s.cmin; cx <= DROP_W - 1 - s.cmax; ++cx) {
            int height = 0, holes = 0;
            const int lines = rate(v, p.piece, r, cx, &height, &holes);
            const int value = 1200 * lines - 10 * height - 40 * holes;
            if (value > best) {
                best = value;
                *rot = r;
                *col = cx;
            }
        }
    }
}

// ---- entries ---------------------------------------------------------------

void drop_init() {
    omx_srand(static_cast<uint32_t>(omx_seed()) ^ 0x5f3au);
    g_two = omx_players() == 2;
    omx_music_play(&DROP_TUNE);
    // Player 2 is dealt even in a one-player game, so both modes draw alike.
    reset_player(g_p[0]);
    reset_player(g_p[1]);
}

void drop_update(const omx_pad* pads, int, float dt) {
    const bool demo = omx_demo();
    // Read once, so both wells can top out in the same frame.
    const bool running = !g_p[0].over && !(g_two && g_p[1].over);
    if (running || demo) {
        omx_music_intensity(g_p[0].level > 2 || (g_two && g_p[1].level > 2));
        update_player(g_p[0], pads[0], demo, dt);
        if (g_two) update_player(g_p[1], pads[1], demo, dt);
        return;
    }
    if (pads[0].pressed[BTN_A]) drop_init();
}

void drop_shutdown() {}

// ---- screen --------------------------------------------------------------

namespace {

void cell(omx_canvas* cv, int x, int y, uint32_t colour) {
    omx_rect(cv, x, y, 7, 7, colour);
    uint32_t light = 0xff000000u, dark = 0xff000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        const uint32_t v = (colour >> shift) & 0xffu;
        light |= (v + (255u - v) / 3u) << shift;
        dark |= (v / 2u) << shift;
    }
    omx_hline(cv, x, y, 7, light);
    omx_vline(cv, x, y, 7, light);
    // Drawn last, so the two shared corners end dark.
    omx_hline(cv, x, y + 6, 7, dark);
    omx_vline(cv, x + 6, y, 7, dark);
}

void draw_board(omx_canvas* cv, const drop_player& p, int x0, const char* label) {
    omx_rect(cv, x0, 40, 80, 160, COL_WELL);
    for (int k = 0; k <= 8; ++k) omx_vline(cv, x0 + 7 + 8 * k, 40, 160, COL_GRID);
    for (int k = 0; k <= 18; ++k) omx_hline(cv, x0, 47 + 8 * k, 80, COL_GRID);
    omx_frame(cv, x0 - 1, 39, 82, 162, COL_BORDER);
    for (int r = 0; r < DROP_H; ++r)
        for (int c = 0; c < DROP_W; ++c)
            if (p.board[r][c] != 0) cell(cv, x0 + 8 * c, 40 + 8 * r, PCOL[p.board[r][c] - 1]);
    int cells[4][4];
    shape_of(p.piece, p.rot, cells);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (cells[r][c] && p.y + r >= 0)
                cell(cv, x0 + 8 * (p.x + c), 40 + 8 * (p.y + r), PCOL[p.piece]);
    omx_text_center(cv, x0 + 40, 28, label, COL_LABEL, 1);
}

void draw_preview(omx_canvas* cv, const drop_player& p, int px, int py) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (SHAPES[p.next][r][c]) cell(cv, px + 8 * c, py + 8 * r, PCOL[p.next]);
}

void number(omx_canvas* cv, int x, int y, int value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d", value);
    omx_text(cv, x, y, buf, COL_LABEL, 1);
}

void number_center(omx_canvas* cv, int cx, int y, const char* fmt, int value, uint32_t colour) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, value);
    omx_text_center(cv, cx, y, buf, colour, 1);
}

const char* banner_message() {
    const bool out1 = g_p[0].over, out2 = g_two && g_p[1].over;
    if (out1 && !g_two) return "GAME OVER";
    if (out1 && !out2) return "PLAYER 2 WINS";
    if (out1 && out2) return "DRAW - BOTH OUT";
    if (out2) return "PLAYER 1 WINS";
    return nullptr;
}

void draw_banner(omx_canvas* cv) {
    const char* m = banner_message();
    if (!m) return;
    const int w = omx_text_w(m, 1) + 22;
    const int bx = (320 - w) / 2;
    omx_rect(cv, bx, 106, w, 24, COL_BANNER);
    omx_frame(cv, bx, 106, w, 24, COL_BANNER_EDGE);
    omx_text_center(cv, 160, 112, m, COL_TITLE, 1);
    // Wider than the box on purpose; shown in demo mode too.
    omx_text_center(cv, 160, 122, "PRESS A TO PLAY AGAIN", COL_CAPTION, 1);
}

void draw_one(omx_canvas* cv) {
    const drop_player& p = g_p[0];
    omx_text_center(cv, 160, 14, "STACK PIT", COL_TITLE, 2);
    draw_board(cv, p, 120, "PLAYER 1");
    omx_text(cv, 14, 62, "SCORE", COL_CAPTION, 1);
    number(cv, 14, 74, p.score);
    omx_text(cv, 14, 94, "LINES", COL_CAPTION, 1);
    number(cv, 14, 106, p.lines);
    omx_text(cv, 14, 126, "LEVEL", COL_CAPTION, 1);
    number(cv, 14, 138, p.level);
    omx_text(cv, 238, 52, "NEXT", COL_CAPTION, 1);
    draw_preview(cv, p, 238, 62);
    omx_text(cv, 212, 130, "ARROWS", COL_P1, 1);
    omx_text(cv, 212, 142, "X Z ROTATE", COL_CAPTION, 1);
    omx_text(cv, 212, 154, "DOWN DROP", COL_CAPTION, 1);
    omx_text(cv, 212, 174, "START", COL_TITLE, 1);
    omx_text(cv, 212, 186, "OPTIONS", COL_CAPTION, 1);
}

void draw_two(omx_canvas* cv) {
    draw_board(cv, g_p[0], 16, "PLAYER 1");
    draw_board(cv, g_p[1], 224, "PLAYER 2");
    omx_text_center(cv, 160, 18, "STACK PIT", COL_TITLE, 2);
    omx_text(cv, 118, 50, "NEXT", COL_CAPTION, 1);
    draw_preview(cv, g_p[0], 118, 60);
    omx_text(cv, 186, 50, "NEXT", COL_CAPTION, 1);
    draw_preview(cv, g_p[1], 186, 60);
    number_center(cv, 56, 206, "%d", g_p[0].score, COL_LABEL);
    number_center(cv, 264, 206, "%d", g_p[1].score, COL_LABEL);
    number_center(cv, 56, 218, "LV %d", g_p[0].level, COL_CAPTION);
    number_center(cv, 264, 218, "LV %d", g_p[1].level, COL_CAPTION);
    omx_text_center(cv, 160, 150, "P1 ARROWS + X Z", COL_P1, 1);
    omx_text_center(cv, 160, 162, "P2 IJKL + N M", COL_P2, 1);
    omx_text_center(cv, 160, 180, "START FOR OPTIONS", COL_CAPTION, 1);
}

}  // namespace

void drop_draw(omx_canvas* cv) {
    omx_gradient(cv, COL_BG_TOP, COL_BG_BOTTOM);
    if (g_two)
        draw_two(cv);
    else
        draw_one(cv);
    draw_banner(cv);
}

void drop_debug(char* buf, int size) {
    if (!buf || size <= 0) return;
    const drop_player &a = g_p[0], &b = g_p[1];
    std::snprintf(buf, static_cast<size_t>(size),
                  "P1 sc=%d ln=%d lv=%d over=%d | P2 sc=%d ln=%d lv=%d over=%d", a.score, a.lines,
                  a.level, a.over ? 1 : 0, b.score, b.lines, b.level, b.over ? 1 : 0);
}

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
};
