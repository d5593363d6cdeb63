// The synthesizer: the audio device, eight square-wave effect voices, the
// volume and music settings, and the per-sample mixer that runs on SDL's
// audio thread. The music channels are rendered here too, beside the voices,
// so that the whole sample loop sits in one place; what they play and when a
// note changes is music.cpp's business. Without an open device every call
// quietly does nothing: no message, no error.
#include <algorithm>
#include <cstring>

#include <SDL.h>

#include "audio/sound_internal.h"

using namespace omx_sound;

omx_voice omx_sound::g_voice[OMX_VOICES];
SDL_mutex* omx_sound::g_lock = nullptr;
SDL_AudioDeviceID omx_sound::g_dev = 0;
int32_t omx_sound::g_enabled = 0;

std::atomic<int32_t> omx_sound::g_sfx_vol{85};
std::atomic<int32_t> omx_sound::g_music_vol{45};
std::atomic<bool> omx_sound::g_music_on{true};

constexpr float OUT_SCALE = 9000.0f;  // full output, about a quarter of 16 bits

bool omx_audio_init() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;

    SDL_AudioSpec want{};
    want.freq = OMX_RATE;
    want.format = AUDIO_S16LSB;
    want.channels = 1;
    want.samples = 1024;
    want.callback = audio_cb;
    want.userdata = nullptr;
    // No changes allowed: SDL converts behind the callback if it must.
    g_dev = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (g_dev == 0) return false;

    g_lock = SDL_CreateMutex();
    if (!g_lock) {
        SDL_CloseAudioDevice(g_dev);
        g_dev = 0;
        return false;
    }
    SDL_PauseAudioDevice(g_dev, 0);
    g_enabled = 1;
    return true;
}

void omx_audio_shutdown() {
    // The device goes first: once it is closed the callback cannot be inside
    // the mutex we are about to destroy.
    if (g_dev != 0) {
        SDL_CloseAudioDevice(g_dev);
        g_dev = 0;
    }
    if (g_lock) {
        SDL_DestroyMutex(g_lock);
        g_lock = nullptr;
    }
    g_enabled = 0;
}

// Milliseconds to samples; a duration too long for the counter plays as long
// as the counter allows instead of overflowing it.
static int32_t ms_to_samples(int32_t ms) {
    const int64_t n = static_cast<int64_t>(ms) * OMX_SAMPLES_PER_MS;
    return static_cast<int32_t>(std::min<int64_t>(n, INT32_MAX));
}

// Takes the first free voice, or cuts off voice 0 when all eight play.
// The caller holds g_lock.
static void start_tone(int32_t hz, int32_t ms, float amp) {
    int i = 0;
    while (i < OMX_VOICES && g_voice[i].left > 0) ++i;
    if (i == OMX_VOICES) i = 0;
    omx_voice& v = g_voice[i];
    v.inc = static_cast<float>(hz) / OMX_RATE_F;
    v.phase = 0.0f;
    v.left = v.total = ms_to_samples(ms);
    v.duty = 0.5f;
    v.amp = amp;
}

void omx_sfx(int hz, int ms, int volume) {
    if (g_enabled == 0 || !g_lock || hz <= 0 || ms <= 0 || omx_audio_is_quiet()) return;
    // The effect volume is taken now: a later change leaves this tone alone.
    const float amp = (static_cast<float>(g_sfx_vol.load(std::memory_order_relaxed)) / 100.0f) *
                      (static_cast<float>(volume) / 100.0f);
    SDL_LockMutex(g_lock);
    start_tone(hz, ms, amp);
    SDL_UnlockMutex(g_lock);
}

void omx_jingle(const int* hz, const int* ms, int count) {
    if (omx_audio_is_quiet()) return;  // a step run again must not wait either
    for (int i = 0; i < count; ++i) {
        if (g_enabled == 1 && g_lock && hz[i] > 0 && ms[i] > 0) {
            const float amp =
                (static_cast<float>(g_sfx_vol.load(std::memory_order_relaxed)) / 100.0f) * 0.4f;
            SDL_LockMutex(g_lock);
            start_tone(hz[i], ms[i], amp);
            SDL_UnlockMutex(g_lock);
        }
        // A tone of no frequency is a rest; a negative duration waits not at
        // all rather than for the 49 days its unsigned reading would be.
        if (ms[i] > 0) SDL_Delay(static_cast<Uint32>(ms[i]));
    }
}

