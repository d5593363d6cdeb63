// The falling-blocks autopilot: every frame it rates each placement of the
// falling piece on the board as it stands and presses toward the best one,
// one turn or one column a frame, then holds down.
#include <bit>
#include <cstdint>
#include <limits>

#include "games/drop/drop_internal.h"

namespace drop {

namespace {

constexpr int FULL_ROW = (1 << W) - 1;

// A placement is rated on the board with the piece dropped in. Instead of
// copying the 200 cells for every one of the 40 placements, the board is read
// once per frame into row and column bit masks; a placement then touches only
// its own four rows and columns. The figures are those of the plain copy,
// which the tests keep as the reference: planned that way, a frame's two
// wells cost about 25 times as much, as much as drawing the whole screen.

struct shape_bits {
    int row[BOX];     // bit c set: box column c is present in that box row
    int bottom[BOX];  // the lowest present box row of each box column, -1 if none
    int cmin, cmax;
};

constexpr shape_bits bits_of(int piece, int rot) {
    shape_bits s{};
    s.cmin = BOX;
    s.cmax = -1;
    for (int c = 0; c < BOX; ++c) s.bottom[c] = -1;
    for (int r = 0; r < BOX; ++r) {
        for (int c = 0; c < BOX; ++c) {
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
    shape_bits s[PIECES][TURNS];
};

constexpr shape_table make_shape_table() {
    shape_table t{};
    for (int p = 0; p < PIECES; ++p)
        for (int r = 0; r < TURNS; ++r) t.s[p][r] = bits_of(p, r);
    return t;
}

constexpr shape_table BITS = make_shape_table();

// The board as bit masks, with its per-column measures.
struct board_view {
    int row[H];  // bit c: column c filled
    int col[W];  // bit r: row r filled
    int top[W];  // first filled row, H when the column is empty
    int holes[W];
    int total_holes;
    int min_top;
    int full;  // rows already full
};

void measure_column(int bits, int* top, int* holes) {
    if (bits == 0) {
        *top = H;
        *holes = 0;
        return;
    }
    *top = std::countr_zero(static_cast<unsigned>(bits));
    *holes = (H - *top) - std::popcount(static_cast<unsigned>(bits));
}

void view_of(const int32_t board[H][W], board_view* v) {
    for (int c = 0; c < W; ++c) v->col[c] = 0;
    v->full = 0;
    for (int r = 0; r < H; ++r) {
        int bits = 0;
        for (int c = 0; c < W; ++c) {
            if (board[r][c] == 0) continue;
            bits |= 1 << c;
            v->col[c] |= 1 << r;
        }
        v->row[r] = bits;
        if (bits == FULL_ROW) ++v->full;
    }
    v->total_holes = 0;
    v->min_top = H;
    for (int c = 0; c < W; ++c) {
        measure_column(v->col[c], &v->top[c], &v->holes[c]);
        v->total_holes += v->holes[c];
        if (v->top[c] < v->min_top) v->min_top = v->top[c];
    }
}

int rate(const board_view& v, int piece, int rot, int cx, int* height, int* holes) {
    const shape_bits& s = BITS.s[piece][rot & (TURNS - 1)];
    *height = v.min_top == H ? 0 : H - v.min_top;
    *holes = v.total_holes;
    // Out of the well's columns the piece never fits, so it stays at row -4
    // where none of its cells is written.
    if (cx + s.cmin < 0 || cx + s.cmax >= W) return v.full;

    int placed[BOX];
    for (int r = 0; r < BOX; ++r) placed[r] = cx >= 0 ? s.row[r] << cx : s.row[r] >> -cx;
    // Dropped from above, each column's lowest cell meets that column's top
    // first (or the floor), so the landing row is the least of those. It is
    // never above row -4, the search's start: a top is row 0 at the highest.
    int y = H;
    for (int bc = s.cmin; bc <= s.cmax; ++bc) {
        if (s.bottom[bc] < 0) continue;
        const int land = v.top[cx + bc] - 1 - s.bottom[bc];
        if (land < y) y = land;
    }

    int lines = v.full;
    int add_col[W] = {};
    for (int r = 0; r < BOX; ++r) {
        const int wy = y + r;
        if (placed[r] == 0 || wy < 0 || wy >= H) continue;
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
    *height = min_top == H ? 0 : H - min_top;
    *holes = total;
    return lines;
}

}  // namespace

// A fresh press every frame, faster than a hand but through the same
// steering: a turn until the rotation is right, then a column at a time,
// then down.
omx_pad autopilot(const state& s, int who) {
    const player& p = s.p[who];
    int rot = 0, col = 0;
    choose_target(p, &rot, &col);
    const int button = rot != p.rot ? BTN_A
                       : p.x < col  ? BTN_RIGHT
                       : p.x > col  ? BTN_LEFT
                                    : BTN_DOWN;
    omx_pad pad = {};
    pad.held[button] = pad.pressed[button] = true;
    return pad;
}

int simulate(const int32_t board[H][W], int piece, int rot, int cx, int* height, int* holes) {
    board_view v;
    view_of(board, &v);
    return rate(v, piece, rot, cx, height, holes);
}

// Ties keep the earliest candidate: the lowest rotation, then the leftmost
// column. Every real value beats the start, so the target depends only on the
// board and the piece.
void choose_target(const player& p, int* rot, int* col) {
    board_view v;
    view_of(p.board, &v);
    int best = std::numeric_limits<int>::min();
    *rot = p.rot;
    *col = p.x;
    for (int r = 0; r < TURNS; ++r) {
        const shape_bits& s = BITS.s[p.piece][r];
        for (int cx = -s.cmin; cx <= W - 1 - s.cmax; ++cx) {
            int height = 0, holes = 0;
            const int lines = rate(v, p.piece, r, cx, &height, &holes);
            const int value = LINE_WEIGHT * lines - HEIGHT_WEIGHT * height - HOLE_WEIGHT * holes;
            if (value > best) {
                best = value;
                *rot = r;
                *col = cx;
            }
        }
    }
}

}  // namespace drop
