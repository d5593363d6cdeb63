// The yardstick every drawing benchmark is judged by: a memset of the
// canvas's bytes, the physical limit of a full-canvas write, timed in the same
// iteration as the case so both see the same machine at the same moment. A
// full-canvas clear is timed too, so the older clear-relative figures stay
// comparable.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "gfx/canvas.h"

namespace omx_bench {

inline uint32_t g_pixels[320 * 240];
inline omx_canvas g_cv{320, 240, g_pixels};

inline void touch(const omx_canvas& c) {
    benchmark::DoNotOptimize(c.pixels[0]);
    benchmark::ClobberMemory();
}

// Runs `draw`, a memset and a clear of `cv` in every iteration, each timed
// apart. The library reports the case's own time; "x_memset" and "x_clear"
// are its total over the memsets' and the clears' totals.
template <typename F>
void measure(benchmark::State& state, omx_canvas& cv, F draw) {
    using clock = std::chrono::steady_clock;
    double case_s = 0.0, memset_s = 0.0, clear_s = 0.0;
    const size_t bytes = static_cast<size_t>(cv.w) * cv.h * sizeof(uint32_t);
    uint32_t shade = 0;
    for (auto _ : state) {
        const auto t0 = clock::now();
        draw();
        touch(cv);
        const auto t1 = clock::now();
        std::memset(cv.pixels, static_cast<int>(shade & 1), bytes);
        touch(cv);
        const auto t2 = clock::now();
        omx_clear(&cv, 0xff000000u | (shade++ & 1));
        touch(cv);
        const auto t3 = clock::now();
        const double s = std::chrono::duration<double>(t1 - t0).count();
        case_s += s;
        memset_s += std::chrono::duration<double>(t2 - t1).count();
        clear_s += std::chrono::duration<double>(t3 - t2).count();
        state.SetIterationTime(s);
    }
    state.counters["x_memset"] = case_s / memset_s;
    state.counters["x_clear"] = case_s / clear_s;
}

template <typename F>
void measure(benchmark::State& state, F draw) {
    measure(state, g_cv, draw);
}

// The horizontal runs of pixels that `draw` writes, found by drawing once
// onto a canvas of zeros.
struct run {
    int x, y, length;
};
template <typename F>
std::vector<run> runs_of(F draw) {
    std::memset(g_pixels, 0, sizeof g_pixels);
    draw();
    std::vector<run> runs;
    for (int y = 0; y < g_cv.h; ++y) {
        const uint32_t* row = g_pixels + y * g_cv.w;
        for (int x = 0; x < g_cv.w;) {
            if (!row[x]) {
                ++x;
                continue;
            }
            int end = x;
            while (end < g_cv.w && row[end]) ++end;
            runs.push_back({x, y, end - x});
            x = end;
        }
    }
    return runs;
}

// Like measure, and also times the same pixels written as opaque rows
// (omx_hline over every run `draw` writes): "x_rows" is the case's total
// over theirs, the cost of the shape beyond the pixels it covers.
template <typename F>
void measure_vs_rows(benchmark::State& state, F draw) {
    using clock = std::chrono::steady_clock;
    const std::vector<run> runs = runs_of(draw);
    double case_s = 0.0, rows_s = 0.0, memset_s = 0.0;
    uint32_t shade = 0;
    for (auto _ : state) {
        const auto t0 = clock::now();
        draw();
        touch(g_cv);
        const auto t1 = clock::now();
        for (const run& r : runs) omx_hline(&g_cv, r.x, r.y, r.length, 0xff336699u);
        touch(g_cv);
        const auto t2 = clock::now();
        std::memset(g_pixels, static_cast<int>(shade++ & 1), sizeof g_pixels);
        touch(g_cv);
        const auto t3 = clock::now();
        const double s = std::chrono::duration<double>(t1 - t0).count();
        case_s += s;
        rows_s += std::chrono::duration<double>(t2 - t1).count();
        memset_s += std::chrono::duration<double>(t3 - t2).count();
        state.SetIterationTime(s);
    }
    state.counters["x_memset"] = case_s / memset_s;
    state.counters["x_rows"] = case_s / rows_s;
}

}  // namespace omx_bench
