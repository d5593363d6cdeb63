// The shared drawing helpers of gfx/look.h.
#include "gfx/look.h"

#include "gfx/pixel.h"

// The input's alpha is dropped. A channel of 48 gains 207 / 3 = 69 and becomes 117; none can pass
// 255, so no carry reaches the next channel.
uint32_t omx_lighter(uint32_t colour) {
    uint32_t out = 0xff000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        const uint32_t v = (colour >> shift) & 0xffu;
        out |= (v + (255u - v) / 3u) << shift;
    }
    return out;
}

uint32_t omx_darker(uint32_t colour) {
    uint32_t out = 0xff000000u;
    for (int shift = 0; shift <= 16; shift += 8) out |= (((colour >> shift) & 0xffu) / 2u) << shift;
    return out;
}

// The outline goes over the fill, so a translucent edge blends with the fill colour.
void omx_box(omx_canvas* c, int x, int y, int w, int h, uint32_t fill, uint32_t edge) {
    omx_rect(c, x, y, w, h, fill);
    omx_frame(c, x, y, w, h, edge);
}

void omx_bevel(omx_canvas* c, int x, int y, int w, int h, uint32_t fill, uint32_t light,
               uint32_t dark) {
    if (w <= 0 || h <= 0) return;
    const bool opaque = (fill >> 24) == 255 && (light >> 24) == 255 && (dark >> 24) == 255;
    // This path writes without clipping, so the cell must lie wholly on the canvas; the row code
    // also needs two columns and two rows.
    if (opaque && w >= 2 && h >= 2 && x >= 0 && y >= 0 && int64_t{x} + w <= c->w &&
        int64_t{y} + h <= c->h) {
        // Whole and opaque, as every board cell is: each pixel written once,
        // a row at a time, with its last colour.
        const int64_t stride = c->w;
        uint32_t* row = c->pixels + y * stride + x;
        omx_fill_span(row, w - 1, light);
        row[w - 1] = dark;
        for (int r = 1; r < h - 1; ++r) {
            row += stride;
            row[0] = light;
            omx_fill_span(row + 1, w - 2, fill);
            row[w - 1] = dark;
        }
        // The loop leaves row on the second-last row, or on the top one when h is 2.
        omx_fill_span(row + stride, w, dark);
        return;
    }
    // Order matters here: later lines cover or blend over the shared corners.
    omx_rect(c, x, y, w, h, fill);
    omx_hline(c, x, y, w, light);
    omx_vline(c, x, y, h, light);
    omx_hline(c, x, static_cast<int>(int64_t{y} + h - 1), w, dark);
    omx_vline(c, static_cast<int>(int64_t{x} + w - 1), y, h, dark);
}
