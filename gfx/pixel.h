// The pixel rule shared by the drawing files of this module (not part of the
// module's public interface).
#pragma once

#include <cstdint>

#include "gfx/canvas.h"

// Blends `colour` over `dst`; the stored pixel's alpha plays no part and the
// result is opaque.
inline uint32_t omx_blend(uint32_t dst, uint32_t colour) {
    const uint32_t a = colour >> 24;
    uint32_t out = 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        const uint32_t s = (colour >> shift) & 0xFF, d = (dst >> shift) & 0xFF;
        out |= ((s * a + d * (255 - a) + 127) / 255) << shift;
    }
    return out;
}

// One pixel by the rule: clipped, alpha 0 skipped, 255 stored, else blended.
inline void omx_put(omx_canvas* c, int x, int y, uint32_t colour) {
    if (x < 0 || y < 0 || x >= c->w || y >= c->h) return;
    const uint32_t a = colour >> 24;
    if (a == 0) return;
    uint32_t& p = c->pixels[static_cast<int64_t>(y) * c->w + x];
    p = a == 255 ? colour : omx_blend(p, colour);
}

// An s by s block at (x, y), row by row from its top, each row left to right.
// The corner is wide so that far-off blocks of huge scales cannot overflow.
inline void omx_block(omx_canvas* c, int64_t x, int64_t y, int s, uint32_t colour) {
    if (x >= c->w || y >= c->h || x + s <= 0 || y + s <= 0) return;
    for (int r = 0; r < s; ++r)
        for (int k = 0; k < s; ++k)
            omx_put(c, static_cast<int>(x + k), static_cast<int>(y + r), colour);
}
