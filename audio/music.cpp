// The music sequencer: the four tunes as note lists, loading a tune into the
// two channels (lead and bass), the switch to the intense variant and the
// note advance. It keeps no clock: the mixer's sample loop in sound.cpp
// calls mus_advance when a note runs out, so the music is sample-exact
// against the stream. Every function here does nothing until the mutex
// exists, that is without a device or the self-test.
#include <algorithm>
#include <cmath>

#include <SDL.h>

#include "audio/sound_internal.h"

omx_channel g_mus[2];
bool g_have_tune = false;
int32_t g_step_samples = 0;

// Each list is (note, steps) pairs: note is a MIDI number, 69 = A 440 Hz, and
// 0 is a rest.
// clang-format off
constexpr uint8_t MENU_LEAD[] = {
    64,2, 67,1, 69,1, 67,2, 64,2, 0,2, 62,2, 64,1,
    67,1, 64,2, 60,2, 0,2, 69,2, 72,1, 71,1, 69,2,
    67,2, 0,2, 64,2, 62,1, 64,1, 60,4, 0,2,
};
constexpr uint8_t MENU_BASS[] = {
    48,2, 48,2, 45,2, 45,2, 53,2, 53,2, 43,2, 43,2,
    48,2, 48,2, 45,2, 45,2, 53,2, 53,2, 43,2, 43,2,
    48,2, 48,2, 45,2, 45,2,
};
constexpr uint8_t MENU_LEAD2[] = {
    76,1, 74,1, 72,1, 74,1, 76,2, 79,2, 76,2, 74,1,
    72,1, 71,1, 72,1, 74,2, 76,2, 74,2, 72,1, 71,1,
    69,1, 71,1, 72,2, 76,2, 72,2, 71,1, 69,1, 67,1,
    69,1, 71,2, 72,2, 67,2, 0,2,
};
constexpr uint8_t MENU_BASS2[] = {
    48,1, 52,1, 55,1, 52,1, 45,1, 48,1, 52,1, 48,1,
    53,1, 57,1, 60,1, 57,1, 43,1, 47,1, 50,1, 47,1,
    48,1, 52,1, 55,1, 52,1, 45,1, 48,1, 52,1, 48,1,
    53,1, 57,1, 60,1, 57,1, 43,1, 47,1, 50,1, 47,1,
    48,1, 52,1, 55,1, 52,1, 45,1, 48,1, 52,1, 48,1,
};
constexpr uint8_t DROP_LEAD[] = {
    69,4, 0,2, 72,2, 71,4, 0,2, 69,2, 67,4, 0,2,
    64,2, 67,4, 0,2, 69,2, 69,4, 0,2, 64,2, 62,4,
    0,2, 60,2,
};
constexpr uint8_t DROP_BASS[] = {
    45,2, 45,2, 45,2, 45,2, 48,2, 48,2, 48,2, 48,2,
    47,2, 47,2, 47,2, 47,2, 43,2, 43,2, 43,2, 43,2,
    45,2, 45,2, 45,2, 45,2,
};
constexpr uint8_t DROP_LEAD2[] = {
    69,1, 72,1, 76,1, 72,1, 69,1, 72,1, 76,1, 72,1,
    71,1, 74,1, 77,1, 74,1, 71,1, 74,1, 77,1, 74,1,
    67,1, 71,1, 74,1, 71,1, 67,1, 71,1, 74,1, 71,1,
    69,1, 72,1, 76,1, 72,1, 69,1, 72,1, 76,1, 72,1,
    64,1, 67,1, 71,1, 67,1, 64,1, 67,1, 71,1, 67,1,
};
constexpr uint8_t DROP_BASS2[] = {
    45,1, 45,1, 52,1, 45,1, 45,1, 45,1, 52,1, 45,1,
    48,1, 48,1, 55,1, 48,1, 48,1, 48,1, 55,1, 48,1,
    47,1, 47,1, 53,1, 47,1, 47,1, 47,1, 53,1, 47,1,
    43,1, 43,1, 50,1, 43,1, 43,1, 43,1, 50,1, 43,1,
    45,1, 45,1, 52,1, 45,1, 45,1, 45,1, 52,1, 45,1,
};
constexpr uint8_t CAP_LEAD[] = {
    64,2, 67,2, 72,2, 0,2, 0,2, 71,2, 67,2, 64,2,
    0,2, 0,2, 65,2, 69,2, 74,2, 0,2, 0,2, 72,2,
    69,2, 65,2, 0,2, 0,2,
};
constexpr uint8_t CAP_BASS[] = {
    48,2, 48,2, 43,2, 43,2, 53,2, 53,2, 50,2, 50,2,
    48,2, 48,2, 43,2, 43,2, 53,2, 53,2, 50,2, 50,2,
    48,2, 48,2, 43,2, 43,2,
};
constexpr uint8_t CAP_LEAD2[] = {
    72,1, 76,1, 79,1, 76,1, 72,1, 76,1, 79,1, 76,1,
    71,1, 74,1, 79,1, 74,1, 71,1, 74,1, 79,1, 74,1,
    65,1, 69,1, 74,1, 69,1, 65,1, 69,1, 74,1, 69,1,
    72,1, 76,1, 79,1, 76,1, 72,1, 76,1, 79,1, 76,1,
    67,1, 72,1, 76,1, 72,1, 67,1, 72,1, 76,1, 72,1,
};
constexpr uint8_t CAP_BASS2[] = {
    48,1, 55,1, 48,1, 55,1, 43,1, 50,1, 43,1, 50,1,
    53,1, 60,1, 53,1, 60,1, 50,1, 57,1, 50,1, 57,1,
    48,1, 55,1, 48,1, 55,1, 43,1, 50,1, 43,1, 50,1,
    53,1, 60,1, 53,1, 60,1, 50,1, 57,1, 50,1, 57,1,
    48,1, 55,1, 48,1, 55,1, 43,1, 50,1, 43,1, 50,1,
};
constexpr uint8_t RUN_LEAD[] = {
    72,2, 76,2, 79,2, 0,2, 0,2, 77,2, 76,2, 74,2,
    0,2, 0,2, 72,2, 76,2, 81,2, 0,2, 0,2, 79,2,
    76,2, 72,2, 0,2, 0,2,
};
constexpr uint8_t RUN_BASS[] = {
    48,2, 48,2, 45,2, 45,2, 53,2, 53,2, 43,2, 43,2,
    48,2, 48,2, 45,2, 45,2, 53,2, 53,2, 43,2, 43,2,
    48,2, 48,2, 43,2, 43,2,
};
constexpr uint8_t RUN_LEAD2[] = {
    72,1, 76,1, 79,1, 84,1, 79,1, 76,1, 72,1, 76,1,
    77,1, 81,1, 84,1, 81,1, 77,1, 74,1, 69,1, 74,1,
    72,1, 76,1, 81,1, 76,1, 72,1, 69,1, 76,1, 69,1,
    79,1, 76,1, 72,1, 67,1, 76,1, 72,1, 67,1, 64,1,
    72,1, 76,1, 79,1, 84,1, 79,1, 76,1, 72,1, 0,2,
};
constexpr uint8_t RUN_BASS2[] = {
    48,1, 55,1, 48,1, 55,1, 45,1, 52,1, 45,1, 52,1,
    53,1, 60,1, 53,1, 60,1, 43,1, 50,1, 43,1, 50,1,
    48,1, 55,1, 48,1, 55,1, 45,1, 52,1, 45,1, 52,1,
    53,1, 60,1, 53,1, 60,1, 43,1, 50,1, 43,1, 50,1,
    48,1, 55,1, 48,1, 55,1, 45,1, 52,1, 45,1, 52,1,
};
// clang-format on

