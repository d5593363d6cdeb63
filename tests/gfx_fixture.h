// A canvas of its own for drawing tests, read back pixel by pixel or as a
// small text picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gfx/canvas.h"

// The translucent blend as written, one channel at a time: the reference
// the drawing code is held to.
inline uint32_t blend_rule(uint32_t under, uint32_t colour) {
    const uint32_t a = colour >> 24;
    uint32_t out = 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        const uint32_t s = (colour >> shift) & 0xFF, d = (under >> shift) & 0xFF;
        out |= ((s * a + d * (255 - a) + 127) / 255) << shift;
    }
    return out;
}

struct canvas_fixture {
    std::vector<uint32_t> buf;
    omx_canvas c;
    explicit canvas_fixture(uint32_t fill = 0xFF000000u, int w = 320, int h = 240)
        : buf(static_cast<size_t>(w) * h, fill), c{w, h, buf.data()} {}
    uint32_t at(int x, int y) const { return buf[static_cast<size_t>(y) * c.w + x]; }
    int count(uint32_t colour) const {
        int n = 0;
        for (uint32_t p : buf) n += p == colour;
        return n;
    }
    // The w by h pixels from (x, y) as text, one character a pixel from `key`.
    template <typename Key>
    std::vector<std::string> picture(int x, int y, int w, int h, Key key) const {
        std::vector<std::string> rows;
        for (int r = 0; r < h; ++r) {
            std::string row;
            for (int k = 0; k < w; ++k) row += key(at(x + k, y + r));
            rows.push_back(row);
        }
        return rows;
    }
};

// A game's launcher picture, drawn as the launcher draws it: into a container
// of `fill` whose top-left corner is (x, y), t seconds in.
template <const auto& GAME>
struct miniature_fixture : canvas_fixture {
    miniature_fixture(int x, int y, float t, uint32_t fill) : canvas_fixture(fill) {
        GAME.draw_miniature(&c, x, y, t);
    }
};
