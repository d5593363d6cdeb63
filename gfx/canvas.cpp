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

namespace {

// Column a and, with has_b, column b (either may lie off the canvas, and is
// then skipped) over the rows of ys, each pixel by the rule; a pixel in both
// columns is put twice, as two lines would put it.
void columns(omx_canvas* c, int64_t a, bool has_b, int64_t b, span ys, uint32_t colour) {
    const int64_t stride = c->w;
    const bool on_a = a >= 0 && a < stride, on_b = has_b && b >= 0 && b < stride;
    if (ys.hi <= ys.lo || (!on_a && !on_b)) return;
    if (!on_a) a = b;
    if (!on_b) b = a;
    const bool twice = on_a && on_b;  // else both name the one column on the canvas
    uint32_t* row = c->pixels + ys.lo * stride;
    uint32_t* const end = c->pixels + ys.hi * stride;
    if ((colour >> 24) == 255) {
        for (; row != end; row += stride) row[a] = row[b] = colour;
    } else {
        for (; row != end; row += stride) {
            row[a] = omx_blend(row[a], colour);
            if (twice) row[b] = omx_blend(row[b], colour);
        }
    }
}

}  // namespace

void omx_vline(omx_canvas* c, int x, int y, int length, uint32_t colour) {
    if (length <= 0 || (colour >> 24) == 0) return;
    columns(c, x, false, 0, clip(y, length, c->h), colour);
}

void omx_vlines(omx_canvas* c, int x, int y, int length, int count, int spacing, uint32_t colour) {
    if (length <= 0 || count <= 0 || (colour >> 24) == 0) return;
    if (spacing <= 0) {  // lines leftwards or on top of each other: one at a time
        for (int64_t i = 0; i < count; ++i) {
            const int64_t at = x + i * spacing;
            if (at < 0) break;  // this and every later line lies left of the canvas
            omx_vline(c, static_cast<int>(at), y, length, colour);
        }
        return;
    }
    // The columns that lie on the canvas, as the first and last line index.
    const int64_t stride = c->w;
    if (x >= stride) return;
    int64_t first = 0, last = count - 1;
    if (x < 0) first = (-int64_t{x} + spacing - 1) / spacing;
    if (int64_t{x} + last * spacing >= stride) last = (stride - 1 - int64_t{x}) / spacing;
    if (first > last) return;
    const span ys = clip(y, length, c->h);
    // Row by row: a column at a time would touch a new cache line with every
    // pixel, and the canvas's row length maps a column onto few cache sets.
    uint32_t* row = c->pixels + ys.lo * stride + x + first * spacing;
    uint32_t* const end = row + (ys.hi - ys.lo) * stride;
    const int64_t n = last - first + 1;
    for (; row != end; row += stride)
        for (int64_t i = 0; i < n; ++i) {
            uint32_t& p = row[i * spacing];
            p = (colour >> 24) == 255 ? colour : omx_blend(p, colour);
        }
}

void omx_rect(omx_canvas* c, int x, int y, int w, int h, uint32_t colour) {
    if (w <= 0 || h <= 0 || (colour >> 24) == 0) return;
    span xs = clip(x, w, c->w);
    span ys = clip(y, h, c->h);
    if (xs.lo == xs.hi || ys.lo == ys.hi) return;
    const int64_t stride = c->w, n = xs.hi - xs.lo;
    uint32_t* row = c->pixels + ys.lo * stride + xs.lo;
    if (n == stride) {  // whole rows are one run
        omx_put_span(row, (ys.hi - ys.lo) * stride, colour);
        return;
    }
    // The row pointer and the stride live in locals: a pixel store could
    // otherwise change c->w as far as the compiler knows.
    uint32_t* const end = row + (ys.hi - ys.lo) * stride;
    if ((colour >> 24) == 255) {
        for (; row != end; row += stride) omx_fill_span(row, n, colour);
    } else {
        for (; row != end; row += stride) omx_blend_span(row, n, colour);
    }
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
        // Both sides in one pass down (or up) the rows.
        const bool has_right = right >= INT32_MIN && right <= INT32_MAX;
        columns(c, x, has_right, right, clip(y, h, c->h), colour);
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
    return 0xFF000000u | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 |
           static_cast<uint32_t>(b);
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
