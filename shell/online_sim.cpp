// The program as an online session's simulation: its state slots are
// whole-program snapshots, a step is the shell's step with both players'
// buttons given, and a peer's state is read and written without this
// side's own settings. The joiner takes the host's start options before its
// first step. Around it, what the desktop's and the page's loops both do
// with a session: its settings, the local buttons beside this side's
// overlay, the lines of a frame and of the end. Built for both.
#include "shell/online_sim.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/random.h"
#include "core/settings.h"
#include "shell/input.h"
#include "shell/ready.h"
#include "shell/replay_session.h"
#include "shell/scene.h"
#include "shell/step.h"
#include "shell/version.h"

namespace {

constexpr int LINES = OMX_ONLINE_LINES;
// Local buttons never sent: START and SELECT open the options overlay, which
// is each side's own.
constexpr uint16_t LOCAL_ONLY = 1u << BTN_START | 1u << BTN_SELECT;
using online = omx_online_play;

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

// A recording needs a session from its first step: a spectator records what
// it watches only when the host's state it started from is step 0's.
void begin_watch_recording(online* o) {
    const omx_net_session& s = o->session;
    omx_app* app = o->app;
    if (!app->watch || !app->record_path || omx_session_recording(app) || s.state != NET_RUNNING)
        return;
    if (s.base == 0) {
        if (!omx_session_begin_online(app, "watch")) omx_write_failed(app);
    } else {
        std::fprintf(stderr,
                     "[ombrix] online: this spectator came in at step %u; a recording needs the "
                     "session from its start, so --record is ignored\n",
                     s.base);
    }
    app->record_path = nullptr;  // decided once
}

}  // namespace

void omx_online_play_begin(omx_online_play* o, omx_app* app) {
    o->app = app;
    o->ready = app->host != nullptr;
    o->printed = o->parted = o->dropped = 0;
    o->overlay = {};
    const char* corrupt = std::getenv("OMBRIX_TEST_CORRUPT_AT");
    o->corrupt_at = corrupt && *corrupt ? std::atoi(corrupt) : -1;
    std::memset(o->has_line, 0, sizeof o->has_line);
}

void omx_online_take_sides(omx_app* app) {
    if (app->join || app->watch) {
        app->start_game = -1;
        omx_set_seed(1);  // replaced by the host's before the first step
    }
    omx_set_players(2);
    // Each side's keyboard drives its own player with player 1's keys, and
    // the prompts say so.
    omx_set_first_half_for_all(true);
    app->online = true;
}

omx_sim omx_online_simulation(omx_online_play* o) {
    return omx_sim{.ctx = o,
                   .save = sim_save,
                   .load = sim_load,
                   .step = sim_step,
                   .checksum = sim_checksum,
                   .write = sim_write,
                   .read = sim_read};
}

const char* omx_online_version() {
    const char* v = std::getenv("OMBRIX_TEST_VERSION");
    return v && *v ? v : OMBRIX_VERSION;
}

omx_net_config omx_online_config(omx_online_play* o, int host_peer) {
    const omx_app* app = o->app;
    omx_net_config cfg;
    cfg.role = app->host ? ROLE_HOST : app->join ? ROLE_PLAYER : ROLE_WATCH;
    cfg.input_delay = app->input_delay;
    cfg.host_peer = host_peer;
    std::snprintf(cfg.version, sizeof cfg.version, "%s", omx_online_version());
    const int8_t game = static_cast<int8_t>(app->start_game);
    const uint32_t seed = omx_seed_value();
    const int32_t level = omx_start_level();
    cfg.options[0] = static_cast<uint8_t>(game);
    std::memcpy(cfg.options + 1, &seed, 4);
    std::memcpy(cfg.options + 5, &level, 4);
    cfg.options[9] = static_cast<uint8_t>((omx_demo() ? OMX_OPTION_DEMO : 0) |
                                          (app->ready != 0 ? OMX_OPTION_READY : 0));
    cfg.options_len = OMX_ONLINE_OPTIONS_LEN;
    // A spectator follows the host to its end; its own --frames says how far
    // it watches.
    const uint32_t frames = app->frames > 0 ? static_cast<uint32_t>(app->frames) : 0;
    cfg.last_step = app->watch ? 0 : frames;
    o->last = frames;
    return cfg;
}