template <size_t N>
constexpr int32_t pairs(const uint8_t (&)[N]) {
    return static_cast<int32_t>(N / 2);
}

// lead, lead_n, bass, bass_n, step_ms, duty, lead2, lead2_n, bass2, bass2_n
const omx_tune TUNE_MENU{MENU_LEAD,  pairs(MENU_LEAD),  MENU_BASS,  pairs(MENU_BASS), 250, 50,
                         MENU_LEAD2, pairs(MENU_LEAD2), MENU_BASS2, pairs(MENU_BASS2)};
const omx_tune TUNE_DROP{DROP_LEAD,  pairs(DROP_LEAD),  DROP_BASS,  pairs(DROP_BASS), 240, 50,
                         DROP_LEAD2, pairs(DROP_LEAD2), DROP_BASS2, pairs(DROP_BASS2)};
const omx_tune TUNE_CAPSULE{CAP_LEAD,  pairs(CAP_LEAD),  CAP_BASS,  pairs(CAP_BASS), 245, 50,
                            CAP_LEAD2, pairs(CAP_LEAD2), CAP_BASS2, pairs(CAP_BASS2)};
const omx_tune TUNE_RUNNER{RUN_LEAD,  pairs(RUN_LEAD),  RUN_BASS,  pairs(RUN_BASS), 225, 50,
                           RUN_LEAD2, pairs(RUN_LEAD2), RUN_BASS2, pairs(RUN_BASS2)};

