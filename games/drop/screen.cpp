// The falling-blocks screen and debug line: the wells, the falling piece,
// the next piece, the figures, the help and the end banner. Drawing changes
// no game state.
#include <cstdint>
#include <cstdio>

#include "games/drop/drop_internal.h"
#include "gfx/look.h"

namespace drop {

namespace {

// Indexed by piece index, 0 to 6. The board stores index + 1, so a board value must have 1 taken
// off before it is looked up here, while the falling and next pieces index it directly.
constexpr uint32_t PCOL[PIECES] = {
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

// A cell is 7 pixels with the grid's line beside it; a well's cells start 40
// pixels down.
constexpr int PITCH = 8;
constexpr int WELL_TOP = 40;
// Both spans count one spare pixel after the last cell: 10 columns of 8 give 80 pixels, 20 rows
// give 160.
constexpr int WELL_W = W * PITCH, WELL_H = H * PITCH;

// The block is PITCH - 1 = 7 pixels square, so the eighth pixel on its right and bottom stays free
// for the grid line.
void cell(omx_canvas* cv, int x, int y, uint32_t colour) {
    omx_bevel(cv, x, y, PITCH - 1, PITCH - 1, colour, omx_lighter(colour), omx_darker(colour));
}

// The grid's lines lie between the cells: none after the last column or row.
void draw_board(omx_canvas* cv, const player& p, int x0, const char* label) {
    omx_rect(cv, x0, WELL_TOP, WELL_W, WELL_H, COL_WELL);
    // The first line sits at x0 + 7, just past column 0, and W - 1 = 9 of them separate 10
    // columns.
    omx_vlines(cv, x0 + PITCH - 1, WELL_TOP, WELL_H, W - 1, PITCH, COL_GRID);
    for (int k = 0; k < H - 1; ++k)
        omx_hline(cv, x0, WELL_TOP + PITCH - 1 + PITCH * k, WELL_W, COL_GRID);
    // One pixel outside the well on each side, so the border covers no cell.
    omx_frame(cv, x0 - 1, WELL_TOP - 1, WELL_W + 2, WELL_H + 2, COL_BORDER);
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c)
            if (p.board[r][c] != 0)
                cell(cv, x0 + PITCH * c, WELL_TOP + PITCH * r, PCOL[p.board[r][c] - 1]);
    // Drawn after the stack, so a piece that topped out shows on top of the cells it overlaps.
    int cells[BOX][BOX];
    shape_of(p.piece, p.rot, cells);
    // Rows above the well are legal for a piece, so its cells there are skipped; with y = -1, box
    // row 0 is hidden and box row 1 lands on well row 0. Columns need no such test, because moves
    // and turns are taken only where every filled cell lies inside them.
    for (int r = 0; r < BOX; ++r)
        for (int c = 0; c < BOX; ++c)
            if (cells[r][c] && p.y + r >= 0)
                cell(cv, x0 + PITCH * (p.x + c), WELL_TOP + PITCH * (p.y + r), PCOL[p.piece]);
    omx_text_center(cv, x0 + WELL_W / 2, 28, label, COL_LABEL, 1);
}

// Reads SHAPES unturned, which is how the piece will enter, since a spawn sets its rotation to 0.
void draw_preview(omx_canvas* cv, const player& p, int px, int py) {
    for (int r = 0; r < BOX; ++r)
        for (int c = 0; c < BOX; ++c)
            if (SHAPES[p.next][r][c]) cell(cv, px + PITCH * c, py + PITCH * r, PCOL[p.next]);
}

void number(omx_canvas* cv, int x, int y, int value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d", value);
    omx_text(cv, x, y, buf, COL_LABEL, 1);
}

// The format must take exactly one int, as value is its only argument.
void number_center(omx_canvas* cv, int cx, int y, const char* fmt, int value, uint32_t colour) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, value);
    omx_text_center(cv, cx, y, buf, colour, 1);
}

// The texts that name a button, in both spellings.
constexpr omx_prompt PLAY_AGAIN = {"PRESS A TO PLAY AGAIN", "PRESS X TO PLAY AGAIN"};
constexpr omx_prompt START = {"START", "ENTER"};
constexpr omx_prompt START_FOR_OPTIONS = {"START FOR OPTIONS", "ENTER FOR OPTIONS"};
// banner_message picks from these by index, so the order matters; labels walks the whole list, so
// a new message is checked too.
constexpr const char* BANNERS[] = {"GAME OVER", "PLAYER 2 WINS", "DRAW - BOTH OUT",
                                   "PLAYER 1 WINS"};
// The one-player panel right of the well, and the gap between two wells.
constexpr int PANEL_ROOM = OMX_CANVAS_W - 212 - 4;
// The left well ends at 16 + 80 = 96 and the right one starts at 224; 128 pixels less a 4-pixel
// margin on each side leaves 120.
constexpr int MIDDLE_ROOM = 224 - (16 + WELL_W) - 2 * 4;

// The text is centred in the box, so the 22 extra pixels give 11 on either side.
int banner_w(const char* message) {
    return omx_text_w(message, 1) + 22;
}

// The panel's controls name the controller's once one is in use; until then
// they read as they always have.
bool pad_in_use() {
    return omx_prompt_device() == OMX_DEVICE_PAD;
}

