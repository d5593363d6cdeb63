// Online play over the real program. The net session owns the rollback; this
// module gives it the program as a simulation (state slots are whole-program
// snapshots, a step is the shell's step with both players' buttons given)
// and runs it from a loop paced at 60 frames a second, headless or in the
// window. Debug lines are held back until their step is confirmed, so that
// both sides print the same lines whatever they predicted on the way.
#include "shell/online.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "audio/sound.h"
#include "core/random.h"
#include "gfx/look.h"
#include "net/enet_link.h"
#include "net/seal.h"
#include "net/session.h"
#include "shell/events.h"
#include "shell/harness.h"
#include "shell/input.h"
#include "shell/meet.h"
#include "shell/meet_rtc.h"
#include "shell/notes.h"
#include "shell/online_args.h"
#include "shell/online_view.h"
#include "shell/overlay.h"
#include "shell/present.h"
#include "shell/replay_session.h"
#include "shell/scene.h"
#include "shell/shell.h"
#include "shell/snapshot.h"
#include "shell/step.h"
#include "shell/version.h"

namespace {

// Debug lines of steps run but not yet confirmed: the session never runs
// more than NET_MAX_PREDICT plus the input delay ahead of its confirmed step.
constexpr int LINES = 64;
// The start options the host hands over: game, seed, level, demo.
constexpr uint8_t OPTIONS_LEN = 10;
// Local buttons never sent: START and SELECT open the options overlay, which
// is each side's own.
constexpr uint16_t LOCAL_ONLY = 1u << BTN_START | 1u << BTN_SELECT;

// This side's options overlay. The shared game goes on under it and never
// sees it: it lives here, not in the program's state, so no step, snapshot,
// rollback or checksum touches it.
struct local_overlay {
    omx_overlay_menu menu;
    bool held[BTN_COUNT];  // the local buttons of the last frame, for their presses
    uint16_t swallow;      // held when the menu closed: sent again once released
    bool quit;             // QUIT TO MENU was chosen
};

struct online {
    omx_app* app;
    omx_enet_link link;
    omx_net_session session;
    omx_snapshot slots[NET_SLOTS];
    omx_snapshot scratch;
    bool ready;  // the program is at the session's first step
    int corrupt_at;
    char lines[LINES][OMX_DEBUG_LINE];
    bool has_line[LINES];
    uint64_t sums[LINES];  // a recording's checksum of the state before a step
    uint32_t printed;      // debug lines of the steps before this are out
    uint32_t parted;
    uint32_t dropped;
    uint32_t last;  // --frames: no step at or past it is printed or recorded, 0 for none
    local_overlay overlay;
    omx_meet meet;  // the host's room on the broker, with --broker
};
online g_on;

// The joiner takes the host's start options before its first step: every
// entry point calls this, and the first call after the host's answer (the
// session then keeps the state before step 0 again) sets the game up.
void make_ready(online* o) {
    const omx_net_session& s = o->session;
    if (o->ready || !s.started || s.remote_options_len != OPTIONS_LEN) return;
    o->ready = true;
    const uint8_t* p = s.remote_options;
    uint32_t seed = 0;
    int32_t level = 0;
    std::memcpy(&seed, p + 1, 4);
    std::memcpy(&level, p + 5, 4);
    omx_set_seed(seed);
    omx_set_start_level(level);
    omx_set_demo(p[9] != 0);
    omx_enter_game(o->app, static_cast<int8_t>(p[0]), ENTER_AT_START);
    // A spectator's recording waits for the state it starts from.
    if (!o->app->watch && !omx_session_begin_online(o->app, "join")) omx_write_failed(o->app);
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

const char* version() {
    // Lets the tests meet two versions with one build.
    const char* v = std::getenv("OMBRIX_TEST_VERSION");
    return v && *v ? v : OMBRIX_VERSION;
}

// Prints the debug lines and records the input of the steps confirmed since
// the last call: both sides have run them with the real input by now.
void print_confirmed(online* o) {
    begin_watch_recording(o);
    const omx_net_session& s = o->session;
    uint32_t upto = s.confirmed < s.step ? s.confirmed : s.step;
    if (o->last && upto > o->last) upto = o->last;
    for (; o->printed < upto; ++o->printed) {
        const uint32_t step = o->printed;
        const int k = static_cast<int>(step % LINES);
        if (o->has_line[k]) std::fputs(o->lines[k], stderr);
        o->has_line[k] = false;
        uint16_t held[2];
        if (!omx_session_recording(o->app) || !omx_net_confirmed_input(&s, step, held)) continue;
        omx_session_record_confirmed(o->app, static_cast<int32_t>(step), held);
        const uint32_t next = step + 1;
        if (next % STEP_HZ == 0)
            omx_session_record_check(o->app, static_cast<int32_t>(next), o->sums[next % LINES]);
    }
}

// The local player's buttons for the step they will drive. While this
// side's overlay is open they drive it instead and this side holds nothing.
uint16_t local_buttons(online* o, uint32_t step) {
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

    local_overlay& v = o->overlay;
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

// Nothing this side can verify let it in: said at once, before any session.
int refused(online* o, const char* given) {
    const omx_enet_refusal why = omx_enet_refused(&o->link);
    omx_meet_close(&o->meet);
    omx_enet_close(&o->link);
    if (!omx_session_end(o->app)) omx_write_failed(o->app);
    if (why == ENET_REFUSED && !o->app->code)
        std::fprintf(stderr, "ombrix: online: %s asks for a session code: give it with --code\n",
                     given);
    else if (why == ENET_REFUSED)
        std::fprintf(stderr,
                     "ombrix: online: %s takes another code, or none: check the one the host "
                     "gave\n",
                     given);
    else
        std::fprintf(stderr,
                     "ombrix: online: nothing at %s that knows this code answered within %d s: "
                     "check the code and the address\n",
                     given, static_cast<int>(OMX_ENET_CODE_MS / 1000));
    return 1;
}

int finish(online* o) {
    omx_net_session& s = o->session;
    print_confirmed(o);
    // A session that never began has no figures worth a line.
    if (s.stats.steps > 0) {
        char line[200];
        omx_net_summary(&s, line, sizeof line);
        std::fprintf(stderr, "[ombrix] %s\n", line);
        if (std::getenv("OMBRIX_NET_STATS")) omx_online_figures(s, &o->link);
    }
    omx_meet_close(&o->meet);
    omx_enet_close(&o->link);
    // The recording is of the session: a window going back to its launcher
    // records no more.
    if (!omx_session_end(o->app)) omx_write_failed(o->app);
    if (o->app->watch && o->last && o->printed >= o->last) return 0;
    // Over at its last step, which the other side's --frames may have set:
    // a window goes back to its launcher, as when the other side quits.
    if (s.state == NET_DONE && s.end == NET_END_NONE)
        return o->app->headless ? 0 : OMX_ONLINE_TO_LAUNCHER;
    switch (s.end) {
        case NET_END_VERSION:
            std::fprintf(stderr, "ombrix: online: this side runs version %s, the other side %s\n",
                         version(), s.remote_version);
            return 1;
        case NET_END_NO_PEER:
            std::fprintf(stderr, "ombrix: online: nobody %s within %d s\n",
                         s.me == 0 ? "joined" : "answered",
                         static_cast<int>(NET_CONNECT_MS / 1000));
            return 1;
        case NET_END_QUIT:
            return 0;
        default:
            std::fprintf(stderr, "[ombrix] online: the session ended: %s\n",
                         omx_net_end_reason(s.end));
            // In the window the player goes back to this side's launcher.
            return o->app->headless ? 1 : OMX_ONLINE_TO_LAUNCHER;
    }
}

// The session's settings: the side, the delay, and the host's start options
// (game, seed, level, demo) that the joiner and spectators take.
omx_net_config config_of(online* o) {
    const omx_app* app = o->app;
    omx_net_config cfg;
    cfg.role = app->host ? ROLE_HOST : app->join ? ROLE_PLAYER : ROLE_WATCH;
    cfg.input_delay = app->input_delay;
    cfg.host_peer = o->link.server;
    std::snprintf(cfg.version, sizeof cfg.version, "%s", version());
    const int8_t game = static_cast<int8_t>(app->start_game);
    const uint32_t seed = omx_seed_value();
    const int32_t level = omx_start_level();
    cfg.options[0] = static_cast<uint8_t>(game);
    std::memcpy(cfg.options + 1, &seed, 4);
    std::memcpy(cfg.options + 5, &level, 4);
    cfg.options[9] = omx_demo() ? 1 : 0;
    cfg.options_len = OPTIONS_LEN;
    // A spectator follows the host to its end; its own --frames says how far
    // it watches.
    const uint32_t frames = app->frames > 0 ? static_cast<uint32_t>(app->frames) : 0;
    cfg.last_step = app->watch ? 0 : frames;
    o->last = frames;
    return cfg;
}

// Frames on a fixed 1/60 s grid of the real clock, whatever the display,
// until the session is over; then its end.
template <class Clock>
int play(online* o, const omx_net_config& cfg, const char* given, const Clock& ms_now) {
    omx_app* app = o->app;
    omx_net_session& s = o->session;
    const auto frame = std::chrono::microseconds(1000000 / STEP_HZ);
    auto next = std::chrono::steady_clock::now();
    omx_net_state state = s.state;
    bool lost = false;
    while (state != NET_DONE && state != NET_ENDED) {
        omx_handle_events(app);
        omx_meet_poll(&o->meet);
        omx_session_before_step(app);
        // Quitting plays on for a round trip, to the step both sides end at.
        if (app->quit) omx_net_quit(&s);
        const uint16_t local = local_buttons(o, s.step + static_cast<uint32_t>(cfg.input_delay));
        // The overlay's QUIT TO MENU ends the session for both, as Escape does.
        if (o->overlay.quit) omx_net_quit(&s);
        state = omx_net_frame(&s, local, ms_now());
        if (omx_enet_refused(&o->link) != ENET_IN_OR_WAITING) return refused(o, given);
        // Said on both sides as it happens, so that a log shows the freeze.
        // A session that ends while lost is not back: its end line says why.
        if ((state == NET_LOST) != lost) {
            lost = state == NET_LOST;
            if (lost || state == NET_RUNNING)
                std::fprintf(stderr, "[ombrix] online: %s at step %u\n",
                             lost ? "the connection was lost" : "the connection is back", s.step);
        }
        if (s.stats.dropped > o->dropped) {
            o->dropped = s.stats.dropped;
            std::fprintf(stderr,
                         "[ombrix] online: a peer was let go: it acknowledged too little\n");
        }
        if (s.stats.parted > o->parted) {
            o->parted = s.stats.parted;
            std::fprintf(stderr, "[ombrix] online: the peers parted at step %u\n",
                         s.stats.parted_step);
        }
        print_confirmed(o);
        if (app->watch && o->last && o->printed >= o->last) {
            // Leaving says so, and the host gives the seat to the next comer.
            omx_net_quit(&s);
            break;
        }
        if (!app->headless) omx_online_show(app, s, &o->overlay.menu);
        next += frame;
        std::this_thread::sleep_until(next);
    }
    return finish(o);
}

}  // namespace

omx_sim omx_online_sim(omx_app* app) {
    online* o = &g_on;
    o->app = app;
    o->ready = true;
    o->corrupt_at = -1;
    std::memset(o->has_line, 0, sizeof o->has_line);
    return simulation(o);
}

int omx_online_run(omx_app* app) {
    online* o = &g_on;
    o->app = app;
    o->ready = app->host != nullptr;
    o->printed = o->parted = o->dropped = 0;
    o->overlay = {};
    const char* corrupt = std::getenv("OMBRIX_TEST_CORRUPT_AT");
    o->corrupt_at = corrupt && *corrupt ? std::atoi(corrupt) : -1;

    char address[256];
    uint16_t port = 0;
    const char* given = app->host ? app->host : app->join ? app->join : app->watch;
    char code[SEAL_CODE_MAX + 1] = "";
    char shown[SEAL_CODE_MAX + 8] = "";
    if (!omx_online_address(app, address, sizeof address, &port, code, sizeof code, shown,
                            sizeof shown))
        return 1;
    o->link = {};
    const bool opened = omx_meet_rtc_joined() ||
                        (app->host ? omx_enet_listen(&o->link, address, port, NET_HOST_PEERS, code)
                                   : omx_enet_connect(&o->link, address, port, code));
    if (!opened) {
        std::fprintf(stderr, "ombrix: online: cannot %s %s\n", app->host ? "listen on" : "reach",
                     given);
        return 1;
    }
    o->meet.open = false;
    if (app->host && omx_meet_broker(app)) {
        if (!omx_meet_host(&o->meet, app, code, omx_enet_port(&o->link))) {
            omx_meet_close(&o->meet);
            omx_enet_close(&o->link);
            return 1;
        }
        std::fprintf(stderr, "[ombrix] online: room %s\n", shown);
    }

    omx_net_config cfg = config_of(o);
    // Data channels where a page takes part; the direct path otherwise.
    const omx_transport link = omx_meet_rtc_link(omx_enet_transport(&o->link), &cfg);

    const omx_sim sim = simulation(o);

    using clock = std::chrono::steady_clock;
    const auto t0 = clock::now();
    auto ms_now = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - t0).count();
    };
    omx_net_session& s = o->session;
    if (app->host && !omx_session_begin_online(app, "host")) omx_write_failed(app);
    omx_net_start(&s, cfg, sim, link, ms_now());
    if (app->host)
        std::fprintf(stderr, "[ombrix] online: waiting for a player on port %u\n",
                     omx_enet_port(&o->link));

    return play(o, cfg, given, ms_now);
}