void omx_music_play(const omx_tune* tune) {
    if (!g_lock) return;
    SDL_LockMutex(g_lock);
    // Both channels start from nothing, so the first sample starts each
    // channel's first note.
    g_mus[0] = omx_channel{};
    g_mus[1] = omx_channel{};
    g_have_tune = false;
    if (tune && tune->lead_n > 0) {
        // A step too long for the sample counter is cut to what it holds.
        const int64_t step = tune->step_ms > 0 ? static_cast<int64_t>(tune->step_ms) * 48 : 9600;
        g_step_samples = static_cast<int32_t>(std::min<int64_t>(step, INT32_MAX));

        omx_channel& lead = g_mus[0];
        lead.notes[0] = tune->lead;
        lead.notes[1] = tune->lead2;
        lead.count[0] = tune->lead_n;
        lead.count[1] = tune->lead2_n;
        lead.duty = tune->duty != 0 ? static_cast<float>(tune->duty) / 100.0f : 0.5f;
        lead.amp = 0.26f;

        omx_channel& bass = g_mus[1];
        bass.notes[0] = tune->bass;
        bass.notes[1] = tune->bass2;
        bass.count[0] = tune->bass_n;
        bass.count[1] = tune->bass2_n;
        bass.duty = 0.5f;
        bass.amp = 0.34f;

        g_have_tune = true;
    }
    SDL_UnlockMutex(g_lock);
}

void omx_music_intensity(int intense) {
    if (!g_lock) return;
    SDL_LockMutex(g_lock);
    // Only the wish changes; each channel takes it over at its own next note.
    for (omx_channel& c : g_mus) c.want = intense != 0 && c.count[1] > 0 ? 1 : 0;
    SDL_UnlockMutex(g_lock);
}

void omx_music_stop() {
    if (!g_lock) return;
    SDL_LockMutex(g_lock);
    g_have_tune = false;
    g_mus[0] = omx_channel{};
    g_mus[1] = omx_channel{};
    SDL_UnlockMutex(g_lock);
}

void mus_advance(omx_channel& c) {
    if (c.cur != c.want && c.count[c.want] > 0) {
        c.cur = c.want;
        c.pos = 0;
    }
    const uint8_t* list = c.notes[c.cur];
    const int32_t n = c.count[c.cur];
    if (!list || n <= 0) {
        // Silent, and asks again after one sample.
        c.gate = false;
        c.left = 1;
        return;
    }
    const uint8_t note = list[2 * c.pos];
    const uint8_t steps = list[2 * c.pos + 1];
    const int64_t len = static_cast<int64_t>(steps == 0 ? 1 : steps) * g_step_samples;
    c.left = c.total = static_cast<int32_t>(std::min<int64_t>(len, INT32_MAX));
    if (note != 0) {
        // Once per note, never per sample.
        c.inc = powf(2.0f, static_cast<float>(note - 69) / 12.0f) * 440.0f / 48000.0f;
        c.gate = true;
    } else {
        // A rest keeps the pitch; the phase runs on only while a note sounds.
        c.gate = false;
    }
    c.pos += 1;
    if (c.pos >= n) c.pos = 0;
}
