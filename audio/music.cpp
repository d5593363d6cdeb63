// The music sequencer: loading a tune into the
// two channels (lead and bass), the switch to the intense variant and the
// note advance. It keeps no clock: the mixer's sample loop in sound.cpp
// calls mus_advance when a note runs out, so the music is sample-exact
// against the stream. Every function here does nothing until the mutex
// exists, that is without a device or the self-test.
#include <algorithm>
#include <cmath>

#include <SDL.h>

#include "audio/sound_internal.h"

using namespace omx_sound;

omx_channel omx_sound::g_mus[2];
bool omx_sound::g_have_tune = false;
int32_t omx_sound::g_step_samples = 0;

namespace {

// The main thread's view of the music: what the steps asked for, and what
// the mixer was last given. They differ only while quiet.
const omx_tune* g_asked = nullptr;
int g_asked_intense = 0;
const omx_tune* g_sounding = nullptr;
// Quiet nests: a step run again inside a quiet stretch leaves it quiet.
std::atomic<int> g_quiet{0};

}  // namespace

void omx_audio_quiet(bool on) {
    const int depth = g_quiet.load(std::memory_order_relaxed) + (on ? 1 : -1);
    g_quiet.store(depth > 0 ? depth : 0, std::memory_order_relaxed);
    if (depth <= 0) omx_music_follow(g_asked, g_asked_intense);
}
bool omx_audio_is_quiet() {
    return g_quiet.load(std::memory_order_relaxed) > 0;
}
const omx_tune* omx_music_tune() {
    return g_asked;
}
int omx_music_intense() {
    return g_asked_intense;
}

void omx_music_follow(const omx_tune* tune, int intense) {
    if (tune != g_sounding) omx_music_play(tune);
    g_asked = tune;
    omx_music_intensity(intense);
}

void omx_music_play(const omx_tune* tune) {
    g_asked = tune;
    g_asked_intense = 0;
    if (omx_audio_is_quiet()) return;
    g_sounding = tune;
    if (!g_lock) return;
    SDL_LockMutex(g_lock);
    // Both channels start from nothing, so the first sample starts each
    // channel's first note.
    g_mus[0] = omx_channel{};
    g_mus[1] = omx_channel{};
    g_have_tune = false;
    if (tune && tune->lead_n > 0) {
        // A step too long for the sample counter is cut to what it holds.
        const int64_t step = tune->step_ms > 0
                                 ? static_cast<int64_t>(tune->step_ms) * OMX_SAMPLES_PER_MS
                                 : int64_t{200} * OMX_SAMPLES_PER_MS;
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
    g_asked_intense = intense != 0 ? 1 : 0;
    if (omx_audio_is_quiet() || !g_lock) return;
    SDL_LockMutex(g_lock);
    // Only the wish changes; each channel takes it over at its own next note.
    for (omx_channel& c : g_mus) c.want = intense != 0 && c.count[1] > 0 ? 1 : 0;
    SDL_UnlockMutex(g_lock);
}

void omx_music_stop() {
    g_asked = nullptr;
    g_asked_intense = 0;
    if (omx_audio_is_quiet()) return;
    g_sounding = nullptr;
    if (!g_lock) return;
    SDL_LockMutex(g_lock);
    g_have_tune = false;
    g_mus[0] = omx_channel{};
    g_mus[1] = omx_channel{};
    SDL_UnlockMutex(g_lock);
}

void omx_sound::mus_advance(omx_channel& c) {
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
        c.inc = powf(2.0f, static_cast<float>(note - 69) / 12.0f) * 440.0f / OMX_RATE_F;
        c.gate = true;
    } else {
        // A rest keeps the pitch; the phase runs on only while a note sounds.
        c.gate = false;
    }
    c.pos += 1;
    if (c.pos >= n) c.pos = 0;
}
