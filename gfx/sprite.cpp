// Text-described sprites: each character of a row picks the first palette
// entry with that key. Scaled and mirrored drawing go through the same pixel
// rule as everything else, so sprites clip and may be translucent.
#include <cstdint>

#include "gfx/canvas.h"
#include "gfx/pixel.h"

void omx_sprite(omx_canvas* c, const char* const* rows, int width, int height, int x, int y,
                const omx_palette_entry* palette, int palette_count, int scale, bool flip) {
    if (width <= 0 || height <= 0) return;
    const int s = scale > 0 ? scale : 1;
    for (int r = 0; r < height; ++r) {
        const char* row = rows[r];
        for (int col_in = 0; col_in < width; ++col_in) {
            const char ch = row[col_in];
            if (ch == '\0') break;  // a short row is transparent from its end on
            if (ch == ' ' || ch == '.') continue;
            const omx_palette_entry* entry = nullptr;
            for (int i = 0; i < palette_count; ++i) {
                if (palette[i].key == ch) {
                    entry = &palette[i];
                    break;
                }
            }
            if (!entry) continue;
            const int col = flip ? width - 1 - col_in : col_in;
            if (scale <= 1)
                omx_block(c, int64_t{x} + col, int64_t{y} + r, 1, entry->colour);
            else if ((entry->colour >> 24) != 0)
                omx_block(c, int64_t{x} + int64_t{col} * s, int64_t{y} + int64_t{r} * s, s,
                          entry->colour);
        }
    }
}
