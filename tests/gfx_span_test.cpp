// The fast forms against the simple ones they replaced: the run kernels
// (fill, blend, darkening) against the per-pixel rule, exhaustively over
// every channel value and alpha and over millions of random runs of every
// length and alignment; sprites against their blocks a pixel at a time;
// clipped text against the same text drawn whole and cropped; columns,
// frames, rulings and bevelled cells against their lines a pixel at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "gfx/canvas.h"
#include "gfx/look.h"
#include "gfx/pixel.h"
#include "tests/gfx_fixture.h"

namespace {

uint32_t darken_rule(uint32_t p) {
    const uint32_t r = ((p >> 16) & 0xFF) / 3, g = ((p >> 8) & 0xFF) / 3, b = (p & 0xFF) / 3;
    return 0xFF000000u | r << 16 | g << 8 | b;
}

struct rng {
    uint32_t s;
    uint32_t next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
};

// Every alpha, every source byte and every stored byte of every channel; the
// three channels carry different values, so a lane mixed up with another
// shows.
TEST(GfxSpan, BlendFollowsTheRuleForEveryChannelValueAndAlpha) {
    std::vector<uint32_t> row(256), under(256);
    for (uint32_t a = 0; a < 256; ++a) {
        for (uint32_t s = 0; s < 256; ++s) {
            const uint32_t colour = a << 24 | s << 16 | (s ^ 0x5A) << 8 | (255 - s);
            for (uint32_t d = 0; d < 256; ++d)
                row[d] = under[d] = (d * 37 & 0xFF) << 24 | (255 - d) << 16 | d << 8 | (d ^ 0xC3);
            omx_blend_span(row.data(), 256, colour);
            for (uint32_t d = 0; d < 256; ++d)
                ASSERT_EQ(row[d], blend_rule(under[d], colour))
                    << std::hex << colour << " over " << under[d];
            // Runs too short for the wide form, over the same pixels.
            for (uint32_t d = 0; d < 256; d += 15)
                omx_blend_span(under.data() + d, std::min<int64_t>(15, 256 - d), colour);
            ASSERT_EQ(under, row) << "short runs of " << std::hex << colour;
        }
    }
}

TEST(GfxSpan, DarkeningFollowsTheRuleForEveryColour) {
    std::vector<uint32_t> px(1u << 24);
    for (uint32_t i = 0; i < px.size(); ++i) px[i] = ((i * 2654435761u) & 0xFF000000u) | i;
    omx_darken_span(px.data(), static_cast<int64_t>(px.size()));
    for (uint32_t i = 0; i < px.size(); ++i) ASSERT_EQ(px[i], darken_rule(i)) << std::hex << i;
}

// Random runs of every length up to several vectors, at every alignment,
// between guard pixels that must stay as they were.
TEST(GfxSpan, RandomRunsMatchThePerPixelRulesAndStayInside) {
    constexpr int MAX = 67, GUARD = 8;
    std::vector<uint32_t> got(MAX + 2 * GUARD + 8), want(got.size());
    rng r{12345};
    for (int it = 0; it < 300000; ++it) {
        const int offset = GUARD + r.below(8), n = r.below(MAX + 1), kind = it % 3;
        for (size_t i = 0; i < got.size(); ++i) got[i] = want[i] = r.next();
        const uint32_t colour = r.next();
        uint32_t* g = got.data() + offset;
        uint32_t* w = want.data() + offset;
        if (kind == 0) {
            omx_fill_span(g, n, colour);
            for (int i = 0; i < n; ++i) w[i] = colour;
        } else if (kind == 1) {
            omx_blend_span(g, n, colour);
            for (int i = 0; i < n; ++i) w[i] = blend_rule(w[i], colour);
        } else {
            omx_darken_span(g, n);
            for (int i = 0; i < n; ++i) w[i] = darken_rule(w[i]);
        }
        ASSERT_EQ(got, want) << "kind " << kind << " length " << n << " offset " << offset;
    }
}

// The sprite rule a pixel at a time: one block of pixels per character, each
// pixel through the pixel rule.
void sprite_reference(omx_canvas* c, const char* const* rows, int width, int height, int x, int y,
                      const omx_palette_entry* palette, int palette_count, int scale, bool flip) {
    if (width <= 0 || height <= 0) return;
    const int s = scale > 0 ? scale : 1;
    for (int r = 0; r < height; ++r) {
        for (int col_in = 0; col_in < width; ++col_in) {
            const char ch = rows[r][col_in];
            if (ch == '\0') break;
            if (ch == ' ' || ch == '.') continue;
            const omx_palette_entry* entry = nullptr;
            for (int i = 0; i < palette_count && !entry; ++i)
                if (palette[i].key == ch) entry = &palette[i];
            if (!entry) continue;
            const int col = flip ? width - 1 - col_in : col_in;
            for (int py = 0; py < s; ++py)
                for (int px = 0; px < s; ++px)
                    omx_px(c, x + col * s + px, y + r * s + py, entry->colour);
        }
    }
}

// Random sprites (runs of a key, unknown keys, transparent cells, short
// rows), random palettes with translucent and invisible colours, at random
// places, scales and mirrorings, many of them clipped.
TEST(GfxSpan, SpritesDrawWhatOneBlockPerCharacterDrew) {
    static const char KEYS[] = "AABBC.. xQ";
    rng r{777};
    for (int it = 0; it < 4000; ++it) {
        const int w = 1 + r.below(12), h = 1 + r.below(6);
        std::vector<std::string> text(h);
        for (std::string& row : text) {
            const int len = r.below(4) == 0 ? r.below(w + 1) : w;
            for (int i = 0; i < len; ++i) row += KEYS[r.below(static_cast<int>(sizeof KEYS) - 1)];
        }
        std::vector<const char*> rows;
        for (const std::string& row : text) rows.push_back(row.c_str());
        const uint32_t alpha[] = {0x00u, 0x40u, 0xFFu, 0xFFu};
        const omx_palette_entry palette[3] = {
            {'A', alpha[r.below(4)] << 24 | (r.next() & 0xFFFFFF)},
            {'B', alpha[r.below(4)] << 24 | (r.next() & 0xFFFFFF)},
            {'C', alpha[r.below(4)] << 24 | (r.next() & 0xFFFFFF)}};
        const int scale = r.below(5) - 1, x = r.below(80) - 30, y = r.below(40) - 15;
        const bool flip = r.below(2) != 0;
        canvas_fixture got(0xFF203040u, 48, 24), want(0xFF203040u, 48, 24);
        omx_sprite(&got.c, rows.data(), w, h, x, y, palette, 3, scale, flip);
        sprite_reference(&want.c, rows.data(), w, h, x, y, palette, 3, scale, flip);
        ASSERT_EQ(got.buf, want.buf) << "sprite " << it;
    }
}

// Text cut by any edge writes exactly the visible part of the same text drawn
// whole: the clipped path and the direct one agree at every scale and alpha.
TEST(GfxSpan, ClippedTextIsTheWholeTextCropped) {
    static const char* const LINES[] = {"AB 1%", "W@#M", "HELLO, SHROOM!", "_|^*"};
    rng r{4242};
    for (int it = 0; it < 3000; ++it) {
        const char* text = LINES[r.below(4)];
        const int scale = 1 + r.below(3);
        const uint32_t colour = (r.below(2) ? 0xFFu : 0x90u) << 24 | (r.next() & 0xFFFFFF);
        const int w = 40, h = 16, x = r.below(w + 40) - 60, y = r.below(h + 20) - 20;
        canvas_fixture whole(0xFF102030u, 200, 100), cut(0xFF102030u, w, h);
        constexpr int OX = 100, OY = 40;  // where the small canvas sits in the big one
        omx_text(&whole.c, OX + x, OY + y, text, colour, scale);
        omx_text(&cut.c, x, y, text, colour, scale);
        for (int py = 0; py < h; ++py)
            for (int px = 0; px < w; ++px)
                ASSERT_EQ(cut.at(px, py), whole.at(OX + px, OY + py))
                    << text << " at " << x << "," << y << " scale " << scale;
    }
}

// The lines as they were first written, a pixel at a time through the
// pixel rule: rows along, columns down.
void row_ref(omx_canvas* c, int x, int y, int length, uint32_t colour) {
    for (int k = 0; k < length; ++k) omx_px(c, x + k, y, colour);
}
void column_ref(omx_canvas* c, int x, int y, int length, uint32_t colour) {
    for (int k = 0; k < length; ++k) omx_px(c, x, y + k, colour);
}

// The shapes drawn a row at a time and both sides of a frame in one pass,
// against those lines in their first order, at random
// places (many clipped, some wholly off the canvas), sizes down to nothing
// and below, and colours opaque, translucent and invisible.
TEST(GfxSpan, ColumnsAndRowWiseShapesDrawWhatTheirLinesDrew) {
    const uint32_t alpha[] = {0x00u, 0x60u, 0xFFu, 0xFFu, 0xFFu};
    rng r{9001};
    auto colour = [&r, &alpha] { return alpha[r.below(5)] << 24 | (r.next() & 0xFFFFFF); };
    for (int it = 0; it < 40000; ++it) {
        const int x = r.below(90) - 25, y = r.below(60) - 15;
        const int w = r.below(12) - 1, h = r.below(12) - 1;
        const uint32_t c = colour();
        canvas_fixture got(0xFF203040u, 48, 32), want(0xFF203040u, 48, 32);
        switch (it % 4) {
            case 0: {
                const int count = r.below(8) - 1, spacing = r.below(6) - 1;
                omx_vlines(&got.c, x, y, h, count, spacing, c);
                for (int i = 0; i < count; ++i) column_ref(&want.c, x + i * spacing, y, h, c);
                ASSERT_EQ(got.buf, want.buf) << "lines at " << x << "," << y << " length " << h
                                             << " count " << count << " spacing " << spacing;
                break;
            }
            case 1: {
                const uint32_t light = colour(), dark = colour();
                omx_bevel(&got.c, x, y, w, h, c, light, dark);
                if (w > 0 && h > 0) {
                    omx_rect(&want.c, x, y, w, h, c);
                    row_ref(&want.c, x, y, w, light);
                    column_ref(&want.c, x, y, h, light);
                    row_ref(&want.c, x, y + h - 1, w, dark);
                    column_ref(&want.c, x + w - 1, y, h, dark);
                }
                ASSERT_EQ(got.buf, want.buf) << "cell at " << x << "," << y << " " << w << "x" << h;
                break;
            }
            case 2:
                omx_vline(&got.c, x, y, h, c);
                column_ref(&want.c, x, y, h, c);
                ASSERT_EQ(got.buf, want.buf) << "line at " << x << "," << y << " length " << h;
                break;
            default:
                omx_frame(&got.c, x, y, w, h, c);
                if (w > 0) {
                    row_ref(&want.c, x, y, w, c);
                    row_ref(&want.c, x, y + h - 1, w, c);
                }
                if (h > 0) {
                    column_ref(&want.c, x, y, h, c);
                    column_ref(&want.c, x + w - 1, y, h, c);
                }
                ASSERT_EQ(got.buf, want.buf)
                    << "frame at " << x << "," << y << " " << w << "x" << h;
                break;
        }
    }
}

}  // namespace
