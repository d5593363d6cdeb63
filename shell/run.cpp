// A run from start to end: the command line's answers, the start-up of SDL
// and the devices, the loops that call the step, and the one end of every
// run. Every mode advances in fixed 1/60 s steps: headless steps run back to
// back, one per frame; a windowed frame runs the steps its elapsed time calls
// for, presents once and then sleeps until the next step is due, vertical
// sync or not. In a browser, whose event loop must never block, the browser
// calls one windowed frame per animation frame instead.
#include "shell/run.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <thread>

#include "launcher/launcher.h"
#include "shell/events.h"
#include "shell/harness.h"
#include "shell/online.h"
#include "shell/online_args.h"
#include "shell/present.h"
#include "shell/replay_session.h"
#include "shell/rewind.h"
#include "shell/scene.h"
#include "shell/shell.h"
#include "shell/signals.h"
#include "shell/startup.h"
#include "shell/step.h"
#include "shell/synctest.h"
#include "shell/usage.h"
#include "shell/window_capture.h"

#ifndef __EMSCRIPTEN__
#include "shell/online_lobby.h"
#include "shell/online_state.h"
#endif

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include "shell/version.h"
#include "shell/web.h"
#include "shell/web_online.h"
#include "shell/web_screen.h"
#endif

namespace {

// The windowed loop's clock: counter ticks per second, the counter when the
// last frame took its time, and the part of a step not yet run.
struct frame_clock {
    uint64_t freq;
    uint64_t last;
    omx_step_clock steps;
};

// The run and the parts the loop owns beside it: the recording and replay,
// the rewind history, the synctest, the windowed loop's clock, the online
// session and, in a browser, what the page was told. Taken once from the
// heap, as they are large (the script table, snapshots).
struct run_parts {
    omx_app app;
    omx_replay_session session;
    omx_rewind rewind;
    omx_synctest synctest;
    frame_clock clock;
#ifdef __EMSCRIPTEN__
    omx_web_told told;      // what the page last heard of the play
    omx_web_online online;  // the page's session, with --host/--join/--watch page
#else
    omx_online online;  // the session the online menu or the command line runs
#endif
    ~run_parts() {
        omx_rewind_free(&rewind);
    }
};

void start_clock(frame_clock* c) {
    c->freq = SDL_GetPerformanceFrequency();
    c->last = SDL_GetPerformanceCounter();
    c->steps.carry = c->freq;  // the first frame runs its step at once
}

#ifndef __EMSCRIPTEN__
// Sleeps until the next step is due, to the microsecond: a sleep never ends
// early, and one that ends late is made up by the step clock's carry, so
// nothing spins.
void wait_for_next_step(const omx_app* app, const frame_clock* c) {
    const uint64_t now = SDL_GetPerformanceCounter();
    uint64_t wait = omx_ticks_to_next_step(&c->steps, now - c->last, c->freq);
    // Unseen, the steps go in fours, a quarter of the wake-ups: the window
    // can only be shown again, a few hundredths of a second later.
    if (app->unseen) wait += (MAX_STEPS_PER_FRAME - 1) * c->freq / STEP_HZ;
    if (wait == 0) return;
    const uint64_t us = (wait * 1000000 + c->freq - 1) / c->freq;
    std::this_thread::sleep_for(std::chrono::microseconds(us));
}
#endif

// The one end of every run, whichever loop ran it: the recording's end line,
// a headless run's clip and --shot check, the shutdown. Returns the exit code.
int end_run(run_parts* run) {
    omx_app* app = &run->app;
    if (!omx_session_end(app)) omx_write_failed(app);
    if (app->headless) {
        omx_clip_end(app);
        if (!omx_check_shot_taken(app)) omx_write_failed(app);
    }
    const int sig = omx_signal_caught();
    omx_synctest_end(&run->synctest, app);
    const int code = sig != 0 ? 128 + sig : app->write_failed || app->run_failed ? 1 : 0;
#ifdef __EMSCRIPTEN__
    // The page keeps the last picture and the recording before the shutdown.
    omx_web_ended();
#endif
    omx_shut_down(app);
    return code;
}

// The options that answer at once and run nothing.
int answer(omx_action action, const omx_game* const* games, int game_count) {
    switch (action) {
        case ACTION_HELP:
            omx_print_usage(games, game_count);
            return 0;
        case ACTION_LIST:
            omx_print_games(games, game_count);
            return 0;
        case ACTION_SELFCHECK:
            return omx_selfcheck_report(games, game_count);
        case ACTION_VERSION:
            std::puts("ombrix " OMBRIX_VERSION);
            return 0;
        case ACTION_RUN:
            break;
    }
    return 0;
}

// What the run needs before SDL starts: the replay, the mode, the screenshot
// options and the seed. False, with the exit code, when it must not start.
bool prepare(omx_app* app, bool* clock_seed, int* code) {
    if (app->script_error) {
        *code = 2;
        return false;
    }
    if ((*code = omx_session_load(app)) != 0) return false;
    app->headless = app->frames >= 0 || app->no_limit;
    if (app->frames == 0) app->frames = 1;
    if (app->synctest != 0 && (app->synctest < 1 || app->synctest > OMX_SYNCTEST_MAX)) {
        std::fprintf(stderr, "ombrix: --synctest takes 1 to %d steps\n", OMX_SYNCTEST_MAX);
        *code = 2;
        return false;
    }
    if (app->synctest != 0 && !app->headless) {
        std::fputs("ombrix: --synctest runs headless: give --frames N or --headless\n", stderr);
        *code = 2;
        return false;
    }
    if (app->cpu_bad) {
        std::fprintf(stderr, "ombrix: --cpu takes easy, normal or hard, not '%s'\n", app->cpu_bad);
        *code = 2;
        return false;
    }
    // Online, each player is a person at one end; the computer plays offline.
    if (app->cpu != OMX_CPU_OFF && (app->host || app->join || app->watch)) {
        std::fputs("ombrix: an online session takes no --cpu\n", stderr);
        *code = 2;
        return false;
    }
    if (!omx_check_shot_options(app)) {
        *code = 1;
        return false;
    }
    // A seed of 0 (never given, or given as 0) comes from the clock. A run
    // that plays prints it once it is sure to play, so that it can be
    // repeated with --seed; the reports play nothing.
    *clock_seed = omx_seed_value() == 0;
    if (*clock_seed) omx_set_seed(static_cast<uint32_t>(std::time(nullptr)));
    if (app->headless) {
        SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
        SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    return true;
}

// One displayed frame: drains the events once, runs the steps that are due,
// presents the canvas once. False once the run ends. The caller paces the
// calls (the desktop loop sleeps until the next step).
bool window_frame(run_parts* run) {
    omx_app* app = &run->app;
    frame_clock& clock = run->clock;
    omx_handle_events(app);
    if (app->quit) return false;
    const uint64_t now = SDL_GetPerformanceCounter();
    const int due = omx_steps_due(&clock.steps, now - clock.last, clock.freq);
    clock.last = now;
    // A clip records what is drawn, seen or not.
    app->unseen = omx_window_unseen() && !omx_window_clip_running(&app->clip);
    return omx_steps_and_present(app, due);
}

#ifdef __EMSCRIPTEN__
// One animation frame of the browser: the picture's room follows the page's
// stage, then one windowed frame; the browser itself paces the frames, so
// nothing sleeps.
void web_frame(void* arg) {
    run_parts* run = static_cast<run_parts*>(arg);
    omx_app* app = &run->app;
    omx_web_fit();
    // The browser leaves fullscreen on its own (Escape), so the overlay's
    // FULLSCREEN line follows the page.
    omx_follow_fullscreen();
    if (app->online ? omx_web_online_frame(app, &run->online, &run->told) : window_frame(run)) {
        if (!app->online) omx_web_shown(app, &run->told);
        return;
    }
    const int code = end_run(run);
    emscripten_cancel_main_loop();
    std::exit(code);
}
#endif

// The history is kept only where a player can rewind (a window) or a replay
// does; without its memory the run goes on without it.
void enable_rewind(run_parts* run) {
    if (omx_rewind_enable(&run->rewind)) run->app.rewind = &run->rewind;
}

void run_loop(run_parts* run) {
    omx_app* app = &run->app;
    if (app->headless) {
        // The synctest drives from above the step: each step, then its check.
        for (bool more = true; more && !app->quit;) {
            omx_handle_events(app);
            omx_step_input ran;
            more = omx_step(app, &ran);
            omx_synctest_after_step(&run->synctest, app, ran);
        }
        return;
    }
    start_clock(&run->clock);
#ifdef __EMSCRIPTEN__
    // Does not return: the browser calls web_frame from now on.
    emscripten_set_main_loop_arg(web_frame, run, 0, true);
#else
    // The launcher's ONLINE row opens the online menu; its way back is to
    // the launcher, where the loop goes on. A run a script drives, or one
    // recorded or replayed, shows the launcher as a headless run does, so
    // that its pictures and its replay are those of the headless run.
    for (;;) {
        app->online_offered =
            app->script_count == 0 && !omx_replaying(app) && !omx_session_recording(app);
        while (!app->to_online && window_frame(run)) wait_for_next_step(app, &run->clock);
        if (!app->to_online || app->quit) return;
        app->to_online = false;
        omx_online_lobby(app, &run->online);
        if (app->quit) return;
        omx_leave_game(app, LEAVE_TO_MENU);
        start_clock(&run->clock);
    }
#endif
}

}  // namespace

bool omx_steps_and_present(omx_app* app, int steps) {
    for (int i = 0; i < steps && omx_step(app); ++i) {
    }
#ifdef __EMSCRIPTEN__
    // The browser keeps showing the last picture: without a step there is
    // nothing new to draw (on a 120 Hz screen, every other frame).
    if (steps == 0 && !app->quit && !omx_web_redraw_due()) return true;
#endif
    omx_notes_at_top(app->active < 0);
    omx_present(&g_canvas);
    omx_trace_present(app);
    omx_window_clip_frame(&app->clip);
    return !app->quit;
}

int omx_main(const omx_game* const* games, int game_count, int argc, char** argv) {
    std::unique_ptr<run_parts> parts(new run_parts{});
    run_parts* run = parts.get();
    omx_app* app = &run->app;
    app->active = -1;
    app->session = &run->session;
    const omx_action action = omx_parse_args(app, games, game_count, argc, argv);
    if (action != ACTION_RUN) return answer(action, games, game_count);
    if (!omx_check_ranges(app)) return 2;
    bool clock_seed = false;
    int code = 0;
    if (omx_online_asked(app)) {
#ifdef __EMSCRIPTEN__
        if (!omx_web_online_prepare(app)) return 2;
#else
        if (!omx_online_prepare(app)) return 2;
#endif
    }
    if (!prepare(app, &clock_seed, &code) || !omx_start_devices(app, &code)) return code;
    if (clock_seed) std::fprintf(stderr, "[ombrix] seed %u (from the clock)\n", omx_seed_value());
    omx_launcher_init(&app->launcher);
    omx_music_play(&LAUNCHER_TUNE);
    omx_enter_game(app, app->start_game, ENTER_AT_START);
    if (!omx_session_begin(app)) omx_write_failed(app);
#ifdef __EMSCRIPTEN__
    if (app->online) omx_web_online_start(app, &run->online);
#else
    if (app->online) {
        const int online = omx_online_run(app, &run->online);
        if (online != OMX_ONLINE_TO_MENU) {
            if (online != 0) app->run_failed = true;
            return end_run(run);
        }
        // A window's session ends at the online menu, as one begun there does.
        const bool closing = app->closing;
        omx_online_done(app);
        app->quit = closing;
        if (!app->quit) omx_online_lobby(app, &run->online);
        if (app->quit) return end_run(run);
    }
    // In the browser the history does not fit its budget (see docs/recordings.md).
    if (!app->headless) enable_rewind(run);
#endif
    if (omx_session_replay_rewinds(app)) enable_rewind(run);
    omx_synctest_begin(&run->synctest, app);
#ifdef __EMSCRIPTEN__
    // The browser's loop outlives this function: the process's end frees the run.
    if (!app->headless) parts.release();
#endif
    run_loop(run);
    return end_run(run);
}
