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

uint64_t lane(uint64_t h, uint64_t w) {
    return rotl(h ^ (w * K2), 31) * K1;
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
    uint64_t a = seed ^ K1, b = seed ^ K2, c = seed + K1, d = seed - K2;
    size_t i = 0;
    for (; i + 32 <= size; i += 32) {
        a = lane(a, word(p + i));
        b = lane(b, word(p + i + 8));
        c = lane(c, word(p + i + 16));
        d = lane(d, word(p + i + 24));
    }
    for (; i + 8 <= size; i += 8) a = lane(a, word(p + i));
    if (i < size) {
        // The tail, zero-filled; the length below keeps "ab" and "ab\0" apart.
        uint64_t w = 0;
        std::memcpy(&w, p + i, size - i);
        b = lane(b, w);
    }
    uint64_t h = rotl(a, 1) + rotl(b, 7) + rotl(c, 12) + rotl(d, 18);
    return fmix(h ^ (static_cast<uint64_t>(size) * K1));
}
