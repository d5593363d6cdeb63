// The 5x7 font and the text operations: glyph pictures, the width rule the
// launcher's layout check relies on, centring, scaled blocks, clipping at the
// edges and scales far beyond the canvas.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "gfx/canvas.h"
#include "tests/gfx_fixture.h"

namespace {

constexpr uint32_t BLACK = 0xFF000000u;
constexpr uint32_t INK = 0xFFFFFFFFu;

// '#' for ink, '.' for anything else.
struct text_canvas : canvas_fixture {
    explicit text_canvas(int w = 320, int h = 240) : canvas_fixture(BLACK, w, h) {}
    std::vector<std::string> picture(int x, int y, int w, int h) const {
        return canvas_fixture::picture(x, y, w, h, [](uint32_t p) { return p == INK ? '#' : '.'; });
    }
};

// A few glyphs drawn back as pictures pin the table's bit order: bit 4 is the
// leftmost column, byte 0 the top row.
TEST(GfxFont, GlyphsDrawTheirPictures) {
    struct glyph {
        const char* text;
        std::vector<std::string> rows;
    } const cases[] = {
        {"A", {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
        {"0", {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
        {"!", {"..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#.."}},
        {"\\", {"#....", ".#...", ".#...", "..#..", "...#.", "...#.", "....#"}},
        {"_", {".....", ".....", ".....", ".....", ".....", ".....", "#####"}},
    };
    for (const glyph& g : cases) {
        text_canvas f;
        omx_text(&f.c, 3, 4, g.text, INK, 1);
        EXPECT_EQ(f.picture(3, 4, 5, 7), g.rows) << g.text;
        // The ink stays inside the 5x7 glyph box.
        int inked = 0;
        for (const std::string& row : g.rows)
            for (char ch : row) inked += ch == '#';
        EXPECT_EQ(f.count(INK), inked) << g.text;
    }
}

TEST(GfxText, WidthRule) {
    struct width_case {
        const char* text;
        int scale, want;
    } const cases[] = {
        {"OPTIONS", 1, 41},        // six pixels a character, less the last gap
        {"OPTIONS", 2, 82},        // all of it scaled
        {"", 1, 0},                // an empty text measures nothing
        {"", 7, 0},                // at any scale
        {"Ab", 1, 11},             // characters without a glyph still take their cell
        {"A\n", 1, 11},            // a newline too
        {"AB", INT_MAX, INT_MAX},  // saturates rather than overflowing
    };
    for (const width_case& w : cases)
        EXPECT_EQ(omx_text_w(w.text, w.scale), w.want) << '"' << w.text << "\" x" << w.scale;
}

// The width is what the drawing covers: texts whose first glyph is inked in
// its left column and whose last in its right one span exactly that many
// columns, at every scale a layout uses.
TEST(GfxText, WidthIsTheInkedExtent) {
    for (const char* text : {"OPTIONS", "M", "W 0 M"})
        for (int scale : {1, 2, 3}) {
            text_canvas f;
            omx_text(&f.c, 7, 9, text, INK, scale);
            int left = 320, right = -1;
            for (int y = 0; y < 240; ++y)
                for (int x = 0; x < 320; ++x)
                    if (f.at(x, y) == INK) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
            EXPECT_EQ(left, 7) << text << " x" << scale;
            EXPECT_EQ(right - left + 1, omx_text_w(text, scale)) << text << " x" << scale;
        }
}

// Centring is checked against drawing at the expected left edge.
TEST(GfxText, CentredTextStartsWhereTheRuleSays) {
    struct centre_case {
        const char* text;
        int cx, scale, left;
    } const cases[] = {
        {"OPTIONS", 160, 1, 140},  // 41 wide: the middle pixel on column 160
        {"OPTIONS", 160, 2, 119},  // 82 wide: one pixel more left of the centre
        {"AB", 10, 1, 5},
        {"AB", 0, -1, 5},  // the width -11 halves toward zero, to -5, not to -6
    };
    for (const centre_case& k : cases) {
        text_canvas centred, placed;
        omx_text_center(&centred.c, k.cx, 50, k.text, INK, k.scale);
        omx_text(&placed.c, k.left, 50, k.text, INK, k.scale);
        EXPECT_EQ(centred.buf, placed.buf) << k.text << " at " << k.cx;
        EXPECT_GT(placed.count(INK), 0);
    }
}

TEST(GfxText, BytesWithoutAGlyphAreBlankCells) {
    text_canvas mixed, plain;
    omx_text(&mixed.c, 10, 10,
             "Ab\x01\xff"
             "A",
             INK, 1);
    omx_text(&plain.c, 10, 10, "A", INK, 1);
    omx_text(&plain.c, 34, 10, "A", INK, 1);  // the fifth cell
    EXPECT_EQ(mixed.buf, plain.buf);
}

TEST(GfxText, ScaleTwoDrawsTwoByTwoBlocks) {
    text_canvas f;
    omx_text(&f.c, 10, 20, "A", INK, 2);
    const std::vector<std::string> want = {
        "..######..", "..######..", "##......##", "##......##", "##......##",
        "##......##", "##########", "##########", "##......##", "##......##",
        "##......##", "##......##", "##......##", "##......##",
    };
    EXPECT_EQ(f.picture(10, 20, 10, 14), want);
    EXPECT_EQ(f.count(INK), 2 * 2 * 18);  // nothing outside columns 10..19, rows 20..33
}

TEST(GfxText, ScaleZeroOrLessDrawsLikeScaleOne) {
    text_canvas one;
    omx_text(&one.c, 30, 40, "OK 42", INK, 1);
    for (int scale : {0, -1, INT_MIN}) {
        text_canvas f;
        omx_text(&f.c, 30, 40, "OK 42", INK, scale);
        EXPECT_EQ(f.buf, one.buf) << scale;
    }
}

TEST(GfxText, TranslucentInkBlendsEachPixelOnce) {
    text_canvas f;
    omx_text(&f.c, 0, 0, "W#", 0x80FFFFFFu, 3);
    EXPECT_GT(f.count(0xFF808080u), 0);
    EXPECT_EQ(f.count(0xFF808080u) + f.count(BLACK), 320 * 240);
}

// Drawing into a larger canvas, shifted, and cropping it gives what the
// clipped drawing must show: clipping is per pixel and nothing wraps.
TEST(GfxText, ClipsPixelByPixelAtEveryEdge) {
    const int pad = 40;
    struct place {
        int x, y, scale;
    } const cases[] = {{316, 236, 1}, {-4, -3, 1}, {313, 230, 2}, {-7, -9, 3}, {300, -5, 1}};
    for (const place& p : cases) {
        text_canvas clipped, big(320 + 2 * pad, 240 + 2 * pad);
        omx_text(&clipped.c, p.x, p.y, "M8Q", INK, p.scale);
        omx_text(&big.c, p.x + pad, p.y + pad, "M8Q", INK, p.scale);
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                ASSERT_EQ(clipped.at(x, y), big.at(x + pad, y + pad))
                    << "text at " << p.x << "," << p.y << " pixel " << x << "," << y;
    }
}

// Scales far beyond the canvas must return at once and leave the right
// pixels: a 'T' at a huge scale has its top bar over the whole canvas.
TEST(GfxText, HugeScalesAndCoordinatesNeitherOverflowNorHang) {
    text_canvas f;
    omx_text(&f.c, 0, 0, "T", INK, INT_MAX);
    EXPECT_EQ(f.count(INK), 320 * 240);

    text_canvas g;
    omx_text(&g.c, INT_MAX, INT_MAX, "WWWWWWWW", INK, INT_MAX);
    omx_text(&g.c, INT_MIN, INT_MIN, "WWWWWWWW", INK, INT_MAX);
    omx_text(&g.c, INT_MAX - 3, 0, "WWWWWWWW", INK, 1);
    omx_text(&g.c, INT_MIN, 0, "WWWWWWWW", INK, 1);
    omx_text_center(&g.c, INT_MAX, 0, "WWWWWWWW", INK, 1);
    EXPECT_EQ(g.count(BLACK), 320 * 240);

    // Centred at a huge scale, "!" has its left edge far beyond the int
    // range; its one inked column, the middle one, still covers the centre.
    text_canvas h;
    omx_text_center(&h.c, 160, 0, "!", INK, INT_MAX);
    EXPECT_EQ(h.count(INK), 320 * 240);
}

}  // namespace
