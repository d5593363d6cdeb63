// The drawing interface: one surface type, the pixel rule, primitives, the 5x7
// font and text-described sprites. Everything clips per pixel, so callers may
// draw partly or wholly outside the canvas. Drawing knows nothing of games,
// windows or files; it only writes words into a pixel array.
#pragma once

#include <cstdint>

// Row-major 32-bit pixels, 0xAARRGGBB: pixels[y * w + x].
struct omx_canvas {
    int w;
    int h;
    uint32_t* pixels;
};

// Primitives. Alpha 0 draws nothing, 255 stores, anything between blends and
// stores alpha 255.
void omx_clear(omx_canvas* c, uint32_t colour);
void omx_px(omx_canvas* c, int x, int y, uint32_t colour);
void omx_hline(omx_canvas* c, int x, int y, int length, uint32_t colour);
void omx_vline(omx_canvas* c, int x, int y, int length, uint32_t colour);
// `count` vertical lines `spacing` pixels apart, the first at x: the pixels
// of as many omx_vline calls, written a row at a time.
void omx_vlines(omx_canvas* c, int x, int y, int length, int count, int spacing, uint32_t colour);
void omx_rect(omx_canvas* c, int x, int y, int w, int h, uint32_t colour);
void omx_frame(omx_canvas* c, int x, int y, int w, int h, uint32_t colour);
void omx_gradient(omx_canvas* c, uint32_t top, uint32_t bottom);
// Every pixel's channels divided by 3 (rounded down), alpha made opaque: the
// dimmed screen under a menu.
void omx_darken(omx_canvas* c);

// Text in the built-in 5x7 font, capitals only, a fixed 6*scale advance.
int omx_text_w(const char* text, int scale);
void omx_text(omx_canvas* c, int x, int y, const char* text, uint32_t colour, int scale);
void omx_text_center(omx_canvas* c, int cx, int y, const char* text, uint32_t colour, int scale);

// A sprite is rows of characters; each character picks a palette colour.
// NUL, space and '.' are always transparent.
struct omx_palette_entry {
    char key;
    uint32_t colour;
};
void omx_sprite(omx_canvas* c, const char* const* rows, int width, int height, int x, int y,
                const omx_palette_entry* palette, int palette_count, int scale, bool flip);
