// The cost of one two-player demo frame of the capsule game (both updates
// with the autopilot's search, and the draw) against one clear of the whole
// canvas, the memory-bandwidth floor, measured in the same run.
#include <benchmark/benchmark.h>

#include "games/capsule/capsule_internal.h"

namespace {

uint32_t g_pixels[320 * 240];
omx_canvas g_cv{320, 240, g_pixels};

void BM_CapsuleClearBaseline(benchmark::State& state) {
    for (auto _ : state) {
        omx_clear(&g_cv, 0xff000000u);
        benchmark::DoNotOptimize(g_pixels[0]);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CapsuleClearBaseline);

bool over(const capsule::player& p) {
    return p.phase == capsule::FULL || p.phase == capsule::LEVEL_CLEAR;
}

// Both bottles in play, the autopilot searching every frame. A demo bottle
// stays on its banner, so the game starts again whenever one ends.
void BM_CapsuleDemoFrameTwoPlayers(benchmark::State& state) {
    omx_set_seed(7);
    omx_set_players(2);
    capsule::state game{};
    capsule::init(game);
    const omx_pad pads[2] = {};
    const float dt = 1.0f / 60.0f;
    for (int f = 0; f < 120; ++f) capsule::update(game, pads, true, dt);
    for (auto _ : state) {
        if (over(game.p[0]) || over(game.p[1])) capsule::init(game);
        capsule::update(game, pads, true, dt);
        capsule::draw(game, &g_cv);
        benchmark::DoNotOptimize(g_pixels[0]);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CapsuleDemoFrameTwoPlayers);

// The search alone, for one bottle.
void BM_CapsuleChooseTarget(benchmark::State& state) {
    omx_set_seed(7);
    omx_set_players(2);
    capsule::state game{};
    capsule::init(game);
    for (auto _ : state) {
        capsule::placement to = capsule::choose_target(game.p[0]);
        benchmark::DoNotOptimize(to);
    }
}
BENCHMARK(BM_CapsuleChooseTarget);

}  // namespace
