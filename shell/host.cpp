// The host: process entry, run modes, SDL start-up, the frame loop, the
// presentation of the canvas and the orderly shutdown. It owns the window,
// renderer and texture and the one canvas everything draws into. The loop
// never sleeps: windowed frames are paced by vertical sync, headless frames
// run back to back on a fixed 1/60 s step.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "audio/sound.h"
#include "shell/host_internal.h"
#include "shell/shell.h"

SDL_Window* g_win = nullptr;
uint32_t g_buf[320 * 240];
omx_canvas g_canvas = {320, 240, g_buf};

namespace {

SDL_Renderer* g_ren = nullptr;
SDL_Texture* g_tex = nullptr;
bool g_fullscreen = false;
bool g_prev[2 * BTN_COUNT];  // last frame's held flags, player 1 then player 2

// One record per run; static because its script table is large.
omx_app g_app;

void print_usage() {
    std::puts("ombrix [--game <id>] [--frames N] [--shot out.ppm]");
    std::puts("        [--shot-dir d --shot-every N] [--script \"30:a,60:start\"]");
    std::puts("        [--no-scanlines] [--list-games]");
}

// The largest whole scale in 1..8 that fits 80% of the usable display.
int window_scale() {
    SDL_Rect bounds;
    int w = 1024, h = 768;
    if (SDL_GetDisplayUsableBounds(0, &bounds) == 0) {
        w = bounds.w * 80 / 100;
        h = bounds.h * 80 / 100;
    }
    int s = 1;
    for (int k = 1; k <= 8; ++k)
        if (320 * k <= w && 240 * k <= h) s = k;
    return s;
}

void present() {
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(g_ren, &w, &h) != 0 || w <= 0 || h <= 0) {
        SDL_GetWindowSize(g_win, &w, &h);
        if (w <= 0 || h <= 0) return;
    }
    const omx_placement p = omx_place(w, h);
    const SDL_Rect dst = {p.x, p.y, 320 * p.scale, 240 * p.scale};
    SDL_UpdateTexture(g_tex, nullptr, g_canvas.pixels, 320 * 4);
    SDL_SetRenderDrawColor(g_ren, 0, 0, 0, 255);
    SDL_RenderClear(g_ren);
    SDL_RenderCopy(g_ren, g_tex, nullptr, &dst);
    if (p.scanlines && omx_scanlines()) {
        SDL_SetRenderDrawColor(g_ren, 0, 0, 0, 90);
        for (int y = dst.y; y < dst.y + dst.h; y += p.scale)
            SDL_RenderDrawLine(g_ren, dst.x, y, dst.x + dst.w - 1, y);
    }
    SDL_RenderPresent(g_ren);
}

void leave_game(omx_app* app) {
    const omx_game* g = app->games[app->active];
    if (g->shutdown) g->shutdown();
    app->active = -1;
    omx_launcher_init(&app->launcher);
}

}  // namespace

void omx_handle_events(omx_app* app) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT:
                app->quit = true;
                break;
            case SDL_KEYDOWN:
                // Key repeats are not filtered: a held key acts again.
                if (e.key.keysym.sym == SDLK_ESCAPE) {
                    if (app->active >= 0)
                        leave_game(app);
                    else
                        app->quit = true;
                } else if (e.key.keysym.sym == SDLK_F11) {
                    omx_set_fullscreen(!g_fullscreen);
                } else if (e.key.keysym.sym == SDLK_F3) {
                    omx_set_scanlines(!omx_scanlines());
                }
                break;
            case SDL_CONTROLLERDEVICEADDED:
                omx_open_controllers();
                break;
            case SDL_CONTROLLERDEVICEREMOVED:
                omx_controller_removed();
                break;
            default:
                break;
        }
    }
}

namespace {

// One frame after the events: input, then exactly one of the overlay, the
// launcher or the game, then the debug line.
void run_frame(omx_app* app, float dt) {
    omx_pad pads[2];
    omx_read_devices(pads);
    omx_apply_script(app, app->frame, pads);
    omx_new_presses(pads, g_prev);

    const omx_pad& p1 = pads[0];
    if (app->active < 0 && p1.pressed[BTN_B] && !omx_overlay_is_open()) app->quit = true;
    const bool overlay_key = app->active < 0 ? p1.pressed[BTN_SELECT] : p1.pressed[BTN_START];
    if (overlay_key && !omx_overlay_is_open()) omx_overlay_open();

    omx_pad copy[2];
    omx_game_copy(pads, copy);

    if (omx_overlay_is_open()) {
        omx_overlay_step(app, pads);
    } else if (app->active < 0) {
        int32_t chosen = -1;
        omx_launcher_update(&app->launcher, pads, 2, &chosen, dt);
        if (chosen >= 0 && chosen < app->game_count) {
            app->active = chosen;
            const omx_game* g = app->games[chosen];
            if (g->init) g->init();
            SDL_SetWindowTitle(g_win, g->title);
        }
        omx_launcher_draw(&app->launcher, &g_canvas, app->games, app->game_count);
    } else {
        const omx_game* g = app->games[app->active];
        if (g->update) g->update(copy, 2, dt);
        if (g->draw) g->draw(&g_canvas);
    }
    omx_debug_line(app);
}

void shut_down(omx_app* app) {
    if (app->active >= 0) {
        const omx_game* g = app->games[app->active];
        if (g->shutdown) g->shutdown();
    }
    if (!app->headless) omx_audio_shutdown();
    omx_close_controllers();
    if (g_tex) SDL_DestroyTexture(g_tex);
    if (g_ren) SDL_DestroyRenderer(g_ren);
    if (g_win) SDL_DestroyWindow(g_win);
    g_tex = nullptr;
    g_ren = nullptr;
    g_win = nullptr;
    SDL_Quit();
}

}  // namespace

