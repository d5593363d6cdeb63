// The checksum's hash. Words are read with memcpy, so any alignment is fine
// and the compiler still emits plain loads.
#include "core/hash.h"

#include <cstring>

namespace {

constexpr uint64_t K1 = 0x9E3779B97F4A7C15ull;
constexpr uint64_t K2 = 0xC2B2AE3D27D4EB4Full;

uint64_t word(const unsigned char* p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

uint64_t rotl(uint64_t x, int r) {
    return (x << r) | (x >> (64 - r));
}

// One multiply per word: the multiplies set the pace, and the final mix
// spreads what they leave in the high bits.
uint64_t lane(uint64_t h, uint64_t w) {
    return rotl((h ^ w) * K1, 29);
}

// Every input bit reaches every output bit.
uint64_t fmix(uint64_t h) {
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

}  // namespace

uint64_t omx_hash64(const void* data, size_t size, uint64_t seed) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    // Eight lanes: each word's multiply waits only for its own lane's last.
    uint64_t a = seed ^ K1, b = seed ^ K2, c = seed + K1, d = seed + K2;
    uint64_t e = seed - K1, f = seed - K2, g = ~seed ^ K1, h = ~seed ^ K2;
    size_t i = 0;
    for (; i + 64 <= size; i += 64) {
        a = lane(a, word(p + i));
        b = lane(b, word(p + i + 8));
        c = lane(c, word(p + i + 16));
        d = lane(d, word(p + i + 24));
        e = lane(e, word(p + i + 32));
        f = lane(f, word(p + i + 40));
        g = lane(g, word(p + i + 48));
        h = lane(h, word(p + i + 56));
    }
    for (; i + 8 <= size; i += 8) a = lane(rotl(a, 17), word(p + i));
    if (i < size) {
        // The tail, zero-filled; the length below keeps "ab" and "ab\0" apart.
        uint64_t w = 0;
        std::memcpy(&w, p + i, size - i);
        b = lane(b, w);
    }
    const uint64_t x = rotl(a, 1) + rotl(b, 7) + rotl(c, 12) + rotl(d, 18);
    const uint64_t y = rotl(e, 23) + rotl(f, 31) + rotl(g, 37) + rotl(h, 43);
    return fmix((x ^ fmix(y)) ^ (static_cast<uint64_t>(size) * K1));
}
