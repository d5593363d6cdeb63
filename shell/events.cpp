// Events to actions: SDL's events are read once per displayed frame (once
// per step headless); the ones that change the session are recorded and act
// through the scene switch, the overlay or the presentation, and a replay
// supplies them from its recording instead.
#include "shell/events.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "shell/input.h"
#include "shell/overlay.h"
#include "shell/present.h"
#include "shell/replay_session.h"
#include "shell/rewind.h"
#include "shell/scene.h"
#include "shell/signals.h"
#include "shell/window_capture.h"
#include "shell/window_gone.h"

#ifdef __EMSCRIPTEN__
constexpr bool IN_BROWSER = true;
#else
constexpr bool IN_BROWSER = false;
#endif

namespace {

// OMBRIX_LATENCY_TRACE set: each key press and each present goes to standard
// error on the steady clock, for bench/latency.sh to pair.
bool tracing() {
    static const bool on = std::getenv("OMBRIX_LATENCY_TRACE") != nullptr;
    return on;
}

double steady_ms() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration<double, std::milli>(now).count();
}

// The event's SDL timestamp moved onto the steady clock.
void trace_key(const omx_app* app, const SDL_Event& e) {
    const double offset = steady_ms() - static_cast<double>(SDL_GetTicks());
    std::fprintf(stderr, "[ombrix] latency key %.3f frame %d\n",
                 static_cast<double>(e.key.timestamp) + offset, app->frame);
}

}  // namespace

void omx_trace_present(const omx_app* app) {
    if (tracing())
        std::fprintf(stderr, "[ombrix] latency present %.3f frame %d\n", steady_ms(), app->frame);
}

void omx_quit(omx_app* app) {
    app->quit = true;
}

void omx_apply_event(omx_app* app, omx_rec_ev e) {
    omx_session_record_event(app, e);
    omx_step_input& in = app->pending;
    if (in.event_count < OMX_STEP_EVENTS) in.events[in.event_count++] = static_cast<int8_t>(e);
    omx_act_on_event(app, e);
}

void omx_act_on_event(omx_app* app, omx_rec_ev e) {
    switch (e) {
        case REC_ESCAPE:
            // Online, the game is shared: Escape ends the session for both.
            if (app->active >= 0 && !app->online)
                omx_leave_game(app, LEAVE_BY_ESCAPE);
            else
                omx_quit(app);
            break;
        case REC_F11:
            omx_set_fullscreen(!omx_fullscreen());
            break;
        case REC_F3:
            omx_set_scanlines(!omx_scanlines());
            break;
        case REC_FOCUS:
            // An online game goes on for the other player.
            if (!omx_overlay_is_open(app) && !app->online) omx_overlay_open(app);
            break;
        case REC_REWIND:
            if (app->rewind) omx_rewind_request(app->rewind);
            break;
        case REC_QUIT:
        case REC_EVENT_COUNT:
            // The window closed (or a signal): the program ends, online too.
            app->closing = true;
            omx_quit(app);
            break;
    }
}

void omx_handle_events(omx_app* app) {
    // A replay takes its events from the recording; live, only Escape and
    // closing the window count, and both end it.
    const bool replay = omx_replaying(app);
    if (omx_signal_caught() != 0 && !app->quit) omx_apply_event(app, REC_QUIT);
    // Destroyed from outside, the window ends the run as its close button.
    if (omx_window_gone() && !app->quit) omx_apply_event(app, REC_QUIT);
    // Prompts follow the device in use only where a player plays: a script
    // or a replay keeps them as they always read. In a browser the page's
    // footer names the keys of the device in use, and the canvas keeps its
    // texts, so that a page's frames stay those of the native replay.
    const bool live = !IN_BROWSER && !app->headless && !replay && app->script_count == 0;
    // Before a player touches anything the prompts name the keyboard, or the
    // controller when one is connected.
    if (live && omx_prompt_device() == OMX_DEVICE_NONE)
        omx_set_prompt_device(omx_controller(0) || omx_controller(1) ? OMX_DEVICE_PAD
                                                                     : OMX_DEVICE_KEYS);
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        omx_note_press(e);
        if (e.type == SDL_KEYDOWN && !e.key.repeat && tracing()) trace_key(app, e);
        if (live) {
            const omx_device d = omx_event_device(e);
            if (d != OMX_DEVICE_NONE) omx_set_prompt_device(d);
        }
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
                    omx_window_clip_key(&app->clip);
                }
                break;
            case SDL_WINDOWEVENT:
                // Another window took the keyboard: freeze the screen under
                // the overlay rather than play on unseen.
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST && !replay)
                    omx_apply_event(app, REC_FOCUS);
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                    e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                    e.window.event == SDL_WINDOWEVENT_RESTORED)
                    omx_present_damaged();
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
