// The host: process entry, run modes, SDL start-up, the frame loop, the
// presentation of the canvas and the orderly shutdown. It owns the window,
// renderer and textures and the one canvas everything draws into. Every mode
// advances in fixed 1/60 s steps: headless steps run back to back, one per
// frame; a windowed frame runs the steps its elapsed time calls for, presents
// once and then sleeps until the next step is due, vertical sync or not. In a
// browser, whose event loop must never block, the browser calls one windowed
// frame per animation frame instead.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "audio/sound.h"
#include "shell/host_internal.h"
#include "shell/shell.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include "shell/web.h"
#endif

SDL_Window* omx_host::g_win = nullptr;
uint32_t omx_host::g_buf[OMX_CANVAS_W * OMX_CANVAS_H];
omx_canvas omx_host::g_canvas = {OMX_CANVAS_W, OMX_CANVAS_H, g_buf};

namespace {

SDL_Renderer* g_ren = nullptr;
SDL_Texture* g_tex = nullptr;
bool g_fullscreen = false;
bool g_prev[2 * BTN_COUNT];  // last frame's held flags, player 1 then player 2

// One record per run; static because its script table is large.
omx_app g_app;

// The synopsis, then one line per option, as the README's table has them.
void print_usage() {
    std::puts("ombrix [--game <id>] [--frames N] [--shot out.ppm]");
    std::puts("        [--shot-dir d --shot-every N] [--script \"30:a,60:start\"]");
    std::puts("        [--no-scanlines] [--list-games]");
    std::puts(
        "\n"
        "  --game ID               start in that game (drop, capsule, runner)\n"
        "  --players N             2 players when N > 1, else 1\n"
        "  --level N               the runner's first course, 1 to 8\n"
        "  --seed N                the random seed (0, or none, takes the time of day)\n"
        "  --demo                  every game plays itself\n"
        "  --no-scanlines          start without scanlines\n"
        "  --frames N              run headless for N frames (0 runs one)\n"
        "  --script TEXT           scripted button presses, FRAME:BUTTON or FROM-TO:BUTTON[@1]\n"
        "  --shot FILE             headless: write a screenshot of frame N (--shot-at N, default "
        "0)\n"
        "  --shot-at N             the frame --shot writes\n"
        "  --shot-dir DIR          headless: write DIR/frame-00000.ppm ... every --shot-every N\n"
        "  --shot-every N          the interval of --shot-dir\n"
        "  --shot-format F         ppm (the default) or png, for the files of --shot-dir\n"
        "  --gif FILE              headless: write an animated GIF clip of the run\n"
        "  --gif-from N            the clip's first frame (default 0)\n"
        "  --gif-to N              the clip's last frame (default: the run's last)\n"
        "  --gif-every N           every Nth frame goes into the clip (default 2: 30 a second)\n"
        "  --gif-scale N           the clip's pixels scaled by 1 (the default), 2 or 3\n"
        "  --debug N               print a state line of the running game every N frames\n"
        "  --record FILE           write the session to FILE, to replay it later\n"
        "  --replay FILE           play a recorded session back\n"
        "  --headless              run headless with no frame limit (a replay to its end)\n"
        "  --present-info          print the window and scaling report and exit\n"
        "  --selfcheck             check the launcher's layout and the scaling rule, and exit\n"
        "  --audio-selftest        render one second of music offline, report, and exit\n"
        "  --list-games            print the games (id, tab, title) and exit\n"
        "  --version               print the version and exit\n"
        "  --help, -h              print this and exit");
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
        if (OMX_CANVAS_W * k <= w && OMX_CANVAS_H * k <= h) s = k;
    return s;
}

// What a renderer draws the scanlines with, made for one scale. A GL, above
// all a software one, pays per blended pixel, so it gets the canvas with its
// scanlines written in on the CPU (omx_scanline_rows) and copied once,
// stretched across only; should that texture fail, a prepared column per
// scale is stretched over the picture and blended. The software renderer
// blends a texture with other rounding than a fill and pays per pixel either
// way, so it keeps all 240 rows as one batched fill.
struct omx_scan_textures {
    SDL_Renderer* ren;     // the renderer the textures belong to
    bool software;         // that renderer is SDL's software one
    bool swap_rb;          // the picture is ABGR8888 (red byte first), not ARGB8888
    int scale;             // the scale they were made for, 0 for none
    SDL_Texture* picture;  // OMX_CANVAS_W x OMX_CANVAS_H * scale
    SDL_Texture* column;   // 1 x OMX_CANVAS_H * scale, alpha on the scanlines
};
omx_scan_textures g_scan;

void drop_scan_textures() {
    if (g_scan.picture) SDL_DestroyTexture(g_scan.picture);
    if (g_scan.column) SDL_DestroyTexture(g_scan.column);
    g_scan.picture = g_scan.column = nullptr;
    g_scan.scale = 0;
}

void make_scan_column(int scale) {
    g_scan.column = SDL_CreateTexture(g_ren, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                      1, OMX_CANVAS_H * scale);
    void* texels = nullptr;
    int pitch = 0;
    if (g_scan.column && SDL_LockTexture(g_scan.column, nullptr, &texels, &pitch) == 0) {
        for (int y = 0; y < OMX_CANVAS_H * scale; ++y) {
            const uint32_t texel = y % scale == 0 ? SCANLINE_ALPHA << 24 : 0;
            std::memcpy(static_cast<char*>(texels) + static_cast<ptrdiff_t>(y) * pitch, &texel,
                        sizeof texel);
        }
        SDL_UnlockTexture(g_scan.column);
        SDL_SetTextureBlendMode(g_scan.column, SDL_BLENDMODE_BLEND);
    } else if (g_scan.column) {
        SDL_DestroyTexture(g_scan.column);
        g_scan.column = nullptr;
    }
}

void prepare_scanlines(int scale) {
    if (g_scan.ren != g_ren) {
        SDL_RendererInfo info;
        g_scan = {};  // textures die with their renderer
        g_scan.ren = g_ren;
        const bool known = SDL_GetRendererInfo(g_ren, &info) == 0;
        g_scan.software = !known || (info.flags & SDL_RENDERER_SOFTWARE);
        // Mesa's GL keeps a texture red byte first and converts any other
        // order texel by texel on each upload; written in that order where
        // the renderer takes it as is, the picture costs a plain copy.
        for (Uint32 i = 0; known && i < info.num_texture_formats; ++i)
            if (info.texture_formats[i] == SDL_PIXELFORMAT_ABGR8888) g_scan.swap_rb = true;
    }
    if (g_scan.software || g_scan.scale == scale) return;
    drop_scan_textures();
    g_scan.scale = scale;
    g_scan.picture = SDL_CreateTexture(
        g_ren, g_scan.swap_rb ? SDL_PIXELFORMAT_ABGR8888 : SDL_PIXELFORMAT_ARGB8888,
        SDL_TEXTUREACCESS_STREAMING, OMX_CANVAS_W, OMX_CANVAS_H * scale);
    if (g_scan.picture) {
        // Drawn as the canvas texture is, so that only the scanlines differ.
        SDL_BlendMode mode = SDL_BLENDMODE_NONE;
        SDL_GetTextureBlendMode(g_tex, &mode);
        SDL_SetTextureBlendMode(g_scan.picture, mode);
    } else {
        make_scan_column(scale);
    }
}

// The canvas with its scanlines into the picture texture; false when the
// texture cannot be written, which leaves the column for this scale.
bool write_scan_picture(int scale) {
    void* texels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(g_scan.picture, nullptr, &texels, &pitch) != 0) {
        SDL_DestroyTexture(g_scan.picture);
        g_scan.picture = nullptr;
        make_scan_column(scale);
        return false;
    }
    omx_scanline_rows(&g_canvas, scale, g_scan.swap_rb, texels, pitch);
    SDL_UnlockTexture(g_scan.picture);
    return true;
}

