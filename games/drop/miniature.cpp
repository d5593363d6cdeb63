// The falling-blocks game's launcher picture: a small well with a stack and
// a T that falls through it over and over.
#include <cstdint>

#include "games/drop/drop_internal.h"
#include "gfx/look.h"

namespace drop {

namespace {

// Block colours, and the stack's column heights left to right.
constexpr uint32_t COL[5] = {0xff4ac8e8, OMX_GOLD, 0xffc06ce0, OMX_GREEN, OMX_RED};
constexpr int STACK[7] = {1, 1, 3, 4, 3, 1, 1};
// A T that falls 26 pixels a second through a 28-pixel span, then starts over.
constexpr float FALL_PX_S = 26.0f;
constexpr int FALL_SPAN = 28;
constexpr uint32_t T_COLOUR = 0xffc06ce0;

void cell(omx_canvas* c, int x, int y, uint32_t colour) {
    omx_rect(c, x, y, 6, 6, colour);
}

}  // namespace

void draw_miniature(omx_canvas* c, int L, int top, float t) {
    omx_rect(c, L + 21, top + 12, 49, 50, OMX_PIT);
    omx_frame(c, L + 20, top + 11, 51, 52, 0xff3a465e);
    for (int m = 0; m < 7; ++m)
        for (int j = 0; j < STACK[m]; ++j)
            cell(c, L + 21 + 7 * m, top + 55 - 7 * j, COL[(m + j) % 5]);
    const int fy = top + 12 + static_cast<int>(FALL_PX_S * t) % FALL_SPAN;
    cell(c, L + 42, fy, T_COLOUR);
    cell(c, L + 49, fy, T_COLOUR);
    cell(c, L + 56, fy, T_COLOUR);
    cell(c, L + 49, fy + 7, T_COLOUR);
}

}  // namespace drop
