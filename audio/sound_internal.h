// The sound module's own state, shared by its files and opened to its tests
// and benchmark: the voices, the two music channels, the one mutex and the
// per-sample mixer. Nothing outside audio/, tests/ and bench/ includes this.
#pragma once

#include <atomic>
#include <cstdint>

#include "audio/sound.h"

// SDL's own declarations, so that the benchmark can include this without
// SDL's headers on its path.
struct SDL_mutex;
typedef uint32_t SDL_AudioDeviceID;

constexpr int OMX_RATE = 48000;  // samples per second, mono
constexpr int OMX_SAMPLES_PER_MS = OMX_RATE / 1000;
constexpr float OMX_RATE_F = static_cast<float>(OMX_RATE);
constexpr int OMX_VOICES = 8;

struct omx_voice {
    float phase;   // 0 to below 1
    float inc;     // phase step per sample
    int32_t left;  // samples still to play; free when 0 or less
    int32_t total;
    float amp;
    float duty;  // +1 while phase < duty, else -1
};

struct omx_channel {
    const uint8_t* notes[2];  // [0] normal, [1] intense
    int32_t count[2];
    int32_t cur;   // variant being played
    int32_t want;  // variant asked for, taken over at the next note
    int32_t pos;   // pair to play next
    int32_t left;  // samples left in the current note or rest
    int32_t total;
    float phase;
    float inc;
    float duty;
    float amp;
    bool gate;  // a note (not a rest) sounds
};

// The module's shared state and its inner functions, in a namespace of their
// own so that their plain names stay inside the sound module.
namespace omx_sound {

// Guarded by g_lock.
extern omx_voice g_voice[OMX_VOICES];
extern omx_channel g_mus[2];  // lead, then bass
extern bool g_have_tune;
extern int32_t g_step_samples;

extern SDL_mutex* g_lock;
extern SDL_AudioDeviceID g_dev;
extern int32_t g_enabled;

// Written by the main thread, read by the audio thread.
extern std::atomic<int32_t> g_sfx_vol;
extern std::atomic<int32_t> g_music_vol;
extern std::atomic<bool> g_music_on;

// The device callback: zero fill, then mix_samples under g_lock.
void audio_cb(void* user, uint8_t* stream, int len);

// Renders `n` samples of the voices and, when `have_tune`, the music at
// `music_gain`. The caller holds g_lock.
void mix_samples(int16_t* out, int n, bool have_tune, float music_gain);

// Starts the channel's next note or rest. The caller holds g_lock.
void mus_advance(omx_channel& c);

}  // namespace omx_sound