void present() {
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(g_ren, &w, &h) != 0 || w <= 0 || h <= 0) {
        SDL_GetWindowSize(g_win, &w, &h);
        if (w <= 0 || h <= 0) return;
    }
    const omx_placement p = omx_place(w, h);
    const SDL_Rect dst = {p.x, p.y, OMX_CANVAS_W * p.scale, OMX_CANVAS_H * p.scale};
    const bool scanlines = p.scanlines && omx_scanlines();
    if (scanlines) prepare_scanlines(p.scale);
    SDL_SetRenderDrawColor(g_ren, 0, 0, 0, 255);
    SDL_RenderClear(g_ren);
    if (scanlines && g_scan.picture && write_scan_picture(p.scale)) {
        SDL_RenderCopy(g_ren, g_scan.picture, nullptr, &dst);
    } else {
        SDL_UpdateTexture(g_tex, nullptr, g_canvas.pixels, OMX_CANVAS_W * 4);
        SDL_RenderCopy(g_ren, g_tex, nullptr, &dst);
        if (scanlines && g_scan.column) {
            SDL_RenderCopy(g_ren, g_scan.column, nullptr, &dst);
        } else if (scanlines) {
            SDL_Rect rows[OMX_CANVAS_H];
            for (int i = 0; i < OMX_CANVAS_H; ++i) rows[i] = {dst.x, dst.y + i * p.scale, dst.w, 1};
            SDL_SetRenderDrawColor(g_ren, 0, 0, 0, static_cast<Uint8>(SCANLINE_ALPHA));
            SDL_RenderFillRects(g_ren, rows, OMX_CANVAS_H);
        }
    }
    SDL_RenderPresent(g_ren);
}

