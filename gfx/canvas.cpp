// The canvas primitives and the one pixel rule every drawing call shares:
// alpha 0 draws nothing, 255 stores, anything between blends and stores alpha
// 255. Each primitive clips to the canvas; clipping a span up front writes the
// same pixels in the same order as testing every pixel, only faster. Nothing
// here allocates or knows what is being drawn.
#include <algorithm>
#include <cstdint>

#include "gfx/canvas.h"
#include "gfx/pixel.h"

namespace {

// The visible part [lo, hi) of the span start .. start + length - 1 on an
// axis of `size` pixels. Wide arithmetic, so no sum can overflow.
struct span {
    int lo, hi;
};
span clip(int start, int length, int size) {
    int64_t lo = std::max<int64_t>(start, 0);
    int64_t hi = std::min<int64_t>(int64_t{start} + length, size);
    if (hi < lo) hi = lo;
    return {static_cast<int>(lo), static_cast<int>(hi)};
}

void fill_row(omx_canvas* c, int y, span xs, uint32_t colour) {
    omx_put_span(c->pixels + static_cast<int64_t>(y) * c->w + xs.lo, xs.hi - xs.lo, colour);
}

}  // namespace

void omx_clear(omx_canvas* c, uint32_t colour) {
    if (c->w <= 0 || c->h <= 0) return;  // two negative sizes must not make a positive count
    omx_fill_span(c->pixels, static_cast<int64_t>(c->w) * c->h, colour);
}

void omx_px(omx_canvas* c, int x, int y, uint32_t colour) {
    omx_put(c, x, y, colour);
}

void omx_hline(omx_canvas* c, int x, int y, int length, uint32_t colour) {
    if (length <= 0 || (colour >> 24) == 0) return;
    if (y < 0 || y >= c->h) return;
    fill_row(c, y, clip(x, length, c->w), colour);
}

void omx_vline(omx_canvas* c, int x, int y, int length, uint32_t colour) {
    if (length <= 0 || (colour >> 24) == 0) return;
    if (x < 0 || x >= c->w) return;
    const span ys = clip(y, length, c->h);
    uint32_t* p = c->pixels + static_cast<int64_t>(ys.lo) * c->w + x;
    const int64_t n = ys.hi - ys.lo, stride = c->w;
    if ((colour >> 24) == 255) {
        for (uint32_t* end = p + n * stride; p != end; p += stride) *p = colour;
    } else {
        for (int64_t i = 0; i < n; ++i) p[i * stride] = omx_blend(p[i * stride], colour);
    }
}

void omx_rect(omx_canvas* c, int x, int y, int w, int h, uint32_t colour) {
    if (w <= 0 || h <= 0 || (colour >> 24) == 0) return;
    span xs = clip(x, w, c->w);
    span ys = clip(y, h, c->h);
    if (xs.lo == xs.hi || ys.lo == ys.hi) return;
    if (xs.lo == 0 && xs.hi == c->w) {  // whole rows are one run
        omx_put_span(c->pixels + static_cast<int64_t>(ys.lo) * c->w,
                     static_cast<int64_t>(ys.hi - ys.lo) * c->w, colour);
        return;
    }
    for (int row = ys.lo; row < ys.hi; ++row) fill_row(c, row, xs, colour);
}

// Rows first, then columns, so each corner is written twice: a translucent
// frame has stronger corners than edges.
void omx_frame(omx_canvas* c, int x, int y, int w, int h, uint32_t colour) {
    if ((colour >> 24) == 0) return;
    const int64_t right = int64_t{x} + w - 1;
    const int64_t bottom = int64_t{y} + h - 1;
    if (w > 0) {
        omx_hline(c, x, y, w, colour);
        if (bottom >= INT32_MIN && bottom <= INT32_MAX)
            omx_hline(c, x, static_cast<int>(bottom), w, colour);
    }
    if (h > 0) {
        omx_vline(c, x, y, h, colour);
        if (right >= INT32_MIN && right <= INT32_MAX)
            omx_vline(c, static_cast<int>(right), y, h, colour);
    }
}

namespace {

// The gradient's colour of row y.
uint32_t gradient_row(uint32_t top, uint32_t bottom, int y, int h) {
    int r = (top >> 16) & 0xFF, g = (top >> 8) & 0xFF, b = top & 0xFF;
    if (h > 1) {
        const int r1 = (bottom >> 16) & 0xFF, g1 = (bottom >> 8) & 0xFF, b1 = bottom & 0xFF;
        // Signed division truncates toward zero: each step rounds toward the
        // top colour.
        const int t = static_cast<int>((int64_t{y} * 255) / (h - 1));
        r += ((r1 - r) * t) / 255;
        g += ((g1 - g) * t) / 255;
        b += ((b1 - b) * t) / 255;
    }
    return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

}  // namespace

// Neighbouring rows of one colour are filled as one run: a gentle gradient
// has far fewer colours than rows.
void omx_gradient(omx_canvas* c, uint32_t top, uint32_t bottom) {
    if (c->h <= 0 || c->w <= 0) return;
    uint32_t colour = gradient_row(top, bottom, 0, c->h);
    int first = 0;
    for (int y = 1; y <= c->h; ++y) {
        const uint32_t next = y < c->h ? gradient_row(top, bottom, y, c->h) : ~colour;
        if (next == colour) continue;
        omx_fill_span(c->pixels + static_cast<int64_t>(first) * c->w,
                      static_cast<int64_t>(y - first) * c->w, colour);
        colour = next;
        first = y;
    }
}

void omx_darken(omx_canvas* c) {
    if (c->w <= 0 || c->h <= 0) return;
    omx_darken_span(c->pixels, static_cast<int64_t>(c->w) * c->h);
}