// Player 2's flag counts only in a two-player match. Both can be out, either in the same frame or
// because the demo plays the other well on, and then a win banner turns into the draw. Null means
// no banner.
const char* banner_message(const state& s) {
    const bool out1 = s.p[0].over, out2 = s.two && s.p[1].over;
    if (out1 && !s.two) return BANNERS[0];
    if (out1 && !out2) return BANNERS[1];
    if (out1 && out2) return BANNERS[2];
    if (out2) return BANNERS[3];
    return nullptr;
}

void draw_banner(omx_canvas* cv, const state& s) {
    const char* m = banner_message(s);
    if (!m) return;
    const int w = banner_w(m);
    const int bx = (OMX_CANVAS_W - w) / 2;
    omx_box(cv, bx, 106, w, 24, COL_BANNER, COL_BANNER_EDGE);
    omx_text_center(cv, 160, 112, m, COL_TITLE, 1);
    // Wider than the box on purpose; shown in demo mode too.
    omx_text_center(cv, 160, 122, omx_prompt_text(PLAY_AGAIN), COL_CAPTION, 1);
}

void draw_one(omx_canvas* cv, const state& s) {
    const player& p = s.p[0];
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
    omx_text(cv, 212, 130, pad_in_use() ? "DPAD" : "ARROWS", COL_P1, 1);
    omx_text(cv, 212, 142, pad_in_use() ? "A B ROTATE" : "X Z ROTATE", COL_CAPTION, 1);
    omx_text(cv, 212, 154, "DOWN DROP", COL_CAPTION, 1);
    omx_text(cv, 212, 174, omx_prompt_text(START), COL_TITLE, 1);
    omx_text(cv, 212, 186, "OPTIONS", COL_CAPTION, 1);
}

void draw_two(omx_canvas* cv, const state& s) {
    draw_board(cv, s.p[0], 16, "PLAYER 1");
    draw_board(cv, s.p[1], 224, "PLAYER 2");
    omx_text_center(cv, 160, 18, "STACK PIT", COL_TITLE, 2);
    omx_text(cv, 118, 50, "NEXT", COL_CAPTION, 1);
    draw_preview(cv, s.p[0], 118, 60);
    omx_text(cv, 186, 50, "NEXT", COL_CAPTION, 1);
    draw_preview(cv, s.p[1], 186, 60);
    // 56 and 264 are the wells' centres, 16 + 40 and 224 + 40; the wells end at y = 200, just
    // above these figures.
    number_center(cv, 56, 206, "%d", s.p[0].score, COL_LABEL);
    number_center(cv, 264, 206, "%d", s.p[1].score, COL_LABEL);
    number_center(cv, 56, 218, "LV %d", s.p[0].level, COL_CAPTION);
    number_center(cv, 264, 218, "LV %d", s.p[1].level, COL_CAPTION);
    omx_text_center(cv, 160, 150, "P1 ARROWS + X Z", COL_P1, 1);
    omx_text_center(cv, 160, 162, omx_keys_of(1) == 0 ? "P2 ARROWS + X Z" : "P2 IJKL + N M", COL_P2,
                    1);
    omx_text_center(cv, 160, 180, omx_prompt_text(START_FOR_OPTIONS), COL_CAPTION, 1);
}

}  // namespace

// Nothing here is measured from the drawing code: the rooms repeat its positions, so moving a
// prompt there means changing PANEL_ROOM or MIDDLE_ROOM as well. Both spellings are reported,
// whichever device is in use.
void labels(omx_label_fn fn, void* ctx) {
    const struct {
        omx_prompt text;
        int room;
    } prompts[] = {{START, PANEL_ROOM}, {START_FOR_OPTIONS, MIDDLE_ROOM}};
    for (const auto& p : prompts) {
        fn({"prompt", p.text.pad, p.room, 1, false}, ctx);
        fn({"prompt", p.text.keys, p.room, 1, false}, ctx);
    }
    // The play-again line runs over every banner's sides, as it always has.
    for (const char* m : BANNERS) {
        fn({"banner prompt", PLAY_AGAIN.pad, banner_w(m) - 2, 1, true}, ctx);
        fn({"banner prompt", PLAY_AGAIN.keys, banner_w(m) - 2, 1, true}, ctx);
    }
}

void draw(const state& s, omx_canvas* cv) {
    omx_gradient(cv, COL_BG_TOP, COL_BG_BOTTOM);
    if (s.two)
        draw_two(cv, s);
    else
        draw_one(cv, s);
    // Last, so that the box covers the wells and pieces beneath it.
    draw_banner(cv, s);
}

void debug(const state& s, char* buf, int size) {
    // A negative size would turn into a huge one in the cast to size_t below, so it has to stop
    // here.
    if (!buf || size <= 0) return;
    const player &a = s.p[0], &b = s.p[1];
    std::snprintf(buf, static_cast<size_t>(size),
                  "P1 sc=%d ln=%d lv=%d over=%d | P2 sc=%d ln=%d lv=%d over=%d", a.score, a.lines,
                  a.level, a.over ? 1 : 0, b.score, b.lines, b.level, b.over ? 1 : 0);
}

}  // namespace drop