// The video drivers that open no visible window.
bool shows_nothing(const char* driver) {
    return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

}  // namespace

void omx_apply_event(omx_app* app, omx_rec_ev e) {
    omx_session_record_event(app, e);
    switch (e) {
        case REC_ESCAPE:
            if (app->active >= 0)
                omx_leave_game(app, LEAVE_BY_ESCAPE);
            else
                app->quit = true;
            break;
        case REC_F11:
            omx_set_fullscreen(!g_fullscreen);
            break;
        case REC_F3:
            omx_set_scanlines(!omx_scanlines());
            break;
        case REC_FOCUS:
            if (!omx_overlay_is_open()) omx_overlay_open();
            break;
        case REC_QUIT:
        case REC_EVENT_COUNT:
            app->quit = true;
            break;
    }
}

void omx_handle_events(omx_app* app) {
    // A replay takes its events from the recording; live, only Escape and
    // closing the window count, and both end it.
    const bool replay = omx_replaying();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        omx_note_press(e);
        switch (e.type) {
            case SDL_QUIT:
                omx_apply_event(app, REC_QUIT);
                break;
            case SDL_KEYDOWN:
                // Key repeats are not filtered: a held key acts again.
                if (e.key.keysym.sym == SDLK_ESCAPE) {
                    omx_apply_event(app, replay ? REC_QUIT : REC_ESCAPE);
                } else if (e.key.keysym.sym == SDLK_F11) {
                    if (!replay) omx_apply_event(app, REC_F11);
                } else if (e.key.keysym.sym == SDLK_F3) {
                    if (!replay) omx_apply_event(app, REC_F3);
                } else if (e.key.keysym.sym == SDLK_F12 && !e.key.repeat) {
                    omx_window_shot();  // a held key takes one picture, not a burst
                } else if (e.key.keysym.sym == SDLK_F9 && !e.key.repeat) {
                    omx_window_clip_key();
                }
                break;
            case SDL_WINDOWEVENT:
                // Another window took the keyboard: freeze the screen under
                // the overlay rather than play on unseen.
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST && !replay)
                    omx_apply_event(app, REC_FOCUS);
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

// The one place where a step's two records are built: devices, then the
// script of this step (or a replay's held buttons instead of both), then the
// new presses against the step before.
void build_pads(const omx_app* app, omx_pad pads[2]) {
    if (!omx_session_replay_pads(app, pads)) {
        omx_read_devices(pads);
        omx_apply_script(app, app->frame, pads);
    }
    omx_session_record_pads(app, pads);
    omx_new_presses(pads, g_prev);
}

// One step after the events: input, then exactly one of the overlay, the
// launcher or the game, then the debug line.
void run_step(omx_app* app) {
    const float dt = STEP_DT;
    omx_pad pads[2];
    build_pads(app, pads);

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
        omx_launcher_update(&app->launcher, pads, 2, app->game_count, &chosen, dt);
        omx_enter_game(app, chosen, ENTER_CHOSEN);
        omx_launcher_draw(&app->launcher, &g_canvas, app->games, app->game_count);
    } else {
        const omx_game* g = app->games[app->active];
        if (g->update) g->update(copy, 2, dt);
        if (g->draw) g->draw(&g_canvas);
    }
    omx_debug_line(app);
}

// The windowed loop's clock: counter ticks per second, the counter when the
// last frame took its time, and the part of a step not yet run.
struct omx_frame_clock {
    uint64_t freq;
    uint64_t last;
    omx_step_clock steps;
};
omx_frame_clock g_clock;

