// The program's one random generator.
#pragma once

#include <cstdint>

// The generator's state when the program starts.
constexpr uint32_t OMX_RAND_START = 0x01234567u;
// The one random generator: a 32-bit xorshift, so a seed fixes every draw.
void omx_srand(uint32_t seed);
int omx_rand();             // 0 to 2147483647
int omx_rand_below(int n);  // 0 to n - 1; 0 without a draw when n <= 0

// The generator's whole state, for snapshots: omx_srand(omx_rand_state())
// puts it back exactly, since the state is never 0.
uint32_t omx_rand_state();
