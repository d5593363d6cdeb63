// A windowed frame's own CPU cost on SDL's software renderer (events, one
// step of the two-player drop demo, the upload and the present, at scale 1 and
// 3) against one full-canvas clear. The dummy video driver keeps the display
// server out of the figure.
#include <benchmark/benchmark.h>

#include <cstring>

#include "games/drop/drop.h"
#include "shell/events.h"
#include "shell/present.h"
#include "shell/run.h"

namespace {

void BM_WindowedFrame(benchmark::State& state) {
    SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    if (SDL_Init(SDL_INIT_VIDEO) != 0 || !omx_open_video()) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    const int scale = static_cast<int>(state.range(0));
    SDL_SetWindowSize(omx_window(), 320 * scale, 240 * scale);
    omx_set_scanlines(scale > 1);
    static omx_app app;
    std::memset(&app, 0, sizeof app);
    static const omx_game* const games[] = {&GAME_DROP};
    app.games = games;
    app.game_count = 1;
    app.active = 0;
    omx_set_players(2);
    omx_set_demo(true);
    omx_set_seed(7);
    GAME_DROP.init();
    for (auto _ : state) {
        omx_handle_events(&app);
        omx_steps_and_present(&app, 1);
        benchmark::ClobberMemory();
    }
    GAME_DROP.shutdown();
    omx_close_video();
    SDL_Quit();
}
BENCHMARK(BM_WindowedFrame)->Arg(1)->Arg(3);

}  // namespace
