// The options overlay's full draw (the launcher underneath, the darkening and
// the menu) against one full-canvas clear, the memory-bandwidth floor.
#include <benchmark/benchmark.h>

#include <cstring>

#include "games.h"
#include "shell/overlay.h"
#include "shell/scene.h"

namespace {

void BM_ShellClear(benchmark::State& state) {
    for (auto _ : state) {
        omx_clear(&g_canvas, 0xFF102030u);
        benchmark::DoNotOptimize(g_canvas.pixels[0]);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ShellClear);

void BM_OverlayOverLauncher(benchmark::State& state) {
    static omx_app app;
    std::memset(&app, 0, sizeof app);
    app.games = OMBRIX_GAME_TABLE;
    app.game_count = OMBRIX_GAME_COUNT;
    app.active = -1;
    omx_launcher_init(&app.launcher);
    omx_overlay_open(&app);
    const omx_pad pads[2] = {};
    for (auto _ : state) {
        omx_overlay_step(&app, pads);
        benchmark::DoNotOptimize(g_canvas.pixels[0]);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_OverlayOverLauncher);

}  // namespace
