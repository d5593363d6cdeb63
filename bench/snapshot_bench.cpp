// Snapshots against the floor they are judged by: save, restore and the
// checksum of each scene's state, each timed in the same iteration as a
// memcpy of the same bytes ("x_memcpy" is the case's total over the copies'
// total), five runs each for the spread. The rewind history's cost per step
// and its bytes per minute of play come from ten minutes of each demo.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "games.h"
#include "shell/events.h"
#include "shell/input.h"
#include "shell/overlay.h"
#include "shell/replay_session.h"
#include "shell/rewind.h"
#include "shell/scene.h"
#include "shell/snapshot.h"
#include "shell/step.h"

namespace {

using bench_clock = std::chrono::steady_clock;

const omx_game* const* const GAMES = OMBRIX_GAME_TABLE;
omx_app g_app;
omx_snapshot g_snap;
omx_snapshot g_copy;

// Scene 0 is the launcher, 1 + i game i, two players in the demo; the state
// is taken a few seconds in, so that the boards are not empty.
omx_app* scene(int index, int steps = 600) {
    std::memset(&g_app, 0, sizeof g_app);
    g_app.games = GAMES;
    g_app.game_count = 3;
    g_app.active = -1;
    omx_set_seed(7);
    omx_set_players(2);
    omx_set_demo(true);
    omx_launcher_init(&g_app.launcher);
    omx_enter_game(&g_app, index - 1, ENTER_AT_START);
    for (int k = 0; k < steps; ++k, ++g_app.frame) omx_run_step(&g_app);
    return &g_app;
}

double seconds(bench_clock::time_point a, bench_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// `body` then a memcpy of the snapshot's canonical bytes, timed apart. The
// time shown is of a batch; "ns" and "memcpy_ns" are per call.
template <typename F>
void against_memcpy(benchmark::State& state, F body) {
    omx_app* app = scene(static_cast<int>(state.range(0)));
    omx_snap_save(app, &g_snap);
    const size_t bytes = omx_snap_size(&g_snap);
    double case_s = 0.0, copy_s = 0.0;
    // A batch of each per reading, so that the clock's own cost (tens of
    // nanoseconds) does not count as the case's.
    constexpr int BATCH = 32;
    for (auto _ : state) {
        const auto t0 = bench_clock::now();
        for (int i = 0; i < BATCH; ++i) {
            body(app);
            benchmark::ClobberMemory();
        }
        const auto t1 = bench_clock::now();
        for (int i = 0; i < BATCH; ++i) {
            std::memcpy(&g_copy, &g_snap, bytes);
            benchmark::ClobberMemory();
        }
        const auto t2 = bench_clock::now();
        case_s += seconds(t0, t1);
        copy_s += seconds(t1, t2);
        state.SetIterationTime(seconds(t0, t1));
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["x_memcpy"] = case_s / copy_s;
    const double n = BATCH * static_cast<double>(state.iterations());
    state.counters["ns"] = 1e9 * case_s / n;
    state.counters["memcpy_ns"] = 1e9 * copy_s / n;
}

void scenes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"scene"})->DenseRange(0, 3)->UseManualTime()->Repetitions(5);
}

void BM_SnapshotSave(benchmark::State& state) {
    against_memcpy(state, [](omx_app* app) { omx_snap_save(app, &g_snap); });
}
BENCHMARK(BM_SnapshotSave)->Apply(scenes);

void BM_SnapshotRestore(benchmark::State& state) {
    against_memcpy(state, [](omx_app* app) { omx_snap_restore(app, &g_snap); });
}
BENCHMARK(BM_SnapshotRestore)->Apply(scenes);

void BM_SnapshotSaveAndRestore(benchmark::State& state) {
    against_memcpy(state, [](omx_app* app) {
        omx_snap_save(app, &g_snap);
        omx_snap_restore(app, &g_snap);
    });
}
BENCHMARK(BM_SnapshotSaveAndRestore)->Apply(scenes);

void BM_SnapshotChecksum(benchmark::State& state) {
    against_memcpy(state, [](omx_app*) { benchmark::DoNotOptimize(omx_snap_checksum(&g_snap)); });
}
BENCHMARK(BM_SnapshotChecksum)->Apply(scenes);

// Ten minutes of a demo with the history on: the time of its per-step
// addition, and what the ten minutes take.
void BM_RewindHistoryTenMinutes(benchmark::State& state) {
    constexpr int STEPS = 10 * 60 * STEP_HZ;
    for (auto _ : state) {
        omx_app* app = scene(static_cast<int>(state.range(0)), 0);
        static omx_rewind history;
        omx_rewind_enable(&history);
        double add_s = 0.0;
        for (int k = 0; k < STEPS; ++k, ++app->frame) {
            omx_run_step(app);
            const auto t0 = bench_clock::now();
            omx_rewind_after_step(&history, app);
            add_s += seconds(t0, bench_clock::now());
        }
        state.SetIterationTime(add_s / STEPS);
        const omx_rewind_stats u = omx_rewind_usage(&history);
        state.counters["states_kept"] = static_cast<double>(u.states);
        state.counters["bytes"] = static_cast<double>(u.bytes);
        state.counters["bytes_per_minute"] =
            static_cast<double>(u.bytes) / (static_cast<double>(u.states) / (60.0 * STEP_HZ));
        state.counters["dropped"] = static_cast<double>(u.dropped);
    }
}
BENCHMARK(BM_RewindHistoryTenMinutes)
    ->ArgNames({"game"})
    ->DenseRange(1, 3)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
