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
#include "shell/automation.h"
#include "shell/events.h"
#include "shell/input.h"
#include "shell/meet.h"
#include "shell/notes.h"
#include "shell/overlay.h"
#include "shell/present.h"
#include "shell/scene.h"
#include "shell/session.h"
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

// "[ADDR:]PORT" or "HOST:PORT" into its parts; false when the port is none.
// A host's port 0 picks a free one (the waiting line names it).
bool split_address(const char* text, bool host_side, char* host, size_t cap, uint16_t* port) {
    const char* colon = std::strrchr(text, ':');
    const char* digits = colon ? colon + 1 : text;
    char* end = nullptr;
    const long p = std::strtol(digits, &end, 10);
    if (end == digits || *end != '\0' || p < (host_side ? 0 : 1) || p > 65535) return false;
    const size_t n = colon ? static_cast<size_t>(colon - text) : 0;
    if (n >= cap) return false;
    std::memcpy(host, text, n);
    host[n] = '\0';
    *port = static_cast<uint16_t>(p);
    return true;
}

// The address of --host, --join or --watch, or false with a line naming the
// option.
bool given_address(const omx_app* app, char* address, size_t cap, uint16_t* port) {
    const char* given = app->host ? app->host : app->join ? app->join : app->watch;
    const char* option = app->host ? "--host" : app->join ? "--join" : "--watch";
    if (split_address(given, app->host != nullptr, address, cap, port) && (app->host || *address))
        return true;
    std::fprintf(stderr, "ombrix: %s wants %s, not '%s'\n", option,
                 app->host ? "[ADDR:]PORT" : "HOST:PORT", given);
    return false;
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

// The window's picture: the shared game with this side's status over it, in
// a copy, so the game's own canvas stays what the steps drew.
uint32_t g_shown_px[OMX_CANVAS_W * OMX_CANVAS_H];

void banner(omx_canvas* c, const char* text, uint32_t colour) {
    omx_darken(c);
    const int w = omx_text_w(text, 2) + 24;
    omx_box(c, (OMX_CANVAS_W - w) / 2, 100, w, 32, OMX_INK, colour);
    omx_text_center(c, OMX_CANVAS_W / 2, 109, text, colour, 2);
}

void show(const online* o) {
    const omx_net_session& s = o->session;
    omx_canvas c = {OMX_CANVAS_W, OMX_CANVAS_H, g_shown_px};
    std::memcpy(g_shown_px, g_canvas.pixels, sizeof g_shown_px);
    // This side's overlay over the running game, which goes on under it.
    if (o->overlay.menu.open) {
        omx_darken(&c);
        omx_overlay_menu_draw(&o->overlay.menu, &c, -1);
    }
    if (s.state == NET_CONNECTING && s.cfg.role == ROLE_HOST) {
        banner(&c, "WAITING FOR A PLAYER", OMX_GOLD);
    } else if (s.state == NET_CONNECTING) {
        banner(&c, "CONNECTING", OMX_GOLD);
    } else if (s.state == NET_LOST) {
        banner(&c, "CONNECTION LOST", OMX_RED);
    } else if (s.stall_run > STEP_HZ / 4) {
        // Eight steps ahead of the peer's last input: the game waits for it.
        banner(&c, "WAITING FOR THE OTHER SIDE", OMX_GOLD);
    }
    // Who is here and the round trip, in the right corner the scene keeps
    // free: the launcher's top rows (its help ends just above the last
    // ones), a game's last rows (the runner's score row is at the top).
    int watchers = 0;
    for (const omx_net_spectator& w : s.spectators) watchers += w.peer >= 0;
    char line[64];
    const char* who = s.cfg.role == ROLE_WATCH    ? "WATCHING"
                      : s.state == NET_CONNECTING ? (s.me == 0 ? "P1 HOST" : "P2")
                      : s.me == 0                 ? "P1 HOST + P2"
                                                  : "P1 HOST + P2 YOU";
    if (s.stats.rtt_ms >= 0 && s.state != NET_CONNECTING)
        std::snprintf(line, sizeof line, "%s  %d MS", who, s.stats.rtt_ms);
    else
        std::snprintf(line, sizeof line, "%s", who);
    if (watchers > 0) {
        const size_t n = std::strlen(line);
        std::snprintf(line + n, sizeof line - n, "  +%d WATCHING", watchers);
    }
    const int w = omx_text_w(line, 1);
    const bool top = o->app->active < 0;
    const int y = top ? 0 : OMX_CANVAS_H - 9;
    omx_rect(&c, OMX_CANVAS_W - w - 4, y, w + 4, 9, OMX_INK);
    omx_text(&c, OMX_CANVAS_W - w - 2, y + 1, line, s.state == NET_LOST ? OMX_RED : OMX_DIM, 1);
    omx_notes_at_top(top);
    omx_present(&c);
}

// For the network bench: the mean rollback depth, the longest stall, and
// the bytes each way as the session, ENet's UDP payload and the wire with
// UDP/IP headers count them. Over the same span as the summary line.
void print_figures(const online* o) {
    constexpr uint64_t UDP_IP_HEADERS = 28;
    const omx_net_session& s = o->session;
    const omx_net_stats& t = s.stats;
    const uint64_t ms = static_cast<uint64_t>(std::max<int64_t>(1, s.now_ms - s.started_ms));
    const omx_enet_traffic e = omx_enet_counts(&o->link);
    auto rate = [ms](uint64_t bytes) { return static_cast<unsigned long long>(bytes * 1000 / ms); };
    const double mean =
        t.rollbacks ? static_cast<double>(t.rerun) / static_cast<double>(t.rollbacks) : 0.0;
    std::fprintf(stderr,
                 "[ombrix] online figures: mean_depth=%.2f longest_stall=%ums sent: session=%llu "
                 "udp=%llu wire=%llu B/s, %llu datagrams/s; received: session=%llu udp=%llu "
                 "wire=%llu B/s, %llu datagrams/s\n",
                 mean, t.longest_stall * 1000 / STEP_HZ, rate(t.sent), rate(e.sent_bytes),
                 rate(e.sent_bytes + UDP_IP_HEADERS * e.sent_datagrams), rate(e.sent_datagrams),
                 rate(t.received), rate(e.received_bytes),
                 rate(e.received_bytes + UDP_IP_HEADERS * e.received_datagrams),
                 rate(e.received_datagrams));
    std::fprintf(
        stderr,
        "[ombrix] online link: sealing=%llu B/s; dropped: forged=%llu replayed=%llu "
        "junk=%llu refused=%llu\n",
        rate(e.sent_bytes - std::min(e.sent_bytes, e.unsealed_bytes)),
        static_cast<unsigned long long>(e.forged), static_cast<unsigned long long>(e.replayed),
        static_cast<unsigned long long>(e.junk), static_cast<unsigned long long>(e.refused));
}

// The code that keys the session's handshake, normal; "" for none. A host
// asked for a new one prints it for the others to type.
bool session_code(const omx_app* app, char* code, size_t cap) {
    if (!app->code) return true;
    if (std::strcmp(app->code, "new") == 0) {
        if (!app->host) {
            std::fputs("ombrix: --code new makes up a code for --host; give the host's code\n",
                       stderr);
            return false;
        }
        char shown[16];
        omx_seal_new_code(shown);
        std::fprintf(stderr, "[ombrix] online: code %s\n", shown);
        return omx_seal_normal_code(shown, code, cap);
    }
    if (omx_seal_normal_code(app->code, code, cap)) return true;
    std::fprintf(stderr, "ombrix: --code wants a word of 1 to %d letters, not '%s'\n",
                 static_cast<int>(SEAL_CODE_MAX), app->code);
    return false;
}

// Where the session goes and under which code: a joiner's room code found
// through the broker, or the address and --code given. A host meeting
// through the broker gets a room code, its own or a new one, to show.
bool session_address(const omx_app* app, char* address, size_t cap, uint16_t* port, char* code,
                     size_t code_cap, char* shown, size_t shown_cap) {
    const char* given = app->host ? app->host : app->join ? app->join : app->watch;
    const bool broker = omx_meet_broker(app) != nullptr;
    if (broker && !app->host && omx_meet_is_code(given)) {
        if (!omx_seal_normal_code(given, code, code_cap)) {
            std::fprintf(stderr, "ombrix: online: '%s' is no room code\n", given);
            return false;
        }
        return omx_meet_find(app, code, given, address, cap, port);
    }
    if (!given_address(app, address, cap, port)) return false;
    if (!broker || !app->host) return session_code(app, code, code_cap);
    if (app->code && std::strcmp(app->code, "new") != 0) {
        std::snprintf(shown, shown_cap, "%s", app->code);
        return session_code(app, code, code_cap);
    }
    omx_seal_new_code(shown);
    return omx_seal_normal_code(shown, code, code_cap);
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
        if (std::getenv("OMBRIX_NET_STATS")) print_figures(o);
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

}  // namespace

bool omx_online_prepare(omx_app* app) {
    if ((app->host != nullptr) + (app->join != nullptr) + (app->watch != nullptr) > 1) {
        std::fputs("ombrix: --host, --join and --watch exclude each other\n", stderr);
        return false;
    }
    // Answered before anything starts, as every other refused option is.
    char address[256];
    uint16_t port = 0;
    if (!(omx_meet_broker(app) && !app->host &&
          omx_meet_is_code(app->join ? app->join : app->watch)) &&
        !given_address(app, address, sizeof address, &port))
        return false;
    if (app->replay_path || app->synctest != 0) {
        std::fputs("ombrix: an online session takes no --replay or --synctest\n", stderr);
        return false;
    }
    const bool guest = app->join || app->watch;
    if (guest && (app->start_game >= 0 || omx_seed_value() != 0))
        std::fputs(
            "[ombrix] online: the host's --game, --seed and --level hold; this side's "
            "are ignored\n",
            stderr);
    if (guest) {
        app->start_game = -1;
        omx_set_seed(1);  // replaced by the host's before the first step
    }
    omx_set_players(2);
    // Each side's keyboard drives its own player with player 1's keys, and
    // the prompts say so.
    omx_set_first_half_for_all(true);
    app->online = true;
    return true;
}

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
    if (!session_address(app, address, sizeof address, &port, code, sizeof code, shown,
                         sizeof shown))
        return 1;
    o->link = {};
    const bool opened = app->host ? omx_enet_listen(&o->link, address, port, NET_HOST_PEERS, code)
                                  : omx_enet_connect(&o->link, address, port, code);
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

    const omx_sim sim = simulation(o);

    using clock = std::chrono::steady_clock;
    const auto t0 = clock::now();
    auto ms_now = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - t0).count();
    };
    omx_net_session& s = o->session;
    if (app->host && !omx_session_begin_online(app, "host")) omx_write_failed(app);
    omx_net_start(&s, cfg, sim, omx_enet_transport(&o->link), ms_now());
    if (app->host)
        std::fprintf(stderr, "[ombrix] online: waiting for a player on port %u\n",
                     omx_enet_port(&o->link));

    // Frames on a fixed 1/60 s grid of the real clock, whatever the display.
    const auto frame = std::chrono::microseconds(1000000 / STEP_HZ);
    auto next = t0;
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
        if (!app->headless) show(o);
        next += frame;
        std::this_thread::sleep_until(next);
    }
    return finish(o);
}
