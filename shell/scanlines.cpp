// The scanlines written into the picture itself: the canvas stretched to
// `scale` rows per canvas row, the first of each darkened. A software GL
// pays for every pixel of a layer blended over the window, so a window gets
// this picture made on the CPU, for a fraction of that, and draws it in one
// copy. A window drawn straight into its own pixels gets the same rows
// widened as well. And where the canvas goes in an output of a given size.
// No SDL here, so a test can hold it to the rule.
#include <cstring>

#include "gfx/lanes.h"
#include "gfx/look.h"
#include "shell/app.h"

namespace {

// Inline in the row loops below, where it becomes vector code. Rounded to
// nearest as a GL blends, or DOWN as SDL's software renderer fills. No
// channel's sum passes 42202, within what the lanes take.
template <bool DOWN = false>
inline uint32_t darkened(uint32_t p) {
    constexpr uint32_t half = DOWN ? 0 : 127;
    uint32_t rgb = p;
    omx_mix_channels(rgb, SCANLINE_KEEP, half << 16 | half, half);
    return (p & 0xFF000000u) | rgb;
}

uint32_t swapped_rb(uint32_t p) {
    return (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | (p & 0xFFu) << 16;
}

template <bool DARK, bool SWAP, bool DOWN = false>
uint32_t texel(uint32_t p) {
    if constexpr (DARK) p = darkened<DOWN>(p);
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

typedef uint32_t omx_v4 __attribute__((vector_size(16)));

// n pixels each written K times: four pixels at a time as K stores of four
// texels, which K known at compile time makes plain vector code.
template <int K>
void widen(const uint32_t* __restrict src, uint32_t* __restrict dst, int n) {
    int x = 0;
    for (; x + 4 <= n; x += 4, dst += 4 * K) {
        const uint32_t p[4] = {src[x], src[x + 1], src[x + 2], src[x + 3]};
        for (int j = 0; j < K; ++j) {
            const omx_v4 v = {p[4 * j / K], p[(4 * j + 1) / K], p[(4 * j + 2) / K],
                              p[(4 * j + 3) / K]};
            std::memcpy(dst + 4 * j, &v, sizeof v);
        }
    }
    for (; x < n; ++x, dst += K)
        for (int k = 0; k < K; ++k) dst[k] = src[x];
}

void widen_any(const uint32_t* src, uint32_t* dst, int n, int scale) {
    switch (scale) {
        case 1:
            std::memcpy(dst, src, static_cast<size_t>(n) * sizeof *src);
            return;
        case 2:
            widen<2>(src, dst, n);
            return;
        case 3:
            widen<3>(src, dst, n);
            return;
        case 4:
            widen<4>(src, dst, n);
            return;
        case 5:
            widen<5>(src, dst, n);
            return;
        case 6:
            widen<6>(src, dst, n);
            return;
        case 7:
            widen<7>(src, dst, n);
            return;
        case 8:
            widen<8>(src, dst, n);
            return;
        default:
            for (int x = 0; x < n; ++x, dst += scale)
                for (int k = 0; k < scale; ++k) dst[k] = src[x];
    }
}

// One canvas row widened `scale` times, in chunks that stay in L1: the
// texels first (vector code, as above), then each repeated in place.
template <bool DARK, bool SWAP, bool DOWN>
void wide_row(const uint32_t* __restrict src, uint32_t* __restrict dst, int n, int scale) {
    constexpr int CHUNK = 64;
    uint32_t texels[CHUNK];
    for (int x = 0; x < n; x += CHUNK) {
        const int m = n - x < CHUNK ? n - x : CHUNK;
        for (int k = 0; k < m; ++k) texels[k] = texel<DARK, SWAP, DOWN>(src[x + k]);
        widen_any(texels, dst + static_cast<ptrdiff_t>(x) * scale, m, scale);
    }
}

template <bool SWAP, bool DOWN>
void wide_rows(const omx_canvas* c, int scale, bool scanlines, char* dst, int pitch) {
    const size_t row_bytes = static_cast<size_t>(c->w) * scale * sizeof(uint32_t);
    for (int y = 0; y < c->h; ++y, dst += static_cast<ptrdiff_t>(pitch) * scale) {
        const uint32_t* src = c->pixels + static_cast<ptrdiff_t>(y) * c->w;
        char* plain = dst;
        if (scanlines) {
            wide_row<true, SWAP, DOWN>(src, reinterpret_cast<uint32_t*>(dst), c->w, scale);
            if (scale < 2) continue;
            plain = dst + pitch;
        }
        wide_row<false, SWAP, DOWN>(src, reinterpret_cast<uint32_t*>(plain), c->w, scale);
        for (char* r = plain + pitch; r < dst + static_cast<ptrdiff_t>(pitch) * scale; r += pitch)
            std::memcpy(r, plain, row_bytes);
    }
}

}  // namespace

void omx_window_rows(const omx_canvas* c, int scale, omx_rows_look look, void* out, int pitch) {
    char* dst = static_cast<char*>(out);
    const bool on = look.scanlines;
    if (look.swap_rb)
        look.round_down ? wide_rows<true, true>(c, scale, on, dst, pitch)
                        : wide_rows<true, false>(c, scale, on, dst, pitch);
    else
        look.round_down ? wide_rows<false, true>(c, scale, on, dst, pitch)
                        : wide_rows<false, false>(c, scale, on, dst, pitch);
}

uint32_t omx_scanline_pixel_down(uint32_t p) {
    return darkened<true>(p);
}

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

omx_placement omx_place(int w, int h) {
    const int k = w / OMX_CANVAS_W < h / OMX_CANVAS_H ? w / OMX_CANVAS_W : h / OMX_CANVAS_H;
    const int scale = k > 0 ? k : 1;
    // A window smaller than the picture gives negative offsets: it is
    // cropped evenly.
    return {(w - OMX_CANVAS_W * scale) / 2, (h - OMX_CANVAS_H * scale) / 2, scale, k > 1};
}
