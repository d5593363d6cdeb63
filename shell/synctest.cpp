// --synctest: the rollback of online play, rehearsed on every step. After
// each step the state from N steps back is put back and the N steps are run
// again with the input they had, as re-runs (muted, without debug lines),
// each one's checksum compared with the first run's. The re-run's end state
// is the one the session goes on from, as after a real rollback.
#include "shell/synctest.h"

#include <cstdio>
#include <cstring>

#include "audio/sound.h"
#include "shell/events.h"
#include "shell/step.h"

namespace {

int slot(int step) {
    return (step + 1) % omx_synctest::RING;
}

// The state with the step counter of `step`, as the first run left it.
void take(omx_app* app, int step, omx_snapshot* s) {
    const int frame = app->frame;
    app->frame = step;
    omx_snap_save(app, s);
    app->frame = frame;
}

// Runs step `step` again from the state after the step before it; false
// (with the message) when it ends in another state than the first run did.
bool rerun(omx_synctest* t, omx_app* app, int step, int depth) {
    const int s = slot(step);
    const omx_step_input& in = t->input[s];
    app->frame = step;
    bool rewound = false;
    for (int i = 0; i < in.event_count; ++i) {
        // The rewind history is outside the snapshot: a rewound step's result
        // is the state the first run reached.
        if (in.events[i] == REC_REWIND)
            rewound = true;
        else
            omx_act_on_event(app, static_cast<omx_rec_ev>(in.events[i]));
    }
    if (rewound)
        omx_snap_restore(app, &t->state[s]);
    else
        omx_run_step_given(app, in.held, STEP_RERUN);
    omx_snap_save(app, &t->scratch);
    if (omx_snap_checksum(&t->scratch) == t->sum[s]) return true;
    char field[96];
    omx_snap_first_difference(app, &t->state[s], &t->scratch, field, sizeof field);
    std::fprintf(stderr,
                 "ombrix: synctest: step %d differs after rolling back %d (first different "
                 "field: %s)\n",
                 step, depth, field);
    return false;
}

}  // namespace

void omx_synctest_begin(omx_synctest* t, omx_app* app) {
    t->depth = app->synctest;
    t->steps = 0;
    if (t->depth <= 0) return;
    omx_snap_save(app, &t->state[0]);
    t->sum[0] = omx_snap_checksum(&t->state[0]);
}

void omx_synctest_after_step(omx_synctest* t, omx_app* app, const omx_step_input& ran) {
    if (t->depth <= 0 || ran.step < 0) return;
    const int step = ran.step;
    const int s = slot(step);
    take(app, step, &t->state[s]);
    t->sum[s] = omx_snap_checksum(&t->state[s]);
    t->input[s] = ran;
    const int depth = step + 1 < t->depth ? step + 1 : t->depth;

    // Quiet from the first restore to the last re-run.
    const int frame = app->frame;
    omx_audio_quiet(true);
    omx_snap_restore(app, &t->state[slot(step - depth)]);
    bool same = true;
    for (int k = step - depth + 1; same && k <= step; ++k) same = rerun(t, app, k, depth);
    omx_audio_quiet(false);
    app->frame = frame;
    if (!same) {
        app->run_failed = true;
        omx_quit(app);
        t->depth = 0;
        return;
    }
    ++t->steps;
}

void omx_synctest_end(const omx_synctest* t, const omx_app* app) {
    if (t->depth <= 0 || app->run_failed) return;
    std::printf("synctest: %lld steps, rolled back %d every step, 0 differences\n",
                static_cast<long long>(t->steps), app->synctest);
}
