// Every full screen's draw against a memset of the canvas, the physical limit
// of writing it, timed in the same run: the launcher, the options overlay
// over a game, and each game's one- and two-player picture after ten seconds
// of its demo (the runner then in mid-course). Only the draw is timed; the
// state under it is fixed, so every iteration draws the same picture.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/yardstick.h"
#include "games.h"
#include "shell/overlay.h"
#include "shell/scene.h"

namespace {

const omx_game* const* const GAMES = OMBRIX_GAME_TABLE;
constexpr int GAME_COUNT = OMBRIX_GAME_COUNT;
constexpr int DEMO_FRAMES = 600;

// Game `index` after DEMO_FRAMES frames of its demo for `players`.
const omx_game* start_demo(int index, int players) {
    omx_set_seed(7);
    omx_set_players(players);
    omx_set_demo(true);
    omx_set_start_level(1);
    const omx_game* g = GAMES[index];
    g->init();
    const omx_pad pads[2] = {};
    for (int f = 0; f < DEMO_FRAMES; ++f) g->update(pads, 2, 1.0f / 60.0f);
    return g;
}

void BM_ScreenLauncher(benchmark::State& state) {
    static omx_launcher l;
    omx_launcher_init(&l);
    omx_bench::measure(state, g_canvas,
                       [] { omx_launcher_draw(&l, &g_canvas, GAMES, GAME_COUNT); });
}
BENCHMARK(BM_ScreenLauncher)->UseManualTime();

// range(0): the game, range(1): the players.
void BM_ScreenGame(benchmark::State& state) {
    const omx_game* g =
        start_demo(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    state.SetLabel(g->id);
    omx_bench::measure(state, g_canvas, [g] { g->draw(&g_canvas); });
    g->shutdown();
    omx_set_demo(false);
}
BENCHMARK(BM_ScreenGame)->ArgsProduct({{0, 1, 2}, {1, 2}})->UseManualTime();

// The overlay over game range(0) in its two-player demo: `opening` times
// the step it opens in, which draws and darkens the scene it then keeps
// (once per opening); otherwise the steps after it, the frozen, darkened
// scene copied and the menu on top.
void overlay_over_game(benchmark::State& state, bool opening) {
    static omx_app app;
    std::memset(&app, 0, sizeof app);
    app.games = GAMES;
    app.game_count = GAME_COUNT;
    app.active = static_cast<int>(state.range(0));
    start_demo(app.active, 2);
    state.SetLabel(GAMES[app.active]->id);
    const omx_pad pads[2] = {};
    omx_overlay_open(&app);
    omx_overlay_step(&app, pads);
    omx_bench::measure(state, g_canvas, [&pads, opening] {
        if (opening) omx_overlay_open(&app);
        omx_overlay_step(&app, pads);
    });
    GAMES[app.active]->shutdown();
    omx_set_demo(false);
}

void BM_ScreenOverlayOverGame(benchmark::State& state) {
    overlay_over_game(state, false);
}
BENCHMARK(BM_ScreenOverlayOverGame)->DenseRange(0, 2)->UseManualTime();

void BM_ScreenOverlayOpening(benchmark::State& state) {
    overlay_over_game(state, true);
}
BENCHMARK(BM_ScreenOverlayOpening)->DenseRange(0, 2)->UseManualTime();

}  // namespace
