// The capsule game's launcher picture: a small bottle with three blinking
// viruses, a settled heap and a capsule that falls through it over and over.
#include <cmath>
#include <cstdint>

#include "games/capsule/capsule_internal.h"
#include "gfx/look.h"

namespace capsule {

namespace {

// The viruses' colours, left to right.
constexpr uint32_t VC[3] = {OMX_GREEN, OMX_RED, OMX_GOLD};

void cell(omx_canvas* c, int x, int y, uint32_t colour) {
    omx_rect(c, x, y, 6, 6, colour);
}

}  // namespace

void draw_miniature(omx_canvas* c, int L, int top, float t) {
    omx_rect(c, L + 25, top + 12, 42, 50, OMX_PIT);
    omx_frame(c, L + 24, top + 11, 44, 52, OMX_STEEL);
    cell(c, L + 25, top + 55, OMX_RED);
    cell(c, L + 32, top + 55, OMX_GOLD);
    cell(c, L + 39, top + 55, OMX_RED);
    cell(c, L + 46, top + 55, OMX_GOLD);
    cell(c, L + 25, top + 48, OMX_GOLD);
    cell(c, L + 32, top + 48, OMX_BLUE);
    // Each virus blinks on its own phase: dimmed and eyeless while its wave is low.
    for (int j = 0; j < 3; ++j) {
        const int x = L + 26 + 14 * j, y = top + 20 + 7 * (j % 2);
        const float s = sinf(0.7f * static_cast<float>(j) + 2.4f * t);
        if (s > -0.3f) {
            cell(c, x, y, VC[j]);
            omx_px(c, x + 2, y + 2, OMX_INK);
            omx_px(c, x + 4, y + 2, OMX_INK);
        } else {
            cell(c, x, y, 0xff2a303e);
        }
    }
    const int fy = top + 12 + static_cast<int>(22.0f * t) % 28;
    cell(c, L + 39, fy, OMX_RED);
    cell(c, L + 39, fy + 7, OMX_GOLD);
}

}  // namespace capsule
