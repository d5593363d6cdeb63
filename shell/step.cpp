// The fixed step: every run mode advances the program in steps of exactly
// 1/60 s, by the one step below. The clock half turns a windowed frame's
// elapsed time into a number of steps; it knows no clock of its own and no
// SDL, so a table can test it.
#include "shell/step.h"

#include <climits>
#include <cstring>

#include "launcher/launcher.h"
#include "shell/automation.h"
#include "shell/cpu.h"
#include "shell/events.h"
#include "shell/input.h"
#include "shell/overlay.h"
#include "shell/scene.h"
#include "shell/session.h"
#include "shell/snapshot.h"

bool g_prev[2 * BTN_COUNT];

namespace {

// An online step's held buttons, in place of the devices and the script.
const uint16_t* g_given = nullptr;

// The one place where a step's two records are built: devices, then the
// script of this step and the computer's player 2 (or a replay's held
// buttons instead), then the new presses against the step before.
void build_pads(const omx_app* app, omx_pad pads[2]) {
    if (g_given) {
        std::memset(pads, 0, 2 * sizeof(omx_pad));
        for (int p = 0; p < 2; ++p)
            for (int b = 0; b < BTN_COUNT; ++b) pads[p].held[b] = (g_given[p] >> b & 1) != 0;
    } else {
        if (!omx_session_replay_pads(app, pads)) {
            omx_read_devices(pads, omx_cpu_plays(app));
            omx_apply_script(app, app->frame, pads);
            // The computer's buttons are recorded as player 2's, so a replay
            // of the game needs no --cpu.
            omx_cpu_pads(app, pads);
        }
        // An online session records its steps once they are confirmed.
        omx_session_record_pads(app, pads);
    }
    omx_new_presses(pads, g_prev);
}

// Input, then exactly one of the overlay, the launcher or the game, then the
// debug line.
void run_step(omx_app* app) {
    omx_pad pads[2];
    build_pads(app, pads);
    if (omx_rewind_step(app)) {
        omx_debug_line(app);
        return;
    }

    const omx_pad& p1 = pads[0];
    if (app->active < 0 && p1.pressed[BTN_B] && !omx_overlay_is_open()) omx_quit(app);
    const bool overlay_key = app->active < 0 ? p1.pressed[BTN_SELECT] : p1.pressed[BTN_START];
    if (overlay_key && !omx_overlay_is_open()) omx_overlay_open();

    if (omx_overlay_is_open()) {
        omx_overlay_step(app, pads);
    } else {
        // The launcher's choice starts its game from the next step on: this
        // one still shows the launcher.
        int32_t chosen = -1;
        if (app->active < 0) {
            omx_launcher_update(&app->launcher, pads, 2, app->game_count, &chosen, STEP_DT);
        } else if (const omx_game* g = app->games[app->active]; g->update) {
            omx_pad copy[2];
            omx_game_copy(pads, copy);
            g->update(copy, 2, STEP_DT);
        }
        if (!app->unseen) omx_draw_scene(app);
        omx_enter_game(app, chosen, ENTER_CHOSEN);
    }
    omx_debug_line(app);
}

}  // namespace

void omx_run_step(omx_app* app) {
    run_step(app);
}

void omx_run_step_given(omx_app* app, const uint16_t held[2]) {
    g_given = held;
    run_step(app);
    g_given = nullptr;
}

bool omx_step(omx_app* app) {
    for (omx_rec_ev e; !app->quit && omx_session_next_event(app, &e);) omx_apply_event(app, e);
    if (omx_session_replay_over(app)) omx_quit(app);
    omx_session_before_step();
    if (app->quit) return false;
    omx_rewind_poll(app);
    run_step(app);
    if (app->headless) omx_screenshots(app);
    omx_after_step(app);
    if ((app->frames >= 0 && app->frame + 1 >= app->frames) || app->frame == INT_MAX) {
        omx_quit(app);
        return false;
    }
    ++app->frame;
    return true;
}

int omx_steps_due(omx_step_clock* c, uint64_t elapsed, uint64_t freq) {
    if (freq == 0) return 1;
    // Past a second the surplus is dropped anyway; capping first keeps the
    // products below in range.
    if (elapsed > freq) elapsed = freq;
    uint64_t e = elapsed * STEP_HZ;
    // A frame within a quarter of a millisecond of one step counts as exactly
    // one, so a (nearly) 60 Hz display runs one step per frame whatever the
    // jitter between its refresh and the counter.
    const uint64_t snap = freq * STEP_HZ / 4000;
    if (e + snap >= freq && e <= freq + snap) e = freq;
    const uint64_t total = c->carry + e;
    uint64_t n = total / freq;
    c->carry = total % freq;
    // After a stall (a suspended laptop, a dragged window) a few steps catch
    // up and the rest are dropped rather than fast-forwarded.
    if (n > MAX_STEPS_PER_FRAME) n = MAX_STEPS_PER_FRAME;
    return static_cast<int>(n);
}

uint64_t omx_ticks_to_next_step(const omx_step_clock* c, uint64_t elapsed, uint64_t freq) {
    if (freq == 0 || elapsed >= freq) return 0;
    const uint64_t total = c->carry + elapsed * STEP_HZ;
    if (total >= freq) return 0;
    return (freq - total + STEP_HZ - 1) / STEP_HZ;
}
