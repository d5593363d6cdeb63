// The program as an online session's simulation: its state slots are
// whole-program snapshots, a step is the shell's step with both players'
// buttons given, and a peer's state is read and written without this
// side's own settings. The joiner takes the host's start options before its
// first step.
#include <cstring>

#include "core/random.h"
#include "shell/harness.h"
#include "shell/online.h"
#include "shell/online_state.h"
#include "shell/ready.h"
#include "shell/replay_session.h"
#include "shell/scene.h"
#include "shell/step.h"

namespace {

constexpr int LINES = OMX_ONLINE_LINES;
using online = omx_online;

// The joiner takes the host's start options before its first step: every
// entry point calls this, and the first call after the host's answer (the
// session then keeps the state before step 0 again) sets the game up.
void make_ready(online* o) {
    const omx_net_session& s = o->session;
    if (o->ready || !s.started || s.remote_options_len != OMX_ONLINE_OPTIONS_LEN) return;
    o->ready = true;
    const uint8_t* p = s.remote_options;
    uint32_t seed = 0;
    int32_t level = 0;
    std::memcpy(&seed, p + 1, 4);
    std::memcpy(&level, p + 5, 4);
    omx_set_seed(seed);
    omx_set_start_level(level);
    omx_set_demo((p[9] & OMX_OPTION_DEMO) != 0);
    o->app->ready = (p[9] & OMX_OPTION_READY) != 0 ? OMX_READY_SESSION | OMX_READY_SHOWS : 0;
    omx_enter_game(o->app, static_cast<int8_t>(p[0]), ENTER_AT_START);
    // A spectator's recording waits for the state it starts from.
    if (!o->app->watch && !omx_session_begin_online(o->app, "join")) omx_write_failed(o->app);
}

// The settings each side keeps for itself are left out of what is compared
// and carried over: the volumes, the scanlines, the window, the overlay.
void strip_local(omx_snap_shell* h) {
    h->sfx_volume = h->music_volume = h->overlay_sel = 0;
    h->scanlines = h->music_on = h->fullscreen = h->overlay_open = 0;
}

void sim_save(void* ctx, int slot) {
    online* o = static_cast<online*>(ctx);
    make_ready(o);
    omx_snap_save(o->app, &o->slots[slot]);
}

void sim_load(void* ctx, int slot) {
    online* o = static_cast<online*>(ctx);
    make_ready(o);
    omx_snap_restore(o->app, &o->slots[slot]);
}

void sim_step(void* ctx, const uint16_t inputs[2], bool replay) {
    online* o = static_cast<online*>(ctx);
    make_ready(o);
    omx_app* app = o->app;
    omx_run_step_given(app, inputs, replay ? STEP_RERUN : STEP_SHOWN);
    const int k = app->frame % LINES;
    o->has_line[k] = omx_debug_text(app, o->lines[k], sizeof o->lines[k]);
    if (app->headless && !replay) omx_screenshots(app);
    // The test switch: every run of this step leaves this side's generator
    // off by one bit, as a real fault would.
    if (app->frame == o->corrupt_at) omx_srand(omx_rand_state() ^ 1u);
    // The whole state, taken where a replay takes its checksum (before the
    // counter moves on): these are the recording's check lines. Counted
    // wide, as the step at the counter's end has no next one.
    const int64_t next = int64_t{app->frame} + 1;
    if (next % STEP_HZ == 0 && omx_session_recording(app)) {
        omx_snap_save(app, &o->scratch);
        o->sums[next % LINES] = omx_snap_checksum(&o->scratch);
    }
    // At the counter's end the run is over, and the loop ends the session.
    omx_next_step(app);
}

uint64_t sim_checksum(void* ctx) {
    online* o = static_cast<online*>(ctx);
    make_ready(o);
    omx_snap_save(o->app, &o->scratch);
    strip_local(&o->scratch.shell);
    return omx_snap_checksum(&o->scratch);
}

size_t sim_write(void* ctx, uint8_t* buf, size_t cap) {
    online* o = static_cast<online*>(ctx);
    make_ready(o);
    omx_snap_save(o->app, &o->scratch);
    strip_local(&o->scratch.shell);
    const size_t n = omx_snap_size(&o->scratch);
    if (n > cap) return 0;
    std::memcpy(buf, omx_snap_bytes(&o->scratch), n);
    return n;
}

bool sim_read(void* ctx, const uint8_t* data, size_t size) {
    online* o = static_cast<online*>(ctx);
    make_ready(o);
    omx_app* app = o->app;
    if (size < OMX_SNAP_HEAD || size > OMX_SNAP_HEAD + OMX_SNAP_GAME_MAX) return false;
    omx_snapshot& s = o->scratch;
    std::memcpy(omx_snap_bytes(&s), data, size);
    if (!omx_snap_valid(app, &s, size)) return false;
    // This side's own settings stay as they are.
    omx_snap_save(app, &o->slots[0]);
    const omx_snap_shell& mine = o->slots[0].shell;
    s.shell.sfx_volume = mine.sfx_volume;
    s.shell.music_volume = mine.music_volume;
    s.shell.overlay_sel = mine.overlay_sel;
    s.shell.scanlines = mine.scanlines;
    s.shell.music_on = mine.music_on;
    s.shell.fullscreen = mine.fullscreen;
    s.shell.overlay_open = mine.overlay_open;
    s.taps = o->slots[0].taps;
    omx_snap_restore(app, &s);
    return true;
}

omx_sim simulation(online* o) {
    omx_sim sim;
    sim.ctx = o;
    sim.save = sim_save;
    sim.load = sim_load;
    sim.step = sim_step;
    sim.checksum = sim_checksum;
    sim.write = sim_write;
    sim.read = sim_read;
    return sim;
}

}  // namespace

omx_sim omx_online_simulation(omx_online* o) {
    return simulation(o);
}

omx_sim omx_online_sim(omx_online* o, omx_app* app) {
    o->app = app;
    o->ready = true;
    o->corrupt_at = -1;
    std::memset(o->has_line, 0, sizeof o->has_line);
    return simulation(o);
}
