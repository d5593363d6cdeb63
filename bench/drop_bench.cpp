// The cost of one two-player demo frame of the falling-blocks game (both
// updates with the autopilot's planning, and the draw) against one clear of
// the whole canvas, the memory-bandwidth floor, measured in the same run.
#include <benchmark/benchmark.h>

#include "games/drop/drop_internal.h"

namespace {

uint32_t g_pixels[320 * 240];
drop::state g_match;
omx_canvas g_cv{320, 240, g_pixels};

const omx_pad NO_PADS[2] = {};
constexpr float DT = 1.0f / 60.0f;

// A two-player demo match from seed 7, played until `done` says so.
template <typename Done>
void start_demo_match(Done done) {
    omx_set_seed(7);
    omx_set_players(2);
    omx_set_demo(true);
    drop::init(g_match);
    while (!done()) drop::update(g_match, NO_PADS, DT);
}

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
    int f = 0;
    start_demo_match([&] { return f++ == 600; });
    for (auto _ : state) {
        if (g_match.p[0].over || g_match.p[1].over) drop::init(g_match);
        drop::update(g_match, NO_PADS, DT);
        drop::draw(g_match, &g_cv);
        benchmark::DoNotOptimize(g_pixels[0]);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DropDemoFrameTwoPlayers);

// The planning alone: one target choice for one well.
void BM_DropChooseTarget(benchmark::State& state) {
    int f = 0;
    start_demo_match([&] { return f++ == 600; });
    int rot = 0, col = 0;
    for (auto _ : state) {
        drop::choose_target(g_match.p[0], &rot, &col);
        benchmark::DoNotOptimize(rot);
        benchmark::DoNotOptimize(col);
    }
}
BENCHMARK(BM_DropChooseTarget);

// The draw alone, of a match where both wells have topped out.
void BM_DropDrawFrozen(benchmark::State& state) {
    start_demo_match([] { return g_match.p[0].over && g_match.p[1].over; });
    for (auto _ : state) {
        drop::draw(g_match, &g_cv);
        benchmark::DoNotOptimize(g_pixels[0]);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DropDrawFrozen);

}  // namespace
