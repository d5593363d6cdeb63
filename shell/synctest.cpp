// --synctest: the rollback of online play, rehearsed on every step. The last
// OMX_SYNCTEST_MAX + 1 states and the input of the steps between them are
// kept in fixed rings; after each step the state from N steps back is put
// back and the N steps are run again, muted and with no debug lines, each
// one's checksum compared with the first run's. The re-run's end state is the
// one the session goes on from, as after a real rollback.
#include <cstdio>
#include <cstring>

#include "audio/sound.h"
#include "shell/events.h"
#include "shell/snapshot.h"
#include "shell/step.h"

namespace {

constexpr int RING = OMX_SYNCTEST_MAX + 1;
constexpr int MAX_EVENTS = 8;  // events before one step; more are not kept

struct step_input {
    omx_rec_buttons held[2];
    int8_t events[MAX_EVENTS];
    int32_t event_count;
};

// States after steps k - N .. k; slot (k + 1) % RING holds step k's, so the
// state before step 0 is slot 0. The input of step k sits in the same slot.
omx_snapshot g_state[RING];
uint64_t g_sum[RING];
step_input g_input[RING];
omx_snapshot g_scratch;
bool g_on = false;
bool g_rerunning = false;
int g_rerun_slot = 0;
int64_t g_steps = 0;  // steps checked

int slot(int step) {
    return (step + 1) % RING;
}

// Runs step `step` again from the state after the step before it; false
// (with the message) when it ends in another state than the first run did.
bool rerun(omx_app* app, int step, int depth) {
    const int s = slot(step);
    const step_input& in = g_input[s];
    app->frame = step;
    bool rewound = false;
    for (int i = 0; i < in.event_count; ++i) {
        // The rewind history is outside the snapshot: a rewound step's result
        // is the state the first run reached.
        if (in.events[i] == REC_REWIND)
            rewound = true;
        else
            omx_apply_event(app, static_cast<omx_rec_ev>(in.events[i]));
    }
    g_rerun_slot = s;
    if (rewound)
        omx_snap_restore(app, &g_state[s]);
    else
        omx_run_step(app);
    omx_snap_save(app, &g_scratch);
    if (omx_snap_checksum(&g_scratch) == g_sum[s]) return true;
    char field[96];
    omx_snap_first_difference(app, &g_state[s], &g_scratch, field, sizeof field);
    std::fprintf(stderr,
                 "ombrix: synctest: step %d differs after rolling back %d (first different "
                 "field: %s)\n",
                 step, depth, field);
    return false;
}

}  // namespace

bool omx_synctest_rerunning() {
    return g_rerunning;
}

void omx_synctest_note_pads(const omx_rec_buttons held[2]) {
    if (!g_on || g_rerunning) return;
    // Called once per step, as the step builds its input; the step is the
    // one app->frame names, which the caller's slot follows.
    step_input& in = g_input[g_rerun_slot];
    in.held[0] = held[0];
    in.held[1] = held[1];
}

void omx_synctest_note_event(omx_rec_ev e) {
    if (!g_on || g_rerunning) return;
    step_input& in = g_input[g_rerun_slot];
    if (in.event_count < MAX_EVENTS) in.events[in.event_count++] = e;
}

void omx_synctest_pads(omx_pad pads[2]) {
    std::memset(pads, 0, 2 * sizeof(omx_pad));
    omx_rec_unpack(g_input[g_rerun_slot].held[0], pads[0].held);
    omx_rec_unpack(g_input[g_rerun_slot].held[1], pads[1].held);
}

void omx_synctest_begin(omx_app* app) {
    if (app->synctest <= 0) return;
    g_on = true;
    omx_snap_save(app, &g_state[0]);
    g_sum[0] = omx_snap_checksum(&g_state[0]);
    g_rerun_slot = slot(app->frame);  // step 0's input goes here
    g_input[g_rerun_slot] = step_input{};
}

void omx_synctest_after_step(omx_app* app) {
    if (!g_on) return;
    const int step = app->frame;
    const int s = slot(step);
    omx_snap_save(app, &g_state[s]);
    g_sum[s] = omx_snap_checksum(&g_state[s]);
    const int depth = step + 1 < app->synctest ? step + 1 : app->synctest;

    // Quiet and silent: no effects, no debug lines, no recording.
    const int debug_every = app->debug_every;
    app->debug_every = 0;
    omx_audio_quiet(true);
    g_rerunning = true;
    omx_snap_restore(app, &g_state[slot(step - depth)]);
    bool same = true;
    for (int k = step - depth + 1; same && k <= step; ++k) same = rerun(app, k, depth);
    g_rerunning = false;
    omx_audio_quiet(false);
    app->debug_every = debug_every;
    app->frame = step;
    if (!same) {
        app->run_failed = true;
        app->quit = true;
        g_on = false;
        return;
    }
    ++g_steps;
    g_rerun_slot = slot(step + 1);
    g_input[g_rerun_slot] = step_input{};
}

void omx_synctest_end(const omx_app* app) {
    if (!g_on || app->run_failed) return;
    std::printf("synctest: %lld steps, rolled back %d every step, 0 differences\n",
                static_cast<long long>(g_steps), app->synctest);
}
