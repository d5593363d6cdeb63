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
    if (g_enabled == 0 || !g_lock || hz <= 0 || ms <= 0) return;
    // The effect volume is taken now: a later change leaves this tone alone.
    const float amp = (static_cast<float>(g_sfx_vol.load(std::memory_order_relaxed)) / 100.0f) *
                      (static_cast<float>(volume) / 100.0f);
    SDL_LockMutex(g_lock);
    start_tone(hz, ms, amp);
    SDL_UnlockMutex(g_lock);
}

void omx_jingle(const int* hz, const int* ms, int count) {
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

// The mixer. The rule is per sample: the voices 0 to 7, then the lead, then
// the bass are summed in that order and clipped once. It is carried out a
// block at a time, in one pass per kind of work, with four lanes to a vector
// where neighbouring samples or voices do the same thing; every lane does
// exactly the single-precision operations of the rule, in its order, so the
// output is the same to the bit. Three facts make the shortcuts exact: a
// multiply by 1 changes nothing, min(x, 64) / 64 is exactly 1 from 64 on,
// and a silent part may add +0, because the sum starts at +0 and a sum that
// starts there is never -0.
typedef float quad_f __attribute__((vector_size(16)));
typedef int32_t quad_i __attribute__((vector_size(16)));

constexpr int MIX_BLOCK = 256;

static inline quad_f splat(float x) {
    return quad_f{} + x;
}
static inline quad_f quad_min(quad_f a, float b) {
    return a < splat(b) ? a : splat(b);
}
static inline quad_f quad_and(quad_f a, quad_i mask) {
    return reinterpret_cast<quad_f>(reinterpret_cast<quad_i>(a) & mask);
}
// +x where the mask is set, else -x
static inline quad_f quad_sign(quad_f x, quad_i plus) {
    return reinterpret_cast<quad_f>(reinterpret_cast<quad_i>(x) ^ ((quad_i{} + INT32_MIN) & ~plus));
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

// Adds one channel into sum[0..k) on the samples where the music is on.
// Four samples inside one note take one vector pass; only the phase steps
// one sample after the other.
static void channel_block(omx_channel& chan, float g, const bool* on, float* sum, int k) {
    omx_channel c = chan;  // a copy the stores into sum cannot alias
    int i = 0;
    for (; i + 4 <= k; i += 4) {
        if (!(on[i] && on[i + 1] && on[i + 2] && on[i + 3] && c.left >= 4)) {
            for (int t = 0; t < 4; ++t) {
                if (on[i + t]) sum[i + t] += channel_sample(c, g);
            }
            continue;
        }
        if (c.gate) {
            float ph[4];
            for (int t = 0; t < 4; ++t) {
                ph[t] = c.phase;
                c.phase += c.inc;
                if (c.phase >= 1.0f) c.phase -= 1.0f;
            }
            // Gathered by shuffles, not through memory, which would stall.
            const quad_f p01 = __builtin_shufflevector(splat(ph[0]), splat(ph[1]), 0, 4, 1, 5);
            const quad_f p23 = __builtin_shufflevector(splat(ph[2]), splat(ph[3]), 0, 4, 1, 5);
            const quad_f phase = __builtin_shufflevector(p01, p23, 0, 1, 4, 5);
            const quad_i left_i = (quad_i{} + c.left) - quad_i{0, 1, 2, 3};
            const quad_f left = __builtin_convertvector(left_i, quad_f);
            const quad_f body = (left / splat(static_cast<float>(c.total))) * 0.55f + 0.45f;
            quad_f env = body;
            // Past the fade-in and short of the fade-out both factors are
            // exactly 1, and the divisions are skipped.
            if (c.total - c.left < 90) {
                const quad_i elapsed = (quad_i{} + c.total) - left_i;
                env = env * (quad_min(__builtin_convertvector(elapsed, quad_f), 90.0f) / 90.0f);
            }
            if (c.left - 3 < 160) env = env * (quad_min(left, 160.0f) / 160.0f);
            const quad_f s = (env * quad_sign(splat(c.amp), phase < c.duty)) * g;
            quad_f acc;
            std::memcpy(&acc, &sum[i], sizeof acc);
            acc += s;
            std::memcpy(&sum[i], &acc, sizeof acc);
        }
        c.left -= 4;
    }
    for (; i < k; ++i) {
        if (on[i]) sum[i] += channel_sample(c, g);
    }
    chan = c;
}

namespace {
// Four voices side by side, one lane each.
struct voice_quad {
    quad_f phase, inc, amp, duty;
    quad_i left, total;
};
enum quad_mode { QUAD_SILENT, QUAD_STEADY, QUAD_FULL };
}  // namespace

// One sample of four voices: their contributions, and their step.
static inline quad_f quad_sample(voice_quad& q) {
    const quad_i on = q.left > 0;  // all ones where the voice sounds
    const quad_f wave_amp = quad_sign(q.amp, q.phase < q.duty);
    // The fade-in over the first 64 samples, and the fade-out over the last
    // 256 as a factor that is exactly 1 before them.
    const quad_f elapsed = __builtin_convertvector(q.total - q.left, quad_f);
    const quad_f attack = quad_min(elapsed, 64.0f) / 64.0f;
    const quad_f fade = quad_min(__builtin_convertvector(q.left, quad_f), 256.0f) / 256.0f;
    const quad_f v = quad_and(wave_amp * (attack * fade), on);
    const quad_f next = q.phase + quad_and(q.inc, on);
    q.phase = next - quad_and(splat(1.0f), next >= 1.0f);
    q.left += on;  // minus one where sounding
    return v;
}

// The same for four voices that are all silent or at full level through the
// block, where the contribution is wave x amp; `left` is counted down once
// for the block.
static inline quad_f quad_steady(voice_quad& q, quad_i on) {
    const quad_f wave_amp = quad_sign(q.amp, q.phase < q.duty);
    const quad_f next = q.phase + quad_and(q.inc, on);
    q.phase = next - quad_and(splat(1.0f), next >= 1.0f);
    return quad_and(wave_amp, on);
}

// How four voices behave over the next k samples.
static quad_mode mode_for(const voice_quad& q, int k) {
    bool silent = true, steady = true;
    for (int j = 0; j < 4; ++j) {
        if (q.left[j] <= 0) continue;
        silent = false;
        if (q.total[j] - q.left[j] < 64 || q.left[j] - (k - 1) < 256) steady = false;
    }
    return silent ? QUAD_SILENT : steady ? QUAD_STEADY : QUAD_FULL;
}

// Turns four vectors of four around: lane t of out[j] is lane j of in[t].
static inline void transpose(quad_f (&m)[4]) {
    const quad_f t0 = __builtin_shufflevector(m[0], m[1], 0, 4, 1, 5);
    const quad_f t1 = __builtin_shufflevector(m[0], m[1], 2, 6, 3, 7);
    const quad_f t2 = __builtin_shufflevector(m[2], m[3], 0, 4, 1, 5);
    const quad_f t3 = __builtin_shufflevector(m[2], m[3], 2, 6, 3, 7);
    m[0] = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
    m[1] = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
    m[2] = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
    m[3] = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}

// Adds the eight voices into sum[0..k), which holds +0.
static void voices_block(voice_quad (&q)[2], float* sum, int k) {
    quad_mode mode[2];
    quad_i on[2];
    for (int h = 0; h < 2; ++h) {
        mode[h] = mode_for(q[h], k);
        on[h] = q[h].left > 0;
    }
    int i = 0;
    // Four samples at a time, turned so that each lane is a sample; both
    // groups of four in one loop, so that their phase steps run side by side.
    for (; i + 4 <= k; i += 4) {
        quad_f s;
        std::memcpy(&s, &sum[i], sizeof s);
        for (int h = 0; h < 2; ++h) {
            if (mode[h] == QUAD_SILENT) continue;
            quad_f m[4];
            for (int t = 0; t < 4; ++t) {
                m[t] = mode[h] == QUAD_STEADY ? quad_steady(q[h], on[h]) : quad_sample(q[h]);
            }
            transpose(m);
            for (int j = 0; j < 4; ++j) s += m[j];
        }
        std::memcpy(&sum[i], &s, sizeof s);
    }
    for (; i < k; ++i) {
        for (int h = 0; h < 2; ++h) {
            if (mode[h] == QUAD_SILENT) continue;
            const quad_f m = mode[h] == QUAD_STEADY ? quad_steady(q[h], on[h]) : quad_sample(q[h]);
            for (int j = 0; j < 4; ++j) sum[i] += m[j];
        }
    }
    for (int h = 0; h < 2; ++h) {
        if (mode[h] == QUAD_STEADY) q[h].left -= (quad_i{} + k) & on[h];
    }
}

void omx_sound::mix_samples(int16_t* out, int n, bool have_tune, float music_gain) {
    voice_quad q[2];
    for (int j = 0; j < OMX_VOICES; ++j) {
        voice_quad& d = q[j / 4];
        const omx_voice& v = g_voice[j];
        d.phase[j % 4] = v.phase;
        d.inc[j % 4] = v.inc;
        d.amp[j % 4] = v.amp;
        d.duty[j % 4] = v.duty;
        d.left[j % 4] = v.left;
        d.total[j % 4] = v.total;
    }

    alignas(16) float sum[MIX_BLOCK];
    bool music[MIX_BLOCK];
    for (int base = 0; base < n; base += MIX_BLOCK) {
        const int k = std::min(n - base, MIX_BLOCK);
        for (int i = 0; i < k; ++i) sum[i] = 0.0f;
        voices_block(q, sum, k);

        if (have_tune) {
            // Read per sample, so switching the music off freezes it mid-note.
            for (int i = 0; i < k; ++i) music[i] = g_music_on.load(std::memory_order_relaxed);
            channel_block(g_mus[0], music_gain, music, sum, k);
            channel_block(g_mus[1], music_gain, music, sum, k);
        }

        // One hard clip after everything is summed. Clamping to -1..1 before
        // the multiply gives the clipped values, 1 x 9000 and -1 x 9000, and
        // keeps every conversion in range.
        int i = 0;
        for (; i + 4 <= k; i += 4) {
            quad_f x;
            std::memcpy(&x, &sum[i], sizeof x);
            x = x > 1.0f ? splat(1.0f) : x;
            x = x < -1.0f ? splat(-1.0f) : x;
            const quad_i v = __builtin_convertvector(x * OUT_SCALE, quad_i);
            for (int t = 0; t < 4; ++t) out[base + i + t] = static_cast<int16_t>(v[t]);
        }
        for (; i < k; ++i) {
            int16_t s;
            if (sum[i] > 1.0f) {
                s = 9000;
            } else if (sum[i] < -1.0f) {
                s = -9000;
            } else {
                s = static_cast<int16_t>(sum[i] * OUT_SCALE);
            }
            out[base + i] = s;
        }
    }

    for (int j = 0; j < OMX_VOICES; ++j) {
        g_voice[j].phase = q[j / 4].phase[j % 4];
        g_voice[j].left = q[j / 4].left[j % 4];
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
