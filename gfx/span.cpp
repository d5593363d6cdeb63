// The inner loops every primitive ends in: an opaque fill, a translucent blend
// and the darkening, each over one run of adjacent pixels. They are written
// for the compiler to vectorise (GCC's vector extensions over sixteen pixels
// at a time, as the mixer uses); the fill is inline in gfx/pixel.h. The
// per-pixel forms in gfx/pixel.h are the rule; the tests hold these to it.
#include <cstring>

#include "gfx/lanes.h"
#include "gfx/pixel.h"

namespace {

// Sixteen pixels as 32 16-bit lanes (on a little-endian machine a pixel's
// low lane holds its blue or green byte, its high lane its red or alpha
// byte).
typedef uint16_t lanes16 __attribute__((vector_size(64)));
constexpr int64_t VEC_PIXELS = 16;

// omx_blend over a run, sixteen pixels at a time, then the rest one at a
// time. No channel's sum s*a + d*(255 - a) + 127 passes 65152, within what
// the lanes take.
void blend_run(uint32_t* p, int64_t n, uint32_t colour) {
    const uint32_t a = colour >> 24, keep = 255 - a;
    const uint32_t src_rb = (colour & 0xFF00FFu) * a + 0x007F007Fu;
    const uint32_t src_g = ((colour >> 8) & 0xFFu) * a + 127;
    int64_t i = 0;
    for (; i + VEC_PIXELS <= n; i += VEC_PIXELS) {
        omx_pixels16 d;
        std::memcpy(&d, p + i, sizeof d);
        omx_mix_channels(d, keep, src_rb, src_g);
        d |= 0xFF000000u;
        std::memcpy(p + i, &d, sizeof d);
    }
    for (; i < n; ++i) {
        omx_mix_channels(p[i], keep, src_rb, src_g);
        p[i] |= 0xFF000000u;
    }
}

// Each channel divided by 3 as (x * 171) >> 9, which is x / 3 for every byte
// and keeps every product within a 16-bit lane.
void darken_run(uint32_t* p, int64_t n) {
    const lanes16 third = lanes16{} + 171;
    int64_t i = 0;
    for (; i + VEC_PIXELS <= n; i += VEC_PIXELS) {
        omx_pixels16 d;
        std::memcpy(&d, p + i, sizeof d);
        lanes16 br = reinterpret_cast<lanes16>(d & 0x00FF00FFu);
        lanes16 g0 = reinterpret_cast<lanes16>((d >> 8) & 0xFFu);
        br = (br * third) >> 9;
        g0 = (g0 * third) >> 9;
        const omx_pixels16 out = reinterpret_cast<omx_pixels16>(br) |
                                 reinterpret_cast<omx_pixels16>(g0 << 8) | 0xFF000000u;
        std::memcpy(p + i, &out, sizeof out);
    }
    for (; i < n; ++i) p[i] = omx_darkened(p[i]);
}

}  // namespace

void omx_blend_span(uint32_t* p, int64_t n, uint32_t colour) {
    blend_run(p, n, colour);
}
void omx_darken_span(uint32_t* p, int64_t n) {
    darken_run(p, n);
}
