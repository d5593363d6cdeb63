// Text-described sprites: each character of a row picks the first palette
// entry with that key. Scaled and mirrored drawing go through the same pixel
// rule as everything else, so sprites clip and may be translucent.
#include <cstdint>
#include <cstring>

#include "gfx/canvas.h"
#include "gfx/pixel.h"

namespace {

const omx_palette_entry* find(const omx_palette_entry* palette, int count, char key) {
    if (key == ' ' || key == '.') return nullptr;
    for (int i = 0; i < count; ++i)
        if (palette[i].key == key) return &palette[i];
    return nullptr;
}

// n pixels from one row to another: short runs, the usual case, as
// overlapping four-pixel moves (every load comes before any store).
void copy_span(uint32_t* to, const uint32_t* from, int64_t n) {
    typedef uint32_t quad __attribute__((vector_size(16)));
    if (n >= 4 && n <= 16) {
        quad q[4];
        std::memcpy(&q[0], from, sizeof(quad));
        std::memcpy(&q[1], from + n - 4, sizeof(quad));
        std::memcpy(&q[2], from + (n > 8 ? 4 : 0), sizeof(quad));
        std::memcpy(&q[3], from + (n > 8 ? n - 8 : 0), sizeof(quad));
        std::memcpy(to + (n > 8 ? 4 : 0), &q[2], sizeof(quad));
        std::memcpy(to + (n > 8 ? n - 8 : 0), &q[3], sizeof(quad));
        std::memcpy(to, &q[0], sizeof(quad));
        std::memcpy(to + n - 4, &q[1], sizeof(quad));
        return;
    }
    std::memcpy(to, from, static_cast<size_t>(n) * sizeof *to);
}

// The opaque pixels [lo, hi) of a scaled sprite row, drawn so far only in
// its first pixel row; copied into the row's other pixel rows in one go.
struct segment {
    int64_t lo = 0, hi = 0;
    void flush(uint32_t* top, int64_t stride, int64_t scale) {
        if (hi > lo)
            for (int64_t i = 1; i < scale; ++i) copy_span(top + i * stride + lo, top + lo, hi - lo);
        lo = hi = 0;
    }
};

// One sprite row of a sprite wholly on the canvas: opaque runs are filled in
// the first pixel row and copied down a stretch of touching runs at a time,
// as a stretch of opaque pixels is the same in every pixel row; translucent
// runs blend every pixel row on its own.
void row_inside(uint32_t* top, int64_t stride, const char* row, int width,
                const omx_palette_entry* palette, int palette_count, int64_t s, bool flip) {
    segment seg;
    for (int col_in = 0; col_in < width;) {
        const char ch = row[col_in];
        if (ch == '\0') break;  // a short row is transparent from its end on
        int end = col_in + 1;
        while (end < width && row[end] == ch) ++end;
        const omx_palette_entry* entry = find(palette, palette_count, ch);
        const uint32_t alpha = entry ? entry->colour >> 24 : 0;
        const int64_t a = (flip ? int64_t{width} - end : col_in) * s, b = a + (end - col_in) * s;
        if (alpha == 255) {
            omx_fill_span(top + a, b - a, entry->colour);
            if (b == seg.lo && seg.hi > seg.lo) {
                seg.lo = a;
            } else if (a == seg.hi && seg.hi > seg.lo) {
                seg.hi = b;
            } else {
                seg.flush(top, stride, s);
                seg.lo = a;
                seg.hi = b;
            }
        } else {
            seg.flush(top, stride, s);
            if (alpha != 0 && b - a < 16) {
                for (int64_t i = 0; i < s; ++i)
                    omx_blend_short(top + i * stride + a, b - a, entry->colour);
            } else if (alpha != 0) {
                for (int64_t i = 0; i < s; ++i)
                    omx_blend_span(top + i * stride + a, b - a, entry->colour);
            }
        }
        col_in = end;
    }
    seg.flush(top, stride, s);
}

}  // namespace

// A row is drawn a run of one character at a time: every pixel of a run
// takes the same colour, and no two pixels overlap, so one area per run
// writes what one block per character writes.
void omx_sprite(omx_canvas* c, const char* const* rows, int width, int height, int x, int y,
                const omx_palette_entry* palette, int palette_count, int scale, bool flip) {
    if (width <= 0 || height <= 0) return;
    const int64_t s = scale > 0 ? scale : 1, stride = c->w;
    if (x >= 0 && y >= 0 && x + width * s <= stride && y + height * s <= c->h) {
        for (int r = 0; r < height; ++r)
            row_inside(c->pixels + (y + r * s) * stride + x, stride, rows[r], width, palette,
                       palette_count, s, flip);
        return;
    }
    for (int r = 0; r < height; ++r) {
        const char* row = rows[r];
        for (int col_in = 0; col_in < width;) {
            const char ch = row[col_in];
            if (ch == '\0') break;
            int end = col_in + 1;
            while (end < width && row[end] == ch) ++end;
            const omx_palette_entry* entry = find(palette, palette_count, ch);
            if (entry) {
                const int64_t first = flip ? int64_t{width} - end : col_in;
                omx_area(c, int64_t{x} + first * s, int64_t{y} + int64_t{r} * s, (end - col_in) * s,
                         s, entry->colour);
            }
            col_in = end;
        }
    }
}
