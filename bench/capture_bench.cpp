// Captures against one full-canvas clear: one PNG picture of a game frame,
// one GIF frame of a game in motion (the recorder's thread pays this), and
// the frame loop's own share of a clip, handing a canvas to the recorder.
// "x_clear" is the case's time over a clear's, the two timed side by side.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "capture/capture.h"
#include "core/game.h"
#include "games/drop/drop.h"
#include "games/runner/runner.h"

namespace {

using clock_type = std::chrono::steady_clock;

uint32_t g_pixels[320 * 240];
omx_canvas g_cv{320, 240, g_pixels};

double seconds_since(clock_type::time_point t0) {
    return std::chrono::duration<double>(clock_type::now() - t0).count();
}

double clear_once() {
    static uint32_t shade = 0;
    const auto t0 = clock_type::now();
    omx_clear(&g_cv, 0xff000000u | (shade++ & 1));
    benchmark::DoNotOptimize(g_pixels[0]);
    benchmark::ClobberMemory();
    return seconds_since(t0);
}

// Every second frame of a two-player demo, as a clip at 30 frames/s takes
// them.
std::vector<std::vector<uint32_t>> demo_frames(const omx_game* g, int count) {
    omx_set_seed(7);
    omx_set_demo(true);
    omx_set_players(2);
    g->init();
    const omx_pad pads[2] = {};
    std::vector<std::vector<uint32_t>> frames;
    for (int i = 0; i < 2 * count; ++i) {
        g->update(pads, 2, 1.0f / 60.0f);
        g->draw(&g_cv);
        if (i % 2) frames.emplace_back(g_pixels, g_pixels + 320 * 240);
    }
    g->shutdown();
    return frames;
}

void BM_CapturePng(benchmark::State& state) {
    const auto frames = demo_frames(&GAME_DROP, 1);
    omx_canvas c{320, 240, const_cast<uint32_t*>(frames[0].data())};
    double case_s = 0.0, clear_s = 0.0;
    for (auto _ : state) {
        const auto t0 = clock_type::now();
        benchmark::DoNotOptimize(omx_write_png(&c, "/dev/null"));
        const double s = seconds_since(t0);
        case_s += s;
        clear_s += clear_once();
        state.SetIterationTime(s);
    }
    state.counters["x_clear"] = case_s / clear_s;
}
BENCHMARK(BM_CapturePng)->UseManualTime();

// The drop demo changes a few cells a frame; the runner scrolls, so nearly
// every pixel changes.
void BM_CaptureGifFrame(benchmark::State& state) {
    const auto frames = demo_frames(state.range(0) ? &GAME_RUNNER : &GAME_DROP, 120);
    omx_gif gif;
    if (!omx_gif_open(&gif, "/dev/null", 320, 240, 1)) {
        state.SkipWithError("cannot open /dev/null");
        return;
    }
    double case_s = 0.0, clear_s = 0.0;
    size_t k = 0;
    for (auto _ : state) {
        const auto t0 = clock_type::now();
        omx_gif_frame(&gif, frames[k++ % frames.size()].data(), 3);
        const double s = seconds_since(t0);
        case_s += s;
        clear_s += clear_once();
        state.SetIterationTime(s);
    }
    omx_gif_close(&gif);
    state.counters["x_clear"] = case_s / clear_s;
    state.SetLabel(state.range(0) ? "runner" : "drop");
}
BENCHMARK(BM_CaptureGifFrame)->Arg(0)->Arg(1)->UseManualTime();

// The frame loop's side: a copy into a free slot. Between frames the
// encoder gets the time a 30 frames/s clip would leave it.
void BM_CaptureClipHandOver(benchmark::State& state) {
    const auto frames = demo_frames(&GAME_RUNNER, 60);
    if (!omx_clip_start("/dev/null", 320, 240, 1)) {
        state.SkipWithError("cannot start a clip");
        return;
    }
    double case_s = 0.0, clear_s = 0.0;
    int64_t t = 0, dropped = 0;
    for (auto _ : state) {
        const auto t0 = clock_type::now();
        dropped +=
            !omx_clip_add(frames[static_cast<size_t>(t) % frames.size()].data(), 3 * t, false);
        const double s = seconds_since(t0);
        case_s += s;
        clear_s += clear_once();
        state.SetIterationTime(s);
        ++t;
        std::this_thread::sleep_for(std::chrono::milliseconds(33));
    }
    omx_clip_finish(3 * t);
    state.counters["x_clear"] = case_s / clear_s;
    state.counters["dropped"] = static_cast<double>(dropped);
}
BENCHMARK(BM_CaptureClipHandOver)->Iterations(60)->UseManualTime();

}  // namespace
