// The falling-blocks screen and debug line: the wells, the falling piece,
// the next piece, the figures, the help and the end banner. Drawing changes
// no game state.
#include <cstdint>
#include <cstdio>

#include "games/drop/drop_internal.h"
#include "gfx/look.h"

namespace {

constexpr uint32_t PCOL[7] = {
    0xff4ac8e8, OMX_GOLD, 0xffc06ce0, OMX_GREEN, OMX_RED, 0xff4a6ce8, 0xffe88c38,
};

constexpr uint32_t COL_BG_TOP = 0xff141926;
constexpr uint32_t COL_BG_BOTTOM = 0xff070910;
constexpr uint32_t COL_WELL = OMX_PIT;
constexpr uint32_t COL_GRID = 0xff141924;
constexpr uint32_t COL_BORDER = 0xff3a465e;
constexpr uint32_t COL_LABEL = OMX_WHITE;
constexpr uint32_t COL_TITLE = OMX_GOLD;
constexpr uint32_t COL_CAPTION = OMX_DIM;
constexpr uint32_t COL_P1 = OMX_BLUE;
constexpr uint32_t COL_P2 = OMX_GREEN;
constexpr uint32_t COL_BANNER = OMX_INK;
constexpr uint32_t COL_BANNER_EDGE = OMX_RED;

}  // namespace

namespace {

void cell(omx_canvas* cv, int x, int y, uint32_t colour) {
    omx_bevel(cv, x, y, 7, 7, colour, omx_lighter(colour), omx_darker(colour));
}

void draw_board(omx_canvas* cv, const drop_player& p, int x0, const char* label) {
    omx_rect(cv, x0, 40, 80, 160, COL_WELL);
    omx_vlines(cv, x0 + 7, 40, 160, 9, 8, COL_GRID);
    for (int k = 0; k <= 18; ++k) omx_hline(cv, x0, 47 + 8 * k, 80, COL_GRID);
    omx_frame(cv, x0 - 1, 39, 82, 162, COL_BORDER);
    for (int r = 0; r < DROP_H; ++r)
        for (int c = 0; c < DROP_W; ++c)
            if (p.board[r][c] != 0) cell(cv, x0 + 8 * c, 40 + 8 * r, PCOL[p.board[r][c] - 1]);
    int cells[4][4];
    drop_shape_of(p.piece, p.rot, cells);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (cells[r][c] && p.y + r >= 0)
                cell(cv, x0 + 8 * (p.x + c), 40 + 8 * (p.y + r), PCOL[p.piece]);
    omx_text_center(cv, x0 + 40, 28, label, COL_LABEL, 1);
}

void draw_preview(omx_canvas* cv, const drop_player& p, int px, int py) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (DROP_SHAPES[p.next][r][c]) cell(cv, px + 8 * c, py + 8 * r, PCOL[p.next]);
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
    const bool out1 = drop_game().p[0].over, out2 = drop_game().two && drop_game().p[1].over;
    if (out1 && !drop_game().two) return "GAME OVER";
    if (out1 && !out2) return "PLAYER 2 WINS";
    if (out1 && out2) return "DRAW - BOTH OUT";
    if (out2) return "PLAYER 1 WINS";
    return nullptr;
}

void draw_banner(omx_canvas* cv) {
    const char* m = banner_message();
    if (!m) return;
    const int w = omx_text_w(m, 1) + 22;
    const int bx = (OMX_CANVAS_W - w) / 2;
    omx_box(cv, bx, 106, w, 24, COL_BANNER, COL_BANNER_EDGE);
    omx_text_center(cv, 160, 112, m, COL_TITLE, 1);
    // Wider than the box on purpose; shown in demo mode too.
    omx_text_center(cv, 160, 122, "PRESS A TO PLAY AGAIN", COL_CAPTION, 1);
}

void draw_one(omx_canvas* cv) {
    const drop_player& p = drop_game().p[0];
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
    draw_board(cv, drop_game().p[0], 16, "PLAYER 1");
    draw_board(cv, drop_game().p[1], 224, "PLAYER 2");
    omx_text_center(cv, 160, 18, "STACK PIT", COL_TITLE, 2);
    omx_text(cv, 118, 50, "NEXT", COL_CAPTION, 1);
    draw_preview(cv, drop_game().p[0], 118, 60);
    omx_text(cv, 186, 50, "NEXT", COL_CAPTION, 1);
    draw_preview(cv, drop_game().p[1], 186, 60);
    number_center(cv, 56, 206, "%d", drop_game().p[0].score, COL_LABEL);
    number_center(cv, 264, 206, "%d", drop_game().p[1].score, COL_LABEL);
    number_center(cv, 56, 218, "LV %d", drop_game().p[0].level, COL_CAPTION);
    number_center(cv, 264, 218, "LV %d", drop_game().p[1].level, COL_CAPTION);
    omx_text_center(cv, 160, 150, "P1 ARROWS + X Z", COL_P1, 1);
    omx_text_center(cv, 160, 162, "P2 IJKL + N M", COL_P2, 1);
    omx_text_center(cv, 160, 180, "START FOR OPTIONS", COL_CAPTION, 1);
}

}  // namespace

void drop_draw(omx_canvas* cv) {
    omx_gradient(cv, COL_BG_TOP, COL_BG_BOTTOM);
    if (drop_game().two)
        draw_two(cv);
    else
        draw_one(cv);
    draw_banner(cv);
}

void drop_debug(char* buf, int size) {
    if (!buf || size <= 0) return;
    const drop_player &a = drop_game().p[0], &b = drop_game().p[1];
    std::snprintf(buf, static_cast<size_t>(size),
                  "P1 sc=%d ln=%d lv=%d over=%d | P2 sc=%d ln=%d lv=%d over=%d", a.score, a.lines,
                  a.level, a.over ? 1 : 0, b.score, b.lines, b.level, b.over ? 1 : 0);
}