uint16_t omx_online_local_buttons(omx_online_play* o, uint32_t step) {
    const omx_app* app = o->app;
    omx_pad pads[2];
    if (app->headless)
        std::memset(pads, 0, sizeof pads);
    else
        omx_read_devices(pads);
    omx_apply_script(app, static_cast<int>(step), pads);
    uint16_t bits = 0;
    for (int b = 0; b < BTN_COUNT; ++b)
        if (pads[0].held[b]) bits = static_cast<uint16_t>(bits | 1u << b);

    omx_online_overlay& v = o->overlay;
    omx_pad& p1 = pads[0];
    omx_derive_pressed(p1, v.held);
    // As offline: START in a game, SELECT on the launcher.
    if (!v.menu.open && p1.pressed[app->active < 0 ? BTN_SELECT : BTN_START])
        omx_overlay_menu_open(&v.menu);
    if (v.menu.open) {
        if (omx_overlay_menu_act(&v.menu, p1)) v.quit = true;
        // The button that closed it must not reach the game as a press.
        if (!v.menu.open) v.swallow = bits;
        return 0;
    }
    v.swallow &= bits;
    return static_cast<uint16_t>(bits & ~LOCAL_ONLY & ~v.swallow);
}

const char* omx_online_print_confirmed(omx_online_play* o) {
    begin_watch_recording(o);
    const omx_net_session& s = o->session;
    const char* said = nullptr;
    uint32_t upto = s.confirmed < s.step ? s.confirmed : s.step;
    if (o->last && upto > o->last) upto = o->last;
    for (; o->printed < upto; ++o->printed) {
        const uint32_t step = o->printed;
        const int k = static_cast<int>(step % LINES);
        if (o->has_line[k]) {
            std::fputs(o->lines[k], stderr);
            said = o->lines[k];
        }
        o->has_line[k] = false;
        uint16_t held[2];
        if (!omx_session_recording(o->app) || !omx_net_confirmed_input(&s, step, held)) continue;
        omx_session_record_confirmed(o->app, static_cast<int32_t>(step), held);
        const uint32_t next = step + 1;
        if (next % STEP_HZ == 0)
            omx_session_record_check(o->app, static_cast<int32_t>(next), o->sums[next % LINES]);
    }
    return said;
}

const char* omx_online_after_frame(omx_online_play* o, omx_net_state was, omx_net_state state) {
    const omx_net_session& s = o->session;
    // Said on both sides as it happens, so that a log shows the freeze. A
    // session that ends while lost is not back: its end line says why.
    if ((state == NET_LOST) != (was == NET_LOST) && (state == NET_LOST || state == NET_RUNNING))
        std::fprintf(stderr, "[ombrix] online: %s at step %u\n",
                     state == NET_LOST ? "the connection was lost" : "the connection is back",
                     s.step);
    if (s.stats.dropped > o->dropped) {
        o->dropped = s.stats.dropped;
        std::fprintf(stderr, "[ombrix] online: a peer was let go: it acknowledged too little\n");
    }
    if (s.stats.parted > o->parted) {
        o->parted = s.stats.parted;
        std::fprintf(stderr, "[ombrix] online: the peers parted at step %u\n", s.stats.parted_step);
    }
    return omx_online_print_confirmed(o);
}

void omx_online_say_summary(const omx_net_session& s, const char* path) {
    char line[200];
    omx_net_summary(&s, line, sizeof line);
    if (path)
        std::fprintf(stderr, "[ombrix] %s path=%s\n", line, path);
    else
        std::fprintf(stderr, "[ombrix] %s\n", line);
}

int omx_online_say_end(const omx_net_session& s, char* line, size_t cap) {
    line[0] = '\0';
    switch (s.end) {
        case NET_END_VERSION:
            std::snprintf(line, cap,
                          "this side runs version %s, the other side %s: both need the same one",
                          omx_online_version(), s.remote_version);
            std::fprintf(stderr, "ombrix: online: this side runs version %s, the other side %s\n",
                         omx_online_version(), s.remote_version);
            return 1;
        case NET_END_NO_PEER:
            std::snprintf(line, cap, "nobody %s within %d s: %s", s.me == 0 ? "joined" : "answered",
                          static_cast<int>(NET_CONNECT_MS / 1000),
                          s.me == 0 ? "host again" : "check the address and try again");
            std::fprintf(stderr, "ombrix: online: nobody %s within %d s\n",
                         s.me == 0 ? "joined" : "answered",
                         static_cast<int>(NET_CONNECT_MS / 1000));
            return 1;
        case NET_END_QUIT:
            return 0;
        default:
            std::fprintf(stderr, "[ombrix] online: the session ended: %s\n",
                         omx_net_end_reason(s.end));
            // Left by the other side: back at the menu, where both can meet again.
            if (s.end != NET_END_PEER_QUIT)
                std::snprintf(line, cap, "the session ended: %s", omx_net_end_reason(s.end));
            return 1;
    }
}
