// Channel arithmetic two lanes to a word, shared by the drawing code's blends
// and the window's scanlines.
#pragma once

#include <cstdint>

// Every colour channel c of p as (c * keep + add) / 255, rounded down; the
// alpha byte comes out 0. Red and blue go as two 16-bit lanes of one word
// (add_rb holds their addends in the same lanes), green alone. Exact while
// every lane's c * keep + add stays below 65535: no lane then carries into
// the next, and (x + 1 + (x >> 8)) >> 8 equals x / 255.
inline uint32_t omx_mix_channels(uint32_t p, uint32_t keep, uint32_t add_rb, uint32_t add_g) {
    uint32_t rb = (p & 0x00FF00FFu) * keep + add_rb;
    rb = ((rb + 0x00010001u + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    uint32_t g = ((p >> 8) & 0xFFu) * keep + add_g;
    g = (g + 1 + (g >> 8)) >> 8;
    return rb | g << 8;
}
