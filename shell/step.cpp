// The fixed step: every run mode advances the program in steps of exactly
// 1/60 s, by the one step below. It picks the step's input source, runs the
// scene and then its after-step list; nothing it calls calls it back.
#include "shell/step.h"

#include <climits>
#include <cstring>

#include "audio/sound.h"
#include "launcher/launcher.h"
#include "shell/cpu.h"
#include "shell/events.h"
#include "shell/harness.h"
#include "shell/input.h"
#include "shell/overlay.h"
#include "shell/present.h"
#include "shell/ready.h"
#include "shell/replay_session.h"
#include "shell/rewind.h"
#include "shell/scene.h"
#include "shell/snapshot.h"

namespace {

// Where a step's buttons come from; chosen once per step.
enum class source { live, replay, given };

// The one place where a step's two records are built: its source's held
// buttons (the devices with the script of this step and the computer's
// player 2, a replay's, or given), then the new presses against the step
// before. A step that is not given its buttons records them and keeps them
// for the drivers above.
void build_pads(omx_app* app, source from, const uint16_t* given, omx_pad pads[2]) {
    std::memset(pads, 0, 2 * sizeof(omx_pad));
    if (from == source::given) {
        for (int p = 0; p < 2; ++p)
            for (int b = 0; b < BTN_COUNT; ++b) pads[p].held[b] = (given[p] >> b & 1) != 0;
    } else {
        if (from == source::replay) {
            omx_session_replay_pads(app, pads);
        } else {
            omx_read_devices(pads, omx_cpu_plays(app));
            omx_apply_script(app, app->frame, pads);
            // The computer's buttons are recorded as player 2's, so a replay
            // of the game needs no --cpu.
            omx_cpu_pads(app, pads);
        }
        omx_session_record_pads(app, pads);
        for (int p = 0; p < 2; ++p) app->pending.held[p] = omx_rec_pack(pads[p].held);
    }
    omx_new_presses(pads, app->prev);
}

// A rewound step: the state one step back, shown, in place of running. The
// step counter and the keys down now are not history.
void show_rewound(omx_app* app, omx_snapshot* back) {
    omx_note_rewound();  // the window's mark, never in the picture
    const int frame = app->frame;
    omx_taps_pack(back->taps.keys, back->taps.buttons);
    omx_snap_restore(app, back);
    app->frame = frame;
    if (omx_overlay_is_open(app)) {
        const omx_pad none[2] = {};
        omx_overlay_step(app, none);  // with nothing pressed it only draws
    } else {
        omx_draw_scene(app);
    }
}

// Exactly one of the overlay, the launcher or the game.
void run_scene(omx_app* app, const omx_pad pads[2]) {
    const omx_pad& p1 = pads[0];
    if (app->active < 0 && p1.pressed[BTN_B] && !omx_overlay_is_open(app)) omx_quit(app);
    const bool overlay_key = app->active < 0 ? p1.pressed[BTN_SELECT] : p1.pressed[BTN_START];
    if (overlay_key && !omx_overlay_is_open(app)) omx_overlay_open(app);

    if (omx_overlay_is_open(app)) {
        omx_overlay_step(app, pads);
        return;
    }
    if (omx_ready_shows(app)) {
        omx_ready_step(app, pads, app->unseen ? nullptr : &g_canvas);
        return;
    }
    // The launcher's choice starts its game from the next step on: this one
    // still shows the launcher.
    int32_t chosen = -1;
    if (app->active < 0) {
        omx_launcher_update(&app->launcher, pads, 2, app->game_count, &chosen, STEP_DT,
                            app->online_offered && !app->online);
        if (chosen == OMX_LAUNCHER_ONLINE) app->to_online = true;
    } else if (const omx_game* g = app->games[app->active]; g->update) {
        if (!omx_rematch_holds(app, pads)) {
            omx_pad copy[2];
            omx_game_copy(pads, copy);
            g->update(copy, 2, STEP_DT);
        }
        omx_rematch_step(app, pads);
    }
    if (!app->unseen) omx_draw_scene(app);
    omx_enter_game(app, chosen, ENTER_CHOSEN);
}

// Input, then a rewound step or the scene, then the debug line: a step with
// given buttons leaves its debug line to its caller.
void run_step(omx_app* app, source from, const uint16_t* given) {
    omx_pad pads[2];
    build_pads(app, from, given, pads);
    if (omx_snapshot* back = app->rewind ? omx_rewind_back(app->rewind) : nullptr)
        show_rewound(app, back);
    else
        run_scene(app, pads);
    if (from != source::given) omx_debug_line(app);
}

source devices_or_replay(const omx_app* app) {
    return omx_replaying(app) ? source::replay : source::live;
}

// What follows every step in every loop, in this order.
void after_step(omx_app* app) {
    omx_session_after_step(app);  // the recording's checksums, a replay's comparison
    if (app->rewind) omx_rewind_after_step(app->rewind, app);
}

}  // namespace

void omx_run_step(omx_app* app) {
    run_step(app, devices_or_replay(app), nullptr);
}

void omx_run_step_given(omx_app* app, const uint16_t held[2], omx_given_step how) {
    if (how == STEP_RERUN) omx_audio_quiet(true);
    run_step(app, source::given, held);
    if (how == STEP_RERUN) omx_audio_quiet(false);
}

bool omx_step(omx_app* app, omx_step_input* ran) {
    if (ran) ran->step = -1;
    for (omx_rec_ev e; !app->quit && omx_session_next_event(app, &e);) omx_apply_event(app, e);
    if (omx_session_replay_over(app)) omx_quit(app);
    omx_session_before_step(app);
    if (app->quit) return false;
    const source from = devices_or_replay(app);
    // Live, a held rewind key makes the step a rewound one (and is recorded).
    if (from == source::live && app->rewind && omx_rewind_key_held())
        omx_apply_event(app, REC_REWIND);
    run_step(app, from, nullptr);
    if (app->headless) omx_screenshots(app);
    after_step(app);
    app->pending.step = app->frame;
    if (ran) *ran = app->pending;
    app->pending = omx_step_input{};
    if (app->frames >= 0 && app->frame >= app->frames - 1) {
        omx_quit(app);
        return false;
    }
    return omx_next_step(app);
}

bool omx_next_step(omx_app* app) {
    if (app->frame >= INT_MAX) {
        omx_quit(app);
        return false;
    }
    ++app->frame;
    return true;
}
