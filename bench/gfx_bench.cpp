// The drawing primitives, text and sprites filling the whole canvas, and one
// full launcher frame, each against a memset of the canvas (the physical
// limit) and a full-canvas clear timed in the same run. The shapes that are
// not rows (vertical lines, frames, text, sprites) are also timed against the
// same pixels written as opaque rows.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/yardstick.h"
#include "core/game.h"
#include "games.h"
#include "gfx/canvas.h"
#include "launcher/launcher.h"

namespace {

using omx_bench::g_cv;
using omx_bench::measure;
using omx_bench::measure_vs_rows;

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

// The options overlay's darkening of the whole canvas.
void BM_GfxDarken(benchmark::State& state) {
    measure(state, [] { omx_darken(&g_cv); });
}
BENCHMARK(BM_GfxDarken)->UseManualTime();

void BM_GfxHlines(benchmark::State& state) {
    measure(state, [] {
        for (int y = 0; y < 240; ++y) omx_hline(&g_cv, 0, y, 320, 0xff336699u);
    });
}
BENCHMARK(BM_GfxHlines)->UseManualTime();

void BM_GfxVlines(benchmark::State& state) {
    measure_vs_rows(state, [] {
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
    measure_vs_rows(state, [] {
        for (int i = 0; i < 120; ++i) omx_frame(&g_cv, i, i, 320 - 2 * i, 240 - 2 * i, 0xff336699u);
    });
}
BENCHMARK(BM_GfxFrames)->UseManualTime();

// 30 lines of 53 characters: every cell of the canvas holds a glyph.
void BM_GfxText(benchmark::State& state) {
    static const char line[] = "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123456789";
    measure_vs_rows(state, [] {
        for (int y = 0; y < 240; y += 8) omx_text(&g_cv, 1, y, line, 0xfff2f6ffu, 1);
    });
}
BENCHMARK(BM_GfxText)->UseManualTime();

void BM_GfxTextScale2(benchmark::State& state) {
    static const char line[] = "THE QUICK BROWN FOX JUMPS";
    measure_vs_rows(state, [] {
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
    measure_vs_rows(state, [] {
        for (int y = 0; y < 240; y += 32)
            for (int x = 0; x < 320; x += 32)
                omx_sprite(&g_cv, rows, 8, 8, x, y, palette, 3, 4, ((x + y) & 32) != 0);
    });
}
BENCHMARK(BM_GfxSprites)->UseManualTime();

// One launcher frame as the shell runs it: update, then the full draw.
void BM_LauncherFrame(benchmark::State& state) {
    static omx_launcher l;
    omx_launcher_init(&l);
    static const omx_pad pads[2] = {};
    measure(state, [] {
        int32_t chosen = -1;
        omx_launcher_update(&l, pads, 2, OMBRIX_GAME_COUNT, &chosen, 1.0f / 60.0f);
        omx_launcher_draw(&l, &g_cv, OMBRIX_GAME_TABLE, OMBRIX_GAME_COUNT);
    });
}
BENCHMARK(BM_LauncherFrame)->UseManualTime();

}  // namespace
