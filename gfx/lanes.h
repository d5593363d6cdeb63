// Channel arithmetic two lanes to a word, shared by the drawing code's blends
// and the window's scanlines, for one pixel or sixteen at a time. Words are
// changed in place: a vector passed or returned by value would change the
// calling convention with the machine's vector width.
#pragma once

#include <cstdint>

// Sixteen pixels as one vector of words (GCC's vector extensions).
typedef uint32_t omx_pixels16 __attribute__((vector_size(64)));

// x *= k for words whose two 16-bit lanes each hold a product below 65536:
// the lanes then never carry into each other. Sixteen pixels multiply as
// 16-bit lanes, which every vector unit has; a 32-bit multiply is not.
inline void omx_lanes_times(uint32_t& x, uint32_t k) {
    x *= k;
}
inline void omx_lanes_times(omx_pixels16& x, uint32_t k) {
    typedef uint16_t lanes __attribute__((vector_size(64)));
    x = reinterpret_cast<omx_pixels16>(reinterpret_cast<lanes>(x) *
                                       (lanes{} + static_cast<uint16_t>(k)));
}

// Every colour channel c of p becomes (c * keep + add) / 255, rounded down;
// the alpha byte becomes 0. Red and blue go as two 16-bit lanes of one word
// (add_rb holds their addends in the same lanes), green alone. Exact while
// every lane's c * keep + add stays below 65535: no lane then carries into
// the next, and (x + 1 + (x >> 8)) >> 8 equals x / 255.
template <typename W>
inline void omx_mix_channels(W& p, uint32_t keep, uint32_t add_rb, uint32_t add_g) {
    W rb = p & 0x00FF00FFu, g = (p >> 8) & 0xFFu;
    omx_lanes_times(rb, keep);
    omx_lanes_times(g, keep);
    rb += add_rb;
    g += add_g;
    rb = ((rb + 0x00010001u + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    g = (g + 1u + (g >> 8)) >> 8;
    p = rb | g << 8;
}
