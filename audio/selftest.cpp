// The offline audio self-test: one second of a tune (the shell gives the
// launcher's) through the very mixer the device callback runs, measured for
// being audible. It opens no device; it only makes the mutex if there is
// none, and leaves the tune loaded when it is done.
#include <cmath>
#include <cstdio>
#include <cstring>

#include <SDL.h>

#include "audio/sound_internal.h"

using namespace omx_sound;

static int16_t g_test_buf[OMX_RATE];

int omx_audio_selftest(const omx_tune* tune, char* buf, int size) {
    if (!g_lock) g_lock = SDL_CreateMutex();
    if (!g_lock) {
        if (size > 0) std::snprintf(buf, static_cast<size_t>(size), "no mutex");
        return 1;
    }
    g_music_on.store(true, std::memory_order_relaxed);
    omx_music_play(tune);
    std::memset(g_test_buf, 0, sizeof g_test_buf);

    SDL_LockMutex(g_lock);
    const bool have_tune = g_have_tune;
    const float gain = static_cast<float>(g_music_vol.load(std::memory_order_relaxed)) / 100.0f;
    mix_samples(g_test_buf, OMX_RATE, have_tune, gain);
    SDL_UnlockMutex(g_lock);

    int nonzero = 0;
    int peak = 0;
    int64_t squares = 0;
    for (const int16_t s : g_test_buf) {
        const int a = s < 0 ? -s : s;
        if (a != 0) ++nonzero;
        if (a > peak) peak = a;
        squares += static_cast<int64_t>(s) * s;
    }
    const double rms = std::sqrt(static_cast<double>(squares) / static_cast<double>(OMX_RATE));
    if (size > 0) {
        std::snprintf(buf, static_cast<size_t>(size), "samples=%d non-zero=%d peak=%d rms=%.1f",
                      OMX_RATE, nonzero, peak, rms);
    }
    // Audible: more than a quarter of the second sounds, and not too quietly.
    return nonzero <= 12000 || !(rms > 100.0) ? 1 : 0;
}