void start_clock() {
    g_clock.freq = SDL_GetPerformanceFrequency();
    g_clock.last = SDL_GetPerformanceCounter();
    g_clock.steps.carry = g_clock.freq;  // the first frame runs its step at once
}

// Sleeps until the next step is due: whole milliseconds first, then a short
// spin for the rest, so that frames neither come early nor drift late.
void wait_for_next_step() {
    const uint64_t now = SDL_GetPerformanceCounter();
    const uint64_t wait = omx_ticks_to_next_step(&g_clock.steps, now - g_clock.last, g_clock.freq);
    if (wait == 0) return;
    const uint64_t ms = wait * 1000 / g_clock.freq;
    if (ms > 0) SDL_Delay(static_cast<Uint32>(ms));
    while (SDL_GetPerformanceCounter() - now < wait) {
    }
}

void shut_down(omx_app* app) {
    omx_leave_game(app, LEAVE_AT_END);
    if (!app->headless) omx_audio_shutdown();
    omx_window_clip_end();
    omx_close_controllers();
    omx_close_video();
    SDL_Quit();
}

#ifdef __EMSCRIPTEN__
// One animation frame of the browser: the window follows the page, then one
// windowed frame; the browser itself paces the frames, so nothing sleeps.
void web_frame(void* arg) {
    omx_app* app = static_cast<omx_app*>(arg);
    omx_web_fit(g_win);
    // The browser leaves fullscreen on its own (Escape), so the overlay's
    // FULLSCREEN line follows the window.
    g_fullscreen = (SDL_GetWindowFlags(g_win) & SDL_WINDOW_FULLSCREEN) != 0;
    if (omx_window_frame(app)) {
        omx_web_shown(app);
        return;
    }
    omx_session_end(app);
    omx_web_ended();
    const int code = app->write_failed ? 1 : 0;
    shut_down(app);
    emscripten_cancel_main_loop();
    std::exit(code);
}
#endif

}  // namespace