omx_placement omx_place(int w, int h) {
    const int k = w / 320 < h / 240 ? w / 320 : h / 240;
    const int scale = k > 0 ? k : 1;
    // A window smaller than the picture gives negative offsets: it is
    // cropped evenly.
    return {(w - 320 * scale) / 2, (h - 240 * scale) / 2, scale, k > 1};
}

bool omx_fullscreen() {
    return g_fullscreen;
}

void omx_set_fullscreen(bool on) {
    g_fullscreen = on;
    if (g_win) SDL_SetWindowFullscreen(g_win, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

int omx_main(const omx_game* const* games, int game_count, int argc, char** argv) {
    omx_app* app = &g_app;
    std::memset(app, 0, sizeof *app);
    switch (omx_parse_args(app, games, game_count, argc, argv)) {
        case ACTION_HELP:
            print_usage();
            return 0;
        case ACTION_LIST:
            for (int i = 0; i < game_count; ++i)
                std::printf("%s\t%s\n", games[i]->id, games[i]->title);
            return 0;
        case ACTION_SELFCHECK:
            return omx_selfcheck_report(games, game_count);
        case ACTION_RUN:
            break;
    }
    if (app->script_error) return 2;

    app->headless = app->frames >= 0;
    if (app->frames == 0) app->frames = 1;
    if (!omx_check_shot_options(app)) return 1;
    // A seed of 0 (never given, or given as 0) comes from the clock. A run
    // that plays prints it, so that it can be repeated with --seed; the
    // reports play nothing.
    if (omx_seed_value() == 0) {
        omx_set_seed(static_cast<uint32_t>(std::time(nullptr)));
        if (!app->audio_selftest && !app->present_info)
            std::fprintf(stderr, "[ombrix] seed %u (from the clock)\n", omx_seed_value());
    }
    if (app->headless) {
        SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
        SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
    }

    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
        std::fprintf(stderr, "SDL_Init failed: %s\n", SDL_GetError());
        return 1;
    }
    if (app->audio_selftest) {
        const int r = omx_audio_report();
        SDL_Quit();
        return r;
    }
    if (!app->headless) omx_audio_init();
    omx_open_controllers();

    const int s = window_scale();
    g_win = SDL_CreateWindow("ombrix", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 320 * s,
                             240 * s, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!g_win) {
        std::fprintf(stderr, "SDL_CreateWindow failed: %s\n", SDL_GetError());
        shut_down(app);
        return 1;
    }
    g_ren = SDL_CreateRenderer(g_win, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!g_ren) g_ren = SDL_CreateRenderer(g_win, -1, SDL_RENDERER_SOFTWARE);
    if (!g_ren) {
        std::fprintf(stderr, "SDL_CreateRenderer failed: %s\n", SDL_GetError());
        shut_down(app);
        return 1;
    }
    SDL_SetHint("SDL_RENDER_SCALE_QUALITY", "nearest");
    SDL_SetRenderDrawBlendMode(g_ren, SDL_BLENDMODE_BLEND);
    if (app->present_info) {
        omx_present_report(g_win, g_ren);
        shut_down(app);
        return 0;
    }
    g_tex =
        SDL_CreateTexture(g_ren, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 320, 240);
    g_canvas = {320, 240, g_buf};
    omx_launcher_init(&app->launcher);
    omx_music_play(&TUNE_MENU);
    if (app->start_game >= 0) {
        app->active = app->start_game;
        const omx_game* g = games[app->active];
        if (g->init) g->init();
    }

    const float freq = static_cast<float>(SDL_GetPerformanceFrequency());
    Uint64 previous = SDL_GetPerformanceCounter();
    app->frame = 0;
    for (;;) {
        omx_handle_events(app);
        if (app->quit) break;
        const Uint64 now = SDL_GetPerformanceCounter();
        float dt = 1.0f / 60.0f;
        if (!app->headless) {
            dt = static_cast<float>(now - previous) / freq;
            if (dt > 0.1f) dt = 0.1f;
        }
        run_frame(app, dt);
        if (app->headless) {
            omx_screenshots(app);
            if (app->frame + 1 >= app->frames) break;
        } else {
            present();
        }
        // A windowed run may outlast the counter's range; it then stays put
        // rather than wrapping.
        if (app->frame < INT_MAX) ++app->frame;
        previous = now;
    }
    if (app->headless) omx_check_shot_taken(app);
    const int code = app->write_failed ? 1 : 0;
    shut_down(app);
    return code;
}
