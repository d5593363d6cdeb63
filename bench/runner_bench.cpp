// The cost of one frame of runner play in mid-course (update and draw)
// against one clear of the whole canvas, the memory-bandwidth floor, measured
// in the same run.
#include <benchmark/benchmark.h>

#include "games/runner/runner_internal.h"

namespace {

uint32_t g_pixels[320 * 240];
omx_canvas g_cv{320, 240, g_pixels};

void BM_RunnerClearBaseline(benchmark::State& state) {
    for (auto _ : state) {
        omx_clear(&g_cv, 0xff000000u);
        benchmark::DoNotOptimize(g_pixels[0]);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RunnerClearBaseline);

// The player standing in the middle of the first course with the camera on
// it: blocks, coins, a pit, enemies walking and the hills all on screen. The
// player is put back now and then, so every measured frame plays.
void put_mid_course(runner::state& run) {
    run.pl.x = 1160.0f;
    run.pl.y = 192.0f;
    run.pl.vx = run.pl.vy = 0.0f;
    run.dead = false;
    run.time_left = 300.0f;
    run.cam = runner::camera_target(run);
}

void BM_RunnerFrameMidCourse(benchmark::State& state) {
    omx_set_seed(7);
    omx_set_players(1);
    omx_set_demo(false);
    omx_set_start_level(1);
    runner::state run{};
    runner::init(run);
    put_mid_course(run);
    omx_pad pads[2] = {};
    const float dt = 1.0f / 60.0f;
    int n = 0;
    for (auto _ : state) {
        if (++n % 1024 == 0) put_mid_course(run);
        runner::update(run, pads, 2, dt);
        runner::draw(run, &g_cv);
        benchmark::DoNotOptimize(g_pixels[0]);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RunnerFrameMidCourse);

}  // namespace
