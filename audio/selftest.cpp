// Placeholder until the self-test lands.
#include <cstdio>

#include "audio/sound.h"

int omx_audio_selftest(char* buf, int size) {
    std::snprintf(buf, static_cast<size_t>(size), "not built");
    return 1;
}
