// Text-described sprites: each character of a row picks the first palette
// entry with that key. Scaled and mirrored drawing go through the same pixel
// rule as everything else, so sprites clip and may be translucent.
#include <cstdint>

#include "gfx/canvas.h"
#include "gfx/pixel.h"

namespace {

const omx_palette_entry* find(const omx_palette_entry* palette, int count, char key) {
    if (key == ' ' || key == '.') return nullptr;
    for (int i = 0; i < count; ++i)
        if (palette[i].key == key) return &palette[i];
    return nullptr;
}

}  // namespace

// A row is drawn a run of one character at a time: every pixel of a run
// takes the same colour, and no two pixels overlap, so one area per run
// writes what one block per character writes.
void omx_sprite(omx_canvas* c, const char* const* rows, int width, int height, int x, int y,
                const omx_palette_entry* palette, int palette_count, int scale, bool flip) {
    if (width <= 0 || height <= 0) return;
    const int64_t s = scale > 0 ? scale : 1;
    for (int r = 0; r < height; ++r) {
        const char* row = rows[r];
        for (int col_in = 0; col_in < width;) {
            const char ch = row[col_in];
            if (ch == '\0') break;  // a short row is transparent from its end on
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
