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
// Only the visible part is visited: that writes the same pixels in the same
// order, and a huge scale costs no more than the canvas. The corner and the
// size are wide so that no sum can overflow.
inline void omx_block(omx_canvas* c, int64_t x, int64_t y, int64_t s, uint32_t colour) {
    const int64_t x0 = x < 0 ? 0 : x, x1 = x + s < c->w ? x + s : c->w;
    const int64_t y0 = y < 0 ? 0 : y, y1 = y + s < c->h ? y + s : c->h;
    for (int64_t py = y0; py < y1; ++py)
        for (int64_t px = x0; px < x1; ++px)
            omx_put(c, static_cast<int>(px), static_cast<int>(py), colour);
}
