// The pixel rule shared by the drawing files of this module (not part of the
// module's public interface).
#pragma once

#include <cstdint>
#include <cstring>
#include <cwchar>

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

// A pixel with every channel divided by 3 (rounded down), made opaque.
inline uint32_t omx_darkened(uint32_t p) {
    const uint32_t r = ((p >> 16) & 0xFF) / 3, g = ((p >> 8) & 0xFF) / 3, b = (p & 0xFF) / 3;
    return 0xFF000000u | r << 16 | g << 8 | b;
}

// The same rules over a run of n adjacent pixels (gfx/span.cpp), fast forms
// that give exactly what the per-pixel forms give: a store of `colour`,
// omx_blend of a translucent `colour` (alpha 1 to 254), omx_darkened.
void omx_blend_span(uint32_t* p, int64_t n, uint32_t colour);
void omx_darken_span(uint32_t* p, int64_t n);

inline void omx_fill_span(uint32_t* p, int64_t n, uint32_t colour) {
#if defined(__wasm__)
    // The WebAssembly C library's wide fill stores one pixel at a time; a
    // plain loop becomes 128-bit stores under the vector unit's flag.
    for (int64_t i = 0; i < n; ++i) p[i] = colour;
#else
    // The C library's wide fill runs at the speed of a byte fill, with the
    // widest stores the machine has; a 32-bit wchar_t is what lets it fill
    // pixels. Shorter runs, most of them the cells and edges of a board, stay
    // inline as two or four overlapping four-pixel stores: a fill may write
    // a pixel twice, and this beats a loop whose length the branch predictor
    // keeps guessing.
    if constexpr (sizeof(wchar_t) == sizeof(uint32_t)) {
        if (n >= 16) {
            std::wmemset(reinterpret_cast<wchar_t*>(p), static_cast<wchar_t>(colour),
                         static_cast<size_t>(n));
            return;
        }
    }
    typedef uint32_t quad __attribute__((vector_size(16)));
    const quad q = quad{} + colour;
    if (n >= 4 && n <= 16) {
        if (n > 8) {
            std::memcpy(p + 4, &q, sizeof q);
            std::memcpy(p + n - 8, &q, sizeof q);
        }
        std::memcpy(p, &q, sizeof q);
        std::memcpy(p + n - 4, &q, sizeof q);
        return;
    }
    for (int64_t i = 0; i < n; ++i) p[i] = colour;
#endif
}

// A run by the pixel rule: alpha 0 skipped, 255 stored, else blended.
inline void omx_put_span(uint32_t* p, int64_t n, uint32_t colour) {
    const uint32_t a = colour >> 24;
    if (a == 255)
        omx_fill_span(p, n, colour);
    else if (a != 0)
        omx_blend_span(p, n, colour);
}

// One pixel by the rule: clipped, alpha 0 skipped, 255 stored, else blended.
inline void omx_put(omx_canvas* c, int x, int y, uint32_t colour) {
    if (x < 0 || y < 0 || x >= c->w || y >= c->h) return;
    const uint32_t a = colour >> 24;
    if (a == 0) return;
    uint32_t& p = c->pixels[static_cast<int64_t>(y) * c->w + x];
    p = a == 255 ? colour : omx_blend(p, colour);
}

// A w by h area at (x, y): only the visible part is written, a row at a time.
// The corner and the sizes are wide so that no sum can overflow.
inline void omx_area(omx_canvas* c, int64_t x, int64_t y, int64_t w, int64_t h, uint32_t colour) {
    const int64_t x0 = x < 0 ? 0 : x, x1 = x + w < c->w ? x + w : c->w;
    const int64_t y0 = y < 0 ? 0 : y, y1 = y + h < c->h ? y + h : c->h;
    if (x1 <= x0) return;
    for (int64_t py = y0; py < y1; ++py) omx_put_span(c->pixels + py * c->w + x0, x1 - x0, colour);
}