SDL_Window* omx_create_window() {
    const int s = window_scale();
    SDL_Window* win =
        SDL_CreateWindow("ombrix", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, OMX_CANVAS_W * s,
                         OMX_CANVAS_H * s, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    // Smaller than the canvas, the window would crop it.
    if (win) SDL_SetWindowMinimumSize(win, OMX_CANVAS_W, OMX_CANVAS_H);
    return win;
}

bool omx_open_video() {
    g_win = omx_create_window();
    if (!g_win) {
        std::fprintf(stderr, "SDL_CreateWindow failed: %s\n", SDL_GetError());
        return false;
    }
    g_ren = SDL_CreateRenderer(g_win, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!g_ren) g_ren = SDL_CreateRenderer(g_win, -1, SDL_RENDERER_SOFTWARE);
    if (!g_ren) {
        std::fprintf(stderr, "SDL_CreateRenderer failed: %s\n", SDL_GetError());
        return false;
    }
    SDL_SetHint("SDL_RENDER_SCALE_QUALITY", "nearest");
    SDL_SetRenderDrawBlendMode(g_ren, SDL_BLENDMODE_BLEND);
    g_tex = SDL_CreateTexture(g_ren, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                              OMX_CANVAS_W, OMX_CANVAS_H);
    return true;
}

void omx_close_video() {
    if (g_scan.ren == g_ren) drop_scan_textures();
    g_scan = {};
    if (g_tex) SDL_DestroyTexture(g_tex);
    if (g_ren) SDL_DestroyRenderer(g_ren);
    if (g_win) SDL_DestroyWindow(g_win);
    g_tex = nullptr;
    g_ren = nullptr;
    g_win = nullptr;
}

bool omx_window_frame(omx_app* app) {
    omx_handle_events(app);
    if (app->quit) return false;
    const uint64_t now = SDL_GetPerformanceCounter();
    const int due = omx_steps_due(&g_clock.steps, now - g_clock.last, g_clock.freq);
    g_clock.last = now;
    return omx_steps_and_present(app, due);
}

bool omx_steps_and_present(omx_app* app, int steps) {
    for (int i = 0; i < steps && !app->quit; ++i) {
        omx_session_before_step(app);
        if (app->quit) break;
        run_step(app);
        // A windowed run may outlast the counter's range; it then stays put
        // rather than wrapping.
        if (app->frame < INT_MAX) ++app->frame;
    }
#ifdef __EMSCRIPTEN__
    // The browser keeps showing the last picture: without a step there is
    // nothing new to draw (on a 120 Hz screen, every other frame).
    if (steps == 0 && !app->quit && !omx_web_redraw_due()) return true;
#endif
    present();
    omx_window_clip_frame();
    return !app->quit;
}

omx_placement omx_place(int w, int h) {
    const int k = w / OMX_CANVAS_W < h / OMX_CANVAS_H ? w / OMX_CANVAS_W : h / OMX_CANVAS_H;
    const int scale = k > 0 ? k : 1;
    // A window smaller than the picture gives negative offsets: it is
    // cropped evenly.
    return {(w - OMX_CANVAS_W * scale) / 2, (h - OMX_CANVAS_H * scale) / 2, scale, k > 1};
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
        case ACTION_VERSION:
            std::puts("ombrix " OMBRIX_VERSION);
            return 0;
        case ACTION_RUN:
            break;
    }
    if (app->script_error) return 2;
    if (const int code = omx_session_load(app)) return code;

    app->headless = app->frames >= 0 || app->no_limit;
    if (app->frames == 0) app->frames = 1;
    if (!omx_check_shot_options(app)) return 1;
    // A seed of 0 (never given, or given as 0) comes from the clock. A run
    // that plays prints it once it is sure to play, so that it can be
    // repeated with --seed; the reports play nothing.
    const bool clock_seed = omx_seed_value() == 0;
    if (clock_seed) omx_set_seed(static_cast<uint32_t>(std::time(nullptr)));
    if (app->headless) {
        SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
        SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
    }

    // Asked for by name, any video driver is the user's choice; found by SDL
    // on its own, one that shows nothing means there is no display.
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    const bool driver_asked = asked && *asked;
    Uint32 subsystems = SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER;
#ifdef __EMSCRIPTEN__
    if (!app->headless && !omx_web_has_page()) {
        std::fputs("ombrix: without a page there is no window; give --frames N\n", stderr);
        return 1;
    }
    // Under node there is no gamepad interface, and SDL's joystick start-up
    // fails without one; a headless run has no use for controllers.
    if (app->headless) subsystems = SDL_INIT_VIDEO;
#endif
    if (SDL_Init(subsystems) != 0) {
        std::fprintf(stderr, "SDL_Init failed: %s\n", SDL_GetError());
        return 1;
    }
    if (app->audio_selftest) {
        const int r = omx_audio_report();
        SDL_Quit();
        return r;
    }
    if (!app->headless && !driver_asked && shows_nothing(SDL_GetCurrentVideoDriver())) {
        std::fputs(
            "ombrix: no display found (is DISPLAY set?); use --frames N for a headless run\n",
            stderr);
        SDL_Quit();
        return 1;
    }
    if (!app->headless && !omx_audio_init())
        std::fputs("[ombrix] no audio device: running without sound\n", stderr);
    omx_open_controllers();

    if (!omx_open_video()) {
        shut_down(app);
        return 1;
    }
    if (app->present_info) {
        omx_present_report(g_win, g_ren);
        shut_down(app);
        return 0;
    }
    if (clock_seed) std::fprintf(stderr, "[ombrix] seed %u (from the clock)\n", omx_seed_value());
    g_canvas = {OMX_CANVAS_W, OMX_CANVAS_H, g_buf};
    omx_launcher_init(&app->launcher);
    omx_music_play(&LAUNCHER_TUNE);
    omx_enter_game(app, app->start_game, ENTER_AT_START);

    app->frame = 0;
    omx_session_begin(app);
    if (app->headless) {
        for (;;) {
            omx_handle_events(app);
            omx_session_before_step(app);
            if (app->quit) break;
            run_step(app);
            omx_screenshots(app);
            if (app->frames >= 0 && app->frame + 1 >= app->frames) break;
            if (app->frame == INT_MAX) break;
            ++app->frame;
        }
    } else {
        start_clock();
#ifdef __EMSCRIPTEN__
        // Does not return: the browser calls web_frame from now on.
        emscripten_set_main_loop_arg(web_frame, app, 0, true);
#endif
        while (omx_window_frame(app)) wait_for_next_step();
    }
    omx_session_end(app);
    if (app->headless) {
        omx_clip_end(app);
        omx_check_shot_taken(app);
    }
    const int code = app->write_failed ? 1 : 0;
    shut_down(app);
    return code;
}
