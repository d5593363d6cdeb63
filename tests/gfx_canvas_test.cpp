// The pixel rule and the canvas primitives: blending, clipping, the order of
// writes where it shows (translucent frames), the gradient's rounding and
// arguments far outside the canvas.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "gfx/canvas.h"
#include "gfx/look.h"
#include "tests/gfx_fixture.h"

namespace {

constexpr uint32_t BLACK = 0xFF000000u;
constexpr uint32_t HALF_WHITE = 0x80FFFFFFu;

TEST(GfxBlend, MatchesTheWorkedExamples) {
    struct example {
        uint32_t under, colour, want;
    } const cases[] = {
        {0xFF000000u, 0x80FFFFFFu, 0xFF808080u},
        {0xFF808080u, 0x80FFFFFFu,
         0xFFC0C0C0u},  // the second coat: (255*128 + 128*127 + 127) / 255
        {0xFF0000FFu, 0x40FF0000u, 0xFF4000BFu},
        {0x00000000u, 0x80FFFFFFu, 0xFF808080u},  // the stored alpha plays no part
        {0x12345678u, 0x01000000u, 0xFF345678u},  // alpha 1 rounds back to the old channels
        {0xFF102030u, 0xFE000000u, 0xFF000000u},  // alpha 254 leaves no trace of them
    };
    // Single pixels and spans take different paths to the same rule.
    for (const example& e : cases) {
        canvas_fixture f(e.under);
        omx_px(&f.c, 7, 9, e.colour);
        EXPECT_EQ(f.at(7, 9), e.want) << std::hex << e.colour << " over " << e.under;
        EXPECT_EQ(f.at(8, 9), e.under);
        omx_rect(&f.c, 20, 30, 3, 2, e.colour);
        omx_vline(&f.c, 40, 30, 2, e.colour);
        EXPECT_EQ(f.count(e.want), 1 + 6 + 2) << std::hex << e.colour << " over " << e.under;
    }
}

// Spans blend several channels at once; every alpha and every stored value
// of each channel must still come out as the rule says.
TEST(GfxBlend, SpansFollowTheRuleForEveryAlpha) {
    canvas_fixture f(0, 256, 1);
    for (uint32_t a = 1; a < 255; ++a) {
        const uint32_t colour = a << 24 | (a * 7 & 0xFF) << 16 | (255 - a) << 8 | (a * 61 & 0xFF);
        std::vector<uint32_t> under(256);
        for (uint32_t d = 0; d < 256; ++d)
            under[d] = f.buf[d] = d << 24 | d << 16 | (d * 13 & 0xFF) << 8 | (255 - d);
        omx_rect(&f.c, 0, 0, 256, 1, colour);
        for (int d = 0; d < 256; ++d)
            ASSERT_EQ(f.buf[d], blend_rule(under[d], colour)) << "alpha " << a << " under " << d;
    }
}

TEST(GfxBlend, OpaqueStoresAndAlphaZeroSkips) {
    canvas_fixture f(0x00123456u);
    omx_px(&f.c, 0, 0, 0xFFABCDEFu);
    omx_px(&f.c, 1, 0, 0x00FFFFFFu);
    EXPECT_EQ(f.at(0, 0), 0xFFABCDEFu);
    EXPECT_EQ(f.at(1, 0), 0x00123456u);
}

TEST(GfxClip, PixelsJustOutsideTheCanvasChangeNothing) {
    canvas_fixture f;
    const int outside[][2] = {{-1, 0},           {0, -1}, {320, 0}, {0, 240}, {INT_MIN, INT_MIN},
                              {INT_MAX, INT_MAX}};
    for (const auto& p : outside) omx_px(&f.c, p[0], p[1], 0xFFFFFFFFu);
    EXPECT_EQ(f.count(BLACK), 320 * 240);
}

TEST(GfxClip, RectStartingOffCanvasFillsOnlyItsVisiblePart) {
    canvas_fixture f;
    omx_rect(&f.c, -5, -5, 10, 10, 0xFFFFFFFFu);
    EXPECT_EQ(f.count(0xFFFFFFFFu), 25);
    EXPECT_EQ(f.at(4, 4), 0xFFFFFFFFu);
    EXPECT_EQ(f.at(5, 4), BLACK);
    EXPECT_EQ(f.at(4, 5), BLACK);

    omx_rect(&f.c, 315, 237, 10, 10, 0xFF00FF00u);
    EXPECT_EQ(f.count(0xFF00FF00u), 5 * 3);
}

TEST(GfxClip, EmptySizesAndAlphaZeroDrawNothing) {
    canvas_fixture f;
    omx_hline(&f.c, 10, 10, 0, 0xFFFFFFFFu);
    omx_hline(&f.c, 10, 10, -3, 0xFFFFFFFFu);
    omx_hline(&f.c, 10, 10, 50, 0x00FFFFFFu);
    omx_vline(&f.c, 10, 10, 0, 0xFFFFFFFFu);
    omx_vline(&f.c, 10, 10, 50, 0x00FFFFFFu);
    omx_rect(&f.c, 10, 10, 0, 5, 0xFFFFFFFFu);
    omx_rect(&f.c, 10, 10, 5, -1, 0xFFFFFFFFu);
    omx_rect(&f.c, 10, 10, 5, 5, 0x00FFFFFFu);
    omx_frame(&f.c, 10, 10, 5, 5, 0x00FFFFFFu);
    EXPECT_EQ(f.count(BLACK), 320 * 240);
}

TEST(GfxLines, CoverExactlyTheirPixels) {
    canvas_fixture f;
    omx_hline(&f.c, 318, 3, 5, 0xFFFFFFFFu);  // two visible pixels, nothing wraps to row 4
    omx_vline(&f.c, 7, -2, 4, 0xFF00FF00u);   // rows 0 and 1
    EXPECT_EQ(f.at(318, 3), 0xFFFFFFFFu);
    EXPECT_EQ(f.at(319, 3), 0xFFFFFFFFu);
    EXPECT_EQ(f.at(0, 4), BLACK);
    EXPECT_EQ(f.count(0xFFFFFFFFu), 2);
    EXPECT_EQ(f.at(7, 0), 0xFF00FF00u);
    EXPECT_EQ(f.at(7, 1), 0xFF00FF00u);
    EXPECT_EQ(f.count(0xFF00FF00u), 2);
}

// Rows first, then columns: each corner is written twice.
TEST(GfxFrame, TranslucentCornersAreBlendedTwice) {
    canvas_fixture f;
    omx_frame(&f.c, 10, 20, 5, 4, HALF_WHITE);
    const uint32_t corner = 0xFFC0C0C0u, edge = 0xFF808080u;
    EXPECT_EQ(f.at(10, 20), corner);
    EXPECT_EQ(f.at(14, 20), corner);
    EXPECT_EQ(f.at(10, 23), corner);
    EXPECT_EQ(f.at(14, 23), corner);
    EXPECT_EQ(f.at(12, 20), edge);
    EXPECT_EQ(f.at(12, 23), edge);
    EXPECT_EQ(f.at(10, 21), edge);
    EXPECT_EQ(f.at(14, 22), edge);
    EXPECT_EQ(f.at(12, 21), BLACK);  // inside stays untouched
    EXPECT_EQ(f.count(corner), 4);
    EXPECT_EQ(f.count(edge), 3 * 2 + 2 * 2);
}

TEST(GfxFrame, DegenerateSizesFollowThePairRule) {
    {  // height 1: the single row is written twice, the columns once more at its ends
        canvas_fixture f;
        omx_frame(&f.c, 10, 10, 4, 1, 0x40FFFFFFu);
        canvas_fixture twice;
        omx_hline(&twice.c, 10, 10, 4, 0x40FFFFFFu);
        omx_hline(&twice.c, 10, 10, 4, 0x40FFFFFFu);
        omx_px(&twice.c, 10, 10, 0x40FFFFFFu);
        omx_px(&twice.c, 13, 10, 0x40FFFFFFu);
        EXPECT_EQ(f.buf, twice.buf);
    }
    {  // height 0: the top row at y and the bottom row at y - 1, no columns
        canvas_fixture f;
        omx_frame(&f.c, 10, 10, 4, 0, 0xFFFFFFFFu);
        EXPECT_EQ(f.count(0xFFFFFFFFu), 8);
        EXPECT_EQ(f.at(10, 10), 0xFFFFFFFFu);
        EXPECT_EQ(f.at(13, 9), 0xFFFFFFFFu);
    }
    {  // width -2: the columns at x and x - 3, no rows
        canvas_fixture f;
        omx_frame(&f.c, 10, 10, -2, 3, 0xFFFFFFFFu);
        EXPECT_EQ(f.count(0xFFFFFFFFu), 6);
        EXPECT_EQ(f.at(10, 12), 0xFFFFFFFFu);
        EXPECT_EQ(f.at(7, 10), 0xFFFFFFFFu);
    }
}

TEST(GfxGradient, RowsRoundTowardTheTopColour) {
    canvas_fixture f;
    omx_gradient(&f.c, 0x00000000u, 0x00FFFFFFu);  // alphas are ignored
    EXPECT_EQ(f.at(0, 0), 0xFF000000u);
    EXPECT_EQ(f.at(319, 1), 0xFF010101u);
    EXPECT_EQ(f.at(5, 120), 0xFF808080u);
    EXPECT_EQ(f.at(319, 239), 0xFFFFFFFFu);

    // Falling channels truncate toward zero, not downward: red 200 stays 200
    // on row 1 (t = 1), and row 238 (t = 253) keeps red 2 and green 1.
    omx_gradient(&f.c, 0x12C80A00u, 0x34000000u);
    EXPECT_EQ(f.at(0, 0), 0xFFC80A00u);
    EXPECT_EQ(f.at(0, 1), 0xFFC80A00u);
    EXPECT_EQ(f.at(0, 238), 0xFF020100u);
    EXPECT_EQ(f.at(0, 239), 0xFF000000u);
}

TEST(GfxGradient, ASingleRowGetsTheTopColourAndEveryColumnIsPainted) {
    canvas_fixture f(0x00000000u, 7, 1);
    omx_gradient(&f.c, 0x00112233u, 0xFFFFFFFFu);
    EXPECT_EQ(f.count(0xFF112233u), 7);
}

TEST(GfxClear, StoresTheColourAlphaIncluded) {
    canvas_fixture f;
    omx_clear(&f.c, 0x00FF0000u);
    EXPECT_EQ(f.count(0x00FF0000u), 320 * 240);
}

// Far-off and huge arguments must neither overflow nor run long; what is
// visible must still be right.
TEST(GfxExtremes, HugeCoordinatesAndSizesClipCleanly) {
    canvas_fixture f;
    omx_rect(&f.c, INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0xFFFFFFFFu);  // ends at (-2, -2)
    omx_rect(&f.c, INT_MAX, INT_MAX, INT_MAX, INT_MAX, 0xFFFFFFFFu);
    omx_hline(&f.c, INT_MAX, 0, INT_MAX, 0xFFFFFFFFu);
    omx_vline(&f.c, 0, INT_MAX, INT_MAX, 0xFFFFFFFFu);
    omx_frame(&f.c, INT_MAX, INT_MAX, INT_MAX, INT_MAX, 0xFFFFFFFFu);
    omx_frame(&f.c, INT_MIN, INT_MIN, INT_MIN, INT_MIN, 0xFFFFFFFFu);
    EXPECT_EQ(f.count(BLACK), 320 * 240);

    omx_rect(&f.c, -10, 100, INT_MAX, 1, 0xFFFFFFFFu);
    EXPECT_EQ(f.count(0xFFFFFFFFu), 320);

    canvas_fixture g;
    omx_frame(&g.c, 0, 0, INT_MAX, INT_MAX, 0xFFFFFFFFu);  // only the top row and left column show
    EXPECT_EQ(g.count(0xFFFFFFFFu), 320 + 240 - 1);
    canvas_fixture h;
    omx_frame(&h.c, 5, 5, INT_MIN, 3, 0xFFFFFFFFu);  // only the left column shows
    EXPECT_EQ(h.count(0xFFFFFFFFu), 3);
    EXPECT_EQ(h.at(5, 7), 0xFFFFFFFFu);
}

}  // namespace

// The bevel shades keep alpha opaque and work per channel, without carries
// between channels; a box is its fill under its outline.
TEST(Look, BevelShadesAndBox) {
    EXPECT_EQ(omx_lighter(0xff000000u), 0xff555555u);
    EXPECT_EQ(omx_lighter(0x00ffffffu), 0xffffffffu);
    EXPECT_EQ(omx_lighter(0xffe23e32u), 0xffeb7e76u);
    EXPECT_EQ(omx_darker(0x80ffffffu), 0xff7f7f7fu);
    EXPECT_EQ(omx_darker(0xffe23e32u), 0xff711f19u);

    canvas_fixture f(0xff000000u, 8, 6);
    omx_box(&f.c, 1, 1, 5, 4, 0xff00ff00u, 0xffff0000u);
    EXPECT_EQ(f.count(0xffff0000u), 14);  // the outline of 5 x 4
    EXPECT_EQ(f.count(0xff00ff00u), 6);   // the 3 x 2 inside
    EXPECT_EQ(f.at(0, 0), 0xff000000u);
}
