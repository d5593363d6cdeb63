// The mixer at its busiest: all eight effect voices and both music channels
// sounding. "x_realtime" is seconds of audio rendered per second of work.
#include <benchmark/benchmark.h>

#include "audio/sound_internal.h"
#include "games/drop/drop_internal.h"
#include "launcher/launcher.h"

using namespace omx_sound;

namespace {

// Eight tones long enough to outlast any run, and a tune in its intense
// variant so both channels change notes often.
void start_everything() {
    // The self-test makes the mutex without opening a device.
    char text[160];
    omx_audio_selftest(&LAUNCHER_TUNE, text, sizeof text);
    g_enabled = 1;
    for (int i = 0; i < OMX_VOICES; ++i) omx_sfx(220 + 110 * i, 40000000, 45);
    omx_music_play(&drop::TUNE);
    omx_music_intensity(1);
}

void report(benchmark::State& state, int per_iteration) {
    const double samples = static_cast<double>(state.iterations()) * per_iteration;
    state.SetItemsProcessed(static_cast<int64_t>(samples));
    state.counters["x_realtime"] =
        benchmark::Counter(samples / OMX_RATE, benchmark::Counter::kIsRate);
}

// The device callback on one buffer of 1024 samples, lock and byte stores
// included.
void BM_audio_callback(benchmark::State& state) {
    start_everything();
    uint8_t buf[2048];
    for (auto _ : state) {
        audio_cb(nullptr, buf, sizeof buf);
        benchmark::DoNotOptimize(buf);
    }
    report(state, 1024);
}
BENCHMARK(BM_audio_callback);

// The per-sample loop alone, as the self-test runs it.
void BM_audio_mix(benchmark::State& state) {
    start_everything();
    int16_t out[1024];
    for (auto _ : state) {
        mix_samples(out, 1024, g_have_tune, 0.45f);
        benchmark::DoNotOptimize(out);
    }
    report(state, 1024);
}
BENCHMARK(BM_audio_mix);

}  // namespace
