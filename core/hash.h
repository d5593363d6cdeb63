// A fast 64-bit hash of plain bytes, for the snapshot's checksum: eight
// independent lanes over 8-byte words, so the multiplies overlap, and a final
// mix. Not for security. Words are read in the machine's byte order, so a
// checksum is compared only between machines of the same order.
#pragma once

#include <cstddef>
#include <cstdint>

uint64_t omx_hash64(const void* data, size_t size, uint64_t seed = 0);
