// The drawing primitives, text and sprites filling the whole canvas, and one
// full launcher frame, each against one full-canvas clear, the memory-
// bandwidth floor. "x_clear" is the case's time over a clear's, the two
// timed side by side in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

#include "core/game.h"
#include "games/capsule/capsule.h"
#include "games/drop/drop.h"
#include "games/runner/runner.h"
#include "gfx/canvas.h"
#include "launcher/launcher.h"

namespace {

uint32_t g_pixels[320 * 240];
omx_canvas g_cv{320, 240, g_pixels};

void touch() {
    benchmark::DoNotOptimize(g_pixels[0]);
    benchmark::ClobberMemory();
}

// Runs `draw` and then one clear in every iteration, timing each apart, so
// both see the same machine at the same moment. The case's own time is what
// the library reports; "x_clear" is its total over the clears' total.
template <typename F>
void measure(benchmark::State& state, F draw) {
    using clock = std::chrono::steady_clock;
    double case_s = 0.0, clear_s = 0.0;
    uint32_t shade = 0;
    for (auto _ : state) {
        const auto t0 = clock::now();
        draw();
        touch();
        const auto t1 = clock::now();
        omx_clear(&g_cv, 0xff000000u | (shade++ & 1));
        touch();
        const auto t2 = clock::now();
        const double s = std::chrono::duration<double>(t1 - t0).count();
        case_s += s;
        clear_s += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(s);
    }
    state.counters["x_clear"] = case_s / clear_s;
}

void BM_GfxClearBaseline(benchmark::State& state) {
    measure(state, [] { omx_clear(&g_cv, 0xff102030u); });
}
BENCHMARK(BM_GfxClearBaseline)->UseManualTime();

void BM_GfxRectOpaque(benchmark::State& state) {
    measure(state, [] { omx_rect(&g_cv, 0, 0, 320, 240, 0xff336699u); });
}
BENCHMARK(BM_GfxRectOpaque)->UseManualTime();

void BM_GfxRectTranslucent(benchmark::State& state) {
    measure(state, [] { omx_rect(&g_cv, 0, 0, 320, 240, 0x80336699u); });
}
BENCHMARK(BM_GfxRectTranslucent)->UseManualTime();

void BM_GfxGradient(benchmark::State& state) {
    measure(state, [] { omx_gradient(&g_cv, 0xff1b2233u, 0xff070910u); });
}
BENCHMARK(BM_GfxGradient)->UseManualTime();

void BM_GfxHlines(benchmark::State& state) {
    measure(state, [] {
        for (int y = 0; y < 240; ++y) omx_hline(&g_cv, 0, y, 320, 0xff336699u);
    });
}
BENCHMARK(BM_GfxHlines)->UseManualTime();

void BM_GfxVlines(benchmark::State& state) {
    measure(state, [] {
        for (int x = 0; x < 320; ++x) omx_vline(&g_cv, x, 0, 240, 0xff336699u);
    });
}
BENCHMARK(BM_GfxVlines)->UseManualTime();

void BM_GfxPixels(benchmark::State& state) {
    measure(state, [] {
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) omx_px(&g_cv, x, y, 0xff336699u);
    });
}
BENCHMARK(BM_GfxPixels)->UseManualTime();

// 120 nested outlines cover every pixel once (the corners twice).
void BM_GfxFrames(benchmark::State& state) {
    measure(state, [] {
        for (int i = 0; i < 120; ++i) omx_frame(&g_cv, i, i, 320 - 2 * i, 240 - 2 * i, 0xff336699u);
    });
}
BENCHMARK(BM_GfxFrames)->UseManualTime();

// 30 lines of 53 characters: every cell of the canvas holds a glyph.
void BM_GfxText(benchmark::State& state) {
    static const char line[] = "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123456789";
    measure(state, [] {
        for (int y = 0; y < 240; y += 8) omx_text(&g_cv, 1, y, line, 0xfff2f6ffu, 1);
    });
}
BENCHMARK(BM_GfxText)->UseManualTime();

void BM_GfxTextScale2(benchmark::State& state) {
    static const char line[] = "THE QUICK BROWN FOX JUMPS";
    measure(state, [] {
        for (int y = 0; y < 240; y += 16) omx_text(&g_cv, 2, y, line, 0xfff2f6ffu, 2);
    });
}
BENCHMARK(BM_GfxTextScale2)->UseManualTime();

// An 8x8 sprite at scale 4 tiled over the canvas, mirrored every other time.
void BM_GfxSprites(benchmark::State& state) {
    static const char* const rows[8] = {"..RRRR..", ".RGGGGR.", "RGBBBBGR", "RGB..BGR",
                                        "RGB..BGR", "RGBBBBGR", ".RGGGGR.", "..RRRR.."};
    static const omx_palette_entry palette[3] = {
        {'R', 0xffe23e32u}, {'G', 0xff5cc96eu}, {'B', 0x804a9ee2u}};
    measure(state, [] {
        for (int y = 0; y < 240; y += 32)
            for (int x = 0; x < 320; x += 32)
                omx_sprite(&g_cv, rows, 8, 8, x, y, palette, 3, 4, ((x + y) & 32) != 0);
    });
}
BENCHMARK(BM_GfxSprites)->UseManualTime();

// One launcher frame as the shell runs it: update, then the full draw.
void BM_LauncherFrame(benchmark::State& state) {
    static const omx_game* const list[3] = {&GAME_DROP, &GAME_CAPSULE, &GAME_RUNNER};
    static omx_launcher l;
    omx_launcher_init(&l);
    static const omx_pad pads[2] = {};
    measure(state, [] {
        int32_t chosen = -1;
        omx_launcher_update(&l, pads, 2, 3, &chosen, 1.0f / 60.0f);
        omx_launcher_draw(&l, &g_cv, list, 3);
    });
}
BENCHMARK(BM_LauncherFrame)->UseManualTime();

}  // namespace
