// The shared drawing helpers of gfx/look.h.
#include "gfx/look.h"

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

void omx_box(omx_canvas* c, int x, int y, int w, int h, uint32_t fill, uint32_t edge) {
    omx_rect(c, x, y, w, h, fill);
    omx_frame(c, x, y, w, h, edge);
}