void omx_set_sfx_volume(int percent) {
    g_sfx_vol.store(std::clamp(percent, 0, 100), std::memory_order_relaxed);
}
int omx_sfx_volume() {
    return g_sfx_vol.load(std::memory_order_relaxed);
}
void omx_set_music_volume(int percent) {
    g_music_vol.store(std::clamp(percent, 0, 100), std::memory_order_relaxed);
}
int omx_music_volume() {
    return g_music_vol.load(std::memory_order_relaxed);
}
void omx_set_music_enabled(bool on) {
    g_music_on.store(on, std::memory_order_relaxed);
}
bool omx_music_enabled() {
    return g_music_on.load(std::memory_order_relaxed);
}

// One voice's sample, then its step: a square wave with a 64-sample fade-in
// and a 256-sample fade-out. The order of every float operation is fixed: the
// self-test figures depend on it.
static inline float voice_sample(omx_voice& v) {
    const float wave = v.phase < v.duty ? 1.0f : -1.0f;
    const int32_t elapsed = v.total - v.left;
    float attack = elapsed > 63 ? 1.0f : static_cast<float>(elapsed) / 64.0f;
    if (v.left <= 255) attack *= static_cast<float>(v.left) / 256.0f;
    const float s = (wave * v.amp) * attack;
    v.phase += v.inc;
    if (v.phase >= 1.0f) v.phase -= 1.0f;
    v.left -= 1;
    return s;
}

// One music channel's contribution at gain g; a rest or an empty list gives
// 0 but still counts down.
static inline float channel_sample(omx_channel& c, float g) {
    if (c.left <= 0) mus_advance(c);
    float s = 0.0f;
    if (c.gate && c.left > 0) {
        const float wave = c.phase < c.duty ? 1.0f : -1.0f;
        const int32_t elapsed = c.total - c.left;
        const float attack = elapsed > 89 ? 1.0f : static_cast<float>(elapsed) / 90.0f;
        const float body =
            (static_cast<float>(c.left) / static_cast<float>(c.total)) * 0.55f + 0.45f;
        float env = body * attack;
        if (c.left <= 159) env *= static_cast<float>(c.left) / 160.0f;
        c.phase += c.inc;
        if (c.phase >= 1.0f) c.phase -= 1.0f;
        s = (env * (c.amp * wave)) * g;
    }
    c.left -= 1;
    return s;
}

// The mixer, one sample at a time: the voices 0 to 7, then the lead, then the
// bass, summed in that order and clipped once. Even with every voice and both
// channels sounding this renders a few hundred times faster than real time,
// so it stays in its plain form.
void omx_sound::mix_samples(int16_t* out, int n, bool have_tune, float music_gain) {
    for (int i = 0; i < n; ++i) {
        float sum = 0.0f;
        for (omx_voice& v : g_voice) {
            if (v.left > 0) sum += voice_sample(v);
        }
        // Read per sample, so switching the music off freezes it mid-note.
        if (have_tune && g_music_on.load(std::memory_order_relaxed)) {
            sum += channel_sample(g_mus[0], music_gain);
            sum += channel_sample(g_mus[1], music_gain);
        }
        if (sum > 1.0f) {
            out[i] = static_cast<int16_t>(OUT_SCALE);
        } else if (sum < -1.0f) {
            out[i] = static_cast<int16_t>(-OUT_SCALE);
        } else {
            out[i] = static_cast<int16_t>(sum * OUT_SCALE);
        }
    }
}

void omx_sound::audio_cb(void*, Uint8* stream, int len) {
    std::memset(stream, 0, static_cast<size_t>(len));
    if (!g_lock) return;
    SDL_LockMutex(g_lock);
    const float gain = static_cast<float>(g_music_vol.load(std::memory_order_relaxed)) / 100.0f;
    const bool have_tune = g_have_tune;
    // Mixed a block at a time and stored byte by byte as little-endian 16 bit;
    // an odd trailing byte stays silent.
    int16_t block[1024];
    const int n = len / 2;
    for (int done = 0; done < n;) {
        const int k = std::min(n - done, 1024);
        mix_samples(block, k, have_tune, gain);
        for (int j = 0; j < k; ++j) {
            const uint16_t u = static_cast<uint16_t>(block[j]);
            stream[2 * (done + j)] = static_cast<Uint8>(u & 0xff);
            stream[2 * (done + j) + 1] = static_cast<Uint8>(u >> 8);
        }
        done += k;
    }
    SDL_UnlockMutex(g_lock);
}
