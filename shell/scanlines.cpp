// The scanlines written into the picture itself: the canvas stretched to
// `scale` rows per canvas row, the first of each darkened. A software GL
// pays for every pixel of a layer blended over the window, so a window gets
// this picture made on the CPU, for a fraction of that, and draws it in one
// copy. No SDL here, so a test can hold it to the rule.
#include <cstring>

#include "gfx/lanes.h"
#include "shell/app.h"

namespace {

// Inline in the row loops below, where it becomes vector code. No channel's
// sum passes 42202, within what the lanes take.
inline uint32_t darkened(uint32_t p) {
    uint32_t rgb = p;
    omx_mix_channels(rgb, SCANLINE_KEEP, 0x007F007Fu, 127);
    return (p & 0xFF000000u) | rgb;
}

uint32_t swapped_rb(uint32_t p) {
    return (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | (p & 0xFFu) << 16;
}

template <bool DARK, bool SWAP>
uint32_t texel(uint32_t p) {
    if constexpr (DARK) p = darkened(p);
    if constexpr (SWAP) p = swapped_rb(p);
    return p;
}

// One row, in blocks of a fixed 16 pixels: a loop of known length is one
// the compiler turns into vector code whole, at any optimisation level that
// vectorises at all.
template <bool DARK, bool SWAP>
void row(const uint32_t* __restrict src, uint32_t* __restrict dst, int n) {
    int x = 0;
    for (; x + 16 <= n; x += 16)
        for (int k = 0; k < 16; ++k) dst[x + k] = texel<DARK, SWAP>(src[x + k]);
    for (; x < n; ++x) dst[x] = texel<DARK, SWAP>(src[x]);
}

template <bool SWAP>
void rows(const omx_canvas* c, int scale, char* dst, int pitch) {
    const size_t row_bytes = static_cast<size_t>(c->w) * sizeof(uint32_t);
    for (int y = 0; y < c->h; ++y, dst += static_cast<ptrdiff_t>(pitch) * scale) {
        const uint32_t* src = c->pixels + static_cast<ptrdiff_t>(y) * c->w;
        row<true, SWAP>(src, reinterpret_cast<uint32_t*>(dst), c->w);
        if (scale < 2) continue;
        char* plain = dst + pitch;
        if constexpr (SWAP)
            row<false, true>(src, reinterpret_cast<uint32_t*>(plain), c->w);
        else
            std::memcpy(plain, src, row_bytes);
        for (int k = 2; k < scale; ++k)
            std::memcpy(plain + static_cast<ptrdiff_t>(k - 1) * pitch, plain, row_bytes);
    }
}

}  // namespace

uint32_t omx_scanline_pixel(uint32_t p) {
    return darkened(p);
}

void omx_scanline_rows(const omx_canvas* c, int scale, bool swap_rb, void* out, int pitch) {
    char* dst = static_cast<char*>(out);
    if (swap_rb)
        rows<true>(c, scale, dst, pitch);
    else
        rows<false>(c, scale, dst, pitch);
}
