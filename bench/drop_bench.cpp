// The cost of one two-player demo frame of the falling-blocks game (both
// updates with the autopilot's planning, and the draw) against one clear of
// the whole canvas, the memory-bandwidth floor, measured in the same run.
#include <benchmark/benchmark.h>

#include <cstring>

#include "games/drop/drop_internal.h"

namespace {

uint32_t g_pixels[320 * 240];
omx_canvas g_cv{320, 240, g_pixels};

void BM_DropClearBaseline(benchmark::State& state) {
    for (auto _ : state) {
        omx_clear(&g_cv, 0xff000000u);
        benchmark::DoNotOptimize(g_pixels[0]);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DropClearBaseline);

// A match in mid play: both wells stacked and planning each frame. The match
// is restarted whenever a well tops out, so every measured frame plays.
void BM_DropDemoFrameTwoPlayers(benchmark::State& state) {
    omx_set_seed(7);
    omx_set_players(2);
    omx_set_demo(true);
    drop_init();
    omx_pad pads[2];
    std::memset(pads, 0, sizeof pads);
    const float dt = 1.0f / 60.0f;
    for (int f = 0; f < 600; ++f) drop_update(pads, 2, dt);
    for (auto _ : state) {
        if (g_p[0].over || g_p[1].over) drop_init();
        drop_update(pads, 2, dt);
        drop_draw(&g_cv);
        benchmark::DoNotOptimize(g_pixels[0]);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DropDemoFrameTwoPlayers);

// The planning alone: one target choice for one well.
void BM_DropChooseTarget(benchmark::State& state) {
    omx_set_seed(7);
    omx_set_players(2);
    omx_set_demo(true);
    drop_init();
    omx_pad pads[2];
    std::memset(pads, 0, sizeof pads);
    for (int f = 0; f < 600; ++f) drop_update(pads, 2, 1.0f / 60.0f);
    int rot = 0, col = 0;
    for (auto _ : state) {
        choose_target(g_p[0], &rot, &col);
        benchmark::DoNotOptimize(rot);
        benchmark::DoNotOptimize(col);
    }
}
BENCHMARK(BM_DropChooseTarget);

// The draw alone, of a match where both wells have topped out.
void BM_DropDrawFrozen(benchmark::State& state) {
    omx_set_seed(7);
    omx_set_players(2);
    omx_set_demo(true);
    drop_init();
    omx_pad pads[2];
    std::memset(pads, 0, sizeof pads);
    while (!(g_p[0].over && g_p[1].over)) drop_update(pads, 2, 1.0f / 60.0f);
    for (auto _ : state) {
        drop_draw(&g_cv);
        benchmark::DoNotOptimize(g_pixels[0]);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DropDrawFrozen);

}  // namespace
