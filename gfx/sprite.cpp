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

// One scale by scale block per character; a short row is transparent from
// its end on.
void omx_sprite(omx_canvas* c, const char* const* rows, int width, int height, int x, int y,
                const omx_palette_entry* palette, int palette_count, int scale, bool flip) {
    if (width <= 0 || height <= 0) return;
    const int64_t s = scale > 0 ? scale : 1;
    for (int r = 0; r < height; ++r) {
        for (int col_in = 0; col_in < width && rows[r][col_in] != '\0'; ++col_in) {
            const omx_palette_entry* entry = find(palette, palette_count, rows[r][col_in]);
            if (!entry) continue;
            const int64_t col = flip ? width - 1 - col_in : col_in;
            omx_area(c, x + col * s, y + r * s, s, s, entry->colour);
        }
    }
}
