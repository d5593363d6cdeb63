// The inner loops every primitive ends in: an opaque fill, a translucent blend
// and the darkening, each over one run of adjacent pixels. They are written
// for the compiler to vectorise (GCC's vector extensions over sixteen pixels
// at a time, as the mixer uses); the fill is inline in gfx/pixel.h. The
// per-pixel forms in gfx/pixel.h are the rule; the tests hold these to it.
#include <cstring>

#include "gfx/pixel.h"

namespace {

// Sixteen pixels, seen either as words or as 32 16-bit lanes (on a little-
// endian machine a pixel's low lane holds its blue or green byte, its high
// lane its red or alpha byte).
typedef uint32_t words8 __attribute__((vector_size(64)));
typedef uint16_t lanes16 __attribute__((vector_size(64)));
constexpr int64_t VEC_PIXELS = 16;

// omx_blend over a run, two channels to a word: blue and red in one word of
// 16-bit lanes, green and alpha in the other. No lane's sum
// s*a + d*(255 - a) + 127 passes 65152, so each fits, and for sums that
// small (x + 1 + (x >> 8)) >> 8 equals x / 255 exactly. The alpha lane is
// given a keep of 0 and a sum of 65152, so it comes out as 255.
void blend_run(uint32_t* p, int64_t n, uint32_t colour) {
    const uint32_t a = colour >> 24, keep = 255 - a;
    const uint32_t src_br = (colour & 0xFF00FFu) * a + 0x007F007Fu;
    const uint32_t src_ga = (((colour >> 8) & 0xFFu) * a + 127) | 65152u << 16;
    const words8 keep_br = words8{} + keep * 0x10001u, keep_ga = words8{} + keep;
    const words8 add_br = words8{} + src_br, add_ga = words8{} + src_ga;
    int64_t i = 0;
    for (; i + VEC_PIXELS <= n; i += VEC_PIXELS) {
        words8 d;
        std::memcpy(&d, p + i, sizeof d);
        lanes16 br = reinterpret_cast<lanes16>(d & 0x00FF00FFu);
        lanes16 ga = reinterpret_cast<lanes16>((d >> 8) & 0x00FF00FFu);
        br = br * reinterpret_cast<lanes16>(keep_br) + reinterpret_cast<lanes16>(add_br);
        ga = ga * reinterpret_cast<lanes16>(keep_ga) + reinterpret_cast<lanes16>(add_ga);
        br = (br + 1 + (br >> 8)) >> 8;
        ga = (ga + 1 + (ga >> 8)) >> 8;
        const words8 out = reinterpret_cast<words8>(br) | reinterpret_cast<words8>(ga << 8);
        std::memcpy(p + i, &out, sizeof out);
    }
    omx_blend_short(p + i, n - i, colour);
}

// Each channel divided by 3 as (x * 171) >> 9, which is x / 3 for every byte
// and keeps every product within a 16-bit lane.
void darken_run(uint32_t* p, int64_t n) {
    const lanes16 third = lanes16{} + 171;
    int64_t i = 0;
    for (; i + VEC_PIXELS <= n; i += VEC_PIXELS) {
        words8 d;
        std::memcpy(&d, p + i, sizeof d);
        lanes16 br = reinterpret_cast<lanes16>(d & 0x00FF00FFu);
        lanes16 g0 = reinterpret_cast<lanes16>((d >> 8) & 0xFFu);
        br = (br * third) >> 9;
        g0 = (g0 * third) >> 9;
        const words8 out =
            reinterpret_cast<words8>(br) | reinterpret_cast<words8>(g0 << 8) | 0xFF000000u;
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
