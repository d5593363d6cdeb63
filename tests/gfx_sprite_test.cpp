// Text-described sprites: palette lookup, transparency, mirroring, scaled
// blocks that clip at the edges, translucency and far-off arguments.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "gfx/canvas.h"
#include "tests/gfx_fixture.h"

namespace {

constexpr uint32_t BLACK = 0xFF000000u;
constexpr uint32_t RED = 0xFFFF0000u;
constexpr uint32_t GREEN = 0xFF00FF00u;

constexpr omx_palette_entry PALETTE[] = {{'R', RED}, {'G', GREEN}};

// 'R' red, 'G' green, '.' black, '?' anything else.
struct sprite_canvas : canvas_fixture {
    std::vector<std::string> picture(int x, int y, int w, int h) const {
        return canvas_fixture::picture(x, y, w, h, [](uint32_t p) {
            return p == RED ? 'R' : p == GREEN ? 'G' : p == BLACK ? '.' : '?';
        });
    }
};

TEST(GfxSprite, FlipMirrorsTheCellsAndSkipsTransparentOnes) {
    const char* rows[] = {"R.G"};
    sprite_canvas plain, flipped;
    omx_sprite(&plain.c, rows, 3, 1, 10, 5, PALETTE, 2, 1, false);
    omx_sprite(&flipped.c, rows, 3, 1, 10, 5, PALETTE, 2, 1, true);
    EXPECT_EQ(plain.picture(10, 5, 3, 1), std::vector<std::string>{"R.G"});
    EXPECT_EQ(flipped.picture(10, 5, 3, 1), std::vector<std::string>{"G.R"});
    EXPECT_EQ(flipped.count(BLACK), 320 * 240 - 2);
}

TEST(GfxSprite, PaletteLookupAndTransparentCharacters) {
    // Space and '.' are transparent even with a palette entry; '?' has none;
    // the first of two 'R' entries wins; a short row ends where its text does.
    const omx_palette_entry palette[] = {{'R', RED}, {'.', GREEN}, {' ', GREEN}, {'R', GREEN}};
    const char* rows[] = {"R .?R", "R"};
    sprite_canvas f;
    omx_sprite(&f.c, rows, 5, 2, 0, 0, palette, 4, 1, false);
    EXPECT_EQ(f.picture(0, 0, 6, 2), (std::vector<std::string>{"R...R.", "R....."}));
    EXPECT_EQ(f.count(RED), 3);
    EXPECT_EQ(f.count(GREEN), 0);

    sprite_canvas none;  // an empty palette draws nothing
    omx_sprite(&none.c, rows, 5, 2, 0, 0, palette, 0, 1, false);
    EXPECT_EQ(none.count(BLACK), 320 * 240);
}

TEST(GfxSprite, ScaledBlocksClipAtTheLeftEdge) {
    const char* rows[] = {"RG", "GR"};
    sprite_canvas f;
    omx_sprite(&f.c, rows, 2, 2, -3, 0, PALETTE, 2, 3, false);
    EXPECT_EQ(f.picture(0, 0, 4, 6),
              (std::vector<std::string>{"GGG.", "GGG.", "GGG.", "RRR.", "RRR.", "RRR."}));
    EXPECT_EQ(f.count(RED) + f.count(GREEN), 18);

    sprite_canvas g;  // flipped and scaled: the blocks swap sides as whole blocks
    omx_sprite(&g.c, rows, 2, 2, 4, 4, PALETTE, 2, 2, true);
    EXPECT_EQ(g.picture(4, 4, 4, 4), (std::vector<std::string>{"GGRR", "GGRR", "RRGG", "RRGG"}));
}

TEST(GfxSprite, ScaleZeroOrLessDrawsLikeScaleOne) {
    const char* rows[] = {"RG.", ".GR"};
    sprite_canvas one;
    omx_sprite(&one.c, rows, 3, 2, 7, 8, PALETTE, 2, 1, true);
    for (int scale : {0, -4, INT_MIN}) {
        sprite_canvas f;
        omx_sprite(&f.c, rows, 3, 2, 7, 8, PALETTE, 2, scale, true);
        EXPECT_EQ(f.buf, one.buf) << scale;
    }
}

TEST(GfxSprite, TranslucentColoursBlendOnceAndAlphaZeroSkips) {
    const omx_palette_entry palette[] = {{'W', 0x80FFFFFFu}, {'N', 0x00FFFFFFu}};
    const char* rows[] = {"WN"};
    for (int scale : {1, 4}) {
        sprite_canvas f;
        omx_sprite(&f.c, rows, 2, 1, 0, 0, palette, 2, scale, false);
        EXPECT_EQ(f.count(0xFF808080u), scale * scale) << scale;
        EXPECT_EQ(f.count(BLACK), 320 * 240 - scale * scale) << scale;
    }
}

TEST(GfxSprite, EmptySizesAndHugeArgumentsAreSafe) {
    const char* rows[] = {"RG", "GR"};
    sprite_canvas f;
    omx_sprite(&f.c, rows, 0, 2, 0, 0, PALETTE, 2, 1, false);
    omx_sprite(&f.c, rows, 2, -1, 0, 0, PALETTE, 2, 1, false);
    omx_sprite(&f.c, rows, 2, 2, INT_MAX, INT_MAX, PALETTE, 2, INT_MAX, true);
    omx_sprite(&f.c, rows, 2, 2, INT_MIN, INT_MIN, PALETTE, 2, 1 << 20, false);
    omx_sprite(&f.c, rows, 2, 2, INT_MAX, 0, PALETTE, 2, 1, false);
    EXPECT_EQ(f.count(BLACK), 320 * 240);

    // At a huge scale the first cell alone covers the canvas, and returns at once.
    omx_sprite(&f.c, rows, 2, 2, 0, 0, PALETTE, 2, INT_MAX, false);
    EXPECT_EQ(f.count(RED), 320 * 240);
}

}  // namespace
