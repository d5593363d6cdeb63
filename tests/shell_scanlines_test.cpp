// The scanlines' picture written on the CPU: every colour byte darkened as
// the window's GL blend of black at alpha 90 darkens it, in both byte
// orders, and the rows of the picture in their places at each scale.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "shell/app.h"

namespace {

uint32_t swapped_rb(uint32_t p) {
    return (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | (p & 0xFFu) << 16;
}

uint32_t texel_at(const std::vector<unsigned char>& out, size_t offset) {
    uint32_t t;
    std::memcpy(&t, out.data() + offset, sizeof t);
    return t;
}

// Every colour at once, through the pixel and through the row writer (whose
// loops are vector code): the lanes of the fast form must not spill into one
// another whatever their neighbours hold.
TEST(Scanlines, EveryColourByteRoundsAsTheBlendAndAlphaIsKept) {
    uint32_t plain[256];
    for (int c = 0; c < 256; ++c)
        plain[c] = static_cast<uint32_t>(std::lround(c * (255.0 - SCANLINE_ALPHA) / 255.0));
    constexpr int W = 4096, H = 16;  // one slice of the colours at a time
    std::vector<uint32_t> pixels(W * H);
    std::vector<unsigned char> out(pixels.size() * 4), out_swapped(pixels.size() * 4);
    const omx_canvas canvas = {W, H, pixels.data()};
    int wrong = 0;
    for (uint32_t first = 0; first < 1u << 24; first += W * H) {
        for (uint32_t i = 0; i < W * H; ++i) {
            const uint32_t rgb = first + i;
            const uint32_t a = ((rgb >> 16) + 3 * (rgb >> 8) + 7 * rgb) & 0xFF;
            pixels[i] = a << 24 | rgb;
        }
        omx_scanline_rows(&canvas, 1, false, out.data(), W * 4);
        omx_scanline_rows(&canvas, 1, true, out_swapped.data(), W * 4);
        for (uint32_t i = 0; i < W * H; ++i) {
            const uint32_t p = pixels[i];
            const uint32_t want = (p & 0xFF000000u) | plain[(p >> 16) & 0xFF] << 16 |
                                  plain[(p >> 8) & 0xFF] << 8 | plain[p & 0xFF];
            const uint32_t got[] = {omx_scanline_pixel(p), texel_at(out, 4 * i),
                                    swapped_rb(texel_at(out_swapped, 4 * i))};
            for (uint32_t g : got)
                if (g != want && ++wrong <= 5)
                    ADD_FAILURE() << std::hex << p << " gives " << g << ", not " << want;
        }
    }
    EXPECT_EQ(wrong, 0);
}

// A row of a vector block and a tail, rows with padding after them, each
// scale and byte order: every texel in its place, the padding and whatever
// follows the picture untouched.
TEST(Scanlines, EachOutputRowHoldsItsCanvasRowDarkenedOnTheFirstOfEach) {
    constexpr int W = 21, H = 3, PAD = 12;
    constexpr unsigned char UNTOUCHED = 0xAB;
    uint32_t pixels[W * H];
    for (int i = 0; i < W * H; ++i) pixels[i] = 0xFF000000u | (0x10203u * (i + 1) * 11);
    const omx_canvas canvas = {W, H, pixels};
    const int pitch = W * 4 + PAD;
    for (bool swap : {false, true}) {
        for (int scale : {1, 2, 3, 4}) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << (swap ? ", swapped" : ""));
            std::vector<unsigned char> out(static_cast<size_t>(pitch) * (H * scale + 1), UNTOUCHED);
            omx_scanline_rows(&canvas, scale, swap, out.data(), pitch);
            for (int y = 0; y < H * scale; ++y) {
                const size_t row = static_cast<size_t>(y) * pitch;
                for (int x = 0; x < W; ++x) {
                    const uint32_t src = pixels[(y / scale) * W + x];
                    uint32_t want = y % scale == 0 ? omx_scanline_pixel(src) : src;
                    if (swap) want = swapped_rb(want);
                    EXPECT_EQ(texel_at(out, row + 4 * x), want) << "row " << y << ", x " << x;
                }
                for (int i = W * 4; i < pitch; ++i) EXPECT_EQ(out[row + i], UNTOUCHED) << y;
            }
            for (size_t i = static_cast<size_t>(pitch) * H * scale; i < out.size(); ++i)
                EXPECT_EQ(out[i], UNTOUCHED) << "past the picture";
        }
    }
}

}  // namespace
