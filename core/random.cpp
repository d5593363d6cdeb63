// The program's one random generator, a 32-bit xorshift (13, 17, 5): a seed
// fixes every draw, which is what makes headless runs reproducible.
#include "core/random.h"

namespace {

uint32_t g_rng = OMX_RAND_START;

uint32_t step() {
    uint32_t x = g_rng;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    g_rng = x;
    return x >> 1;
}

}  // namespace

// The generator never holds 0: xorshift would stay there for ever.
void omx_srand(uint32_t seed) {
    g_rng = seed == 0 ? 1 : seed;
}

int omx_rand() {
    return static_cast<int>(step());
}

int omx_rand_below(int n) {
    if (n <= 0) return 0;
    return static_cast<int>(step() % static_cast<uint32_t>(n));
}

uint32_t omx_rand_state() {
    return g_rng;
}
