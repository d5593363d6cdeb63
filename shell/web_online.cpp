// Online play in the page: the program as the session's simulation, as the
// desktop's online loop gives it (whole-program snapshots, the shell's step
// with both players' buttons, debug lines held back until their step is
// confirmed), over a transport whose packets go through the page's data
// channels: Module.rtc in web/online.js. The browser's animation frames
// drive it; the session's frames keep to a 1/60 s grid of the page's clock.
#include "shell/web_online.h"

#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/game.h"
#include "core/settings.h"
#include "net/session.h"
#include "shell/app.h"
#include "shell/clock.h"
#include "shell/events.h"
#include "shell/harness.h"
#include "shell/input.h"
#include "shell/online_view.h"
#include "shell/overlay.h"
#include "shell/replay_session.h"
#include "shell/scene.h"
#include "shell/snapshot.h"
#include "shell/step.h"
#include "shell/web.h"

namespace {

constexpr int LINES = 64;
constexpr uint8_t OPTIONS_LEN = 10;
constexpr uint16_t LOCAL_ONLY = 1u << BTN_START | 1u << BTN_SELECT;
// After a hidden tab the browser gives no frames: the session goes on from
// the time it comes back rather than running every frame it missed.
constexpr int CATCH_UP = 4;

// The page's channels. Every packet is copied across at once: the session's
// buffer is reused for the next one.
EM_JS(int, rtc_send, (int peer, const uint8_t* data, int size, int reliable), {
    var rtc = Module['rtc'];
    return rtc && rtc.send(peer, HEAPU8.subarray(data, data + size), reliable != 0) ? 1 : 0;
});
EM_JS(int, rtc_receive, (int* peer, uint8_t* buf, int cap), {
    var rtc = Module['rtc'];
    for (;;) {
        var m = rtc ? rtc.receive() : null;
        if (!m) return -1;
        if (m.data.length > cap) continue;  // longer than any packet: dropped
        HEAP32[peer >> 2] = m.peer;
        HEAPU8.set(m.data, buf);
        return m.data.length;
    }
});
EM_JS(int, rtc_rtt, (int peer), {
    var rtc = Module['rtc'];
    return rtc ? rtc.rtt(peer) : -1;
});
EM_JS(int, rtc_queued, (int peer), {
    var rtc = Module['rtc'];
    return rtc ? rtc.queued(peer) : 0;
});
EM_JS(void, rtc_close, (int peer), {
    var rtc = Module['rtc'];
    if (rtc) rtc.close(peer);
});
// The page's test hook and its controls hear of the session's state and of
// each confirmed debug line.
EM_JS(void, note_online, (int state, int end, unsigned step, const char* line), {
    var o = {
        state : [ 'connecting', 'running', 'lost', 'done', 'ended' ][state], end : end, step : step
    };
    if (line) o.line = UTF8ToString(line);
    Module['onlineState'] = o;
    if (Module['onOnline']) Module['onOnline'](o);
});

bool send(void*, int peer, const uint8_t* data, size_t size, bool reliable) {
    return rtc_send(peer, data, static_cast<int>(size), reliable ? 1 : 0) != 0;
}
int receive(void*, int* peer, uint8_t* buf, size_t cap) {
    return rtc_receive(peer, buf, static_cast<int>(cap));
}
int rtt_ms(void*, int peer) {
    return rtc_rtt(peer);
}
size_t queued(void*, int peer) {
    return static_cast<size_t>(rtc_queued(peer));
}
void close_peer(void*, int peer) {
    rtc_close(peer);
}

struct local_overlay {
    omx_overlay_menu menu;
    bool held[BTN_COUNT];
    uint16_t swallow;
    bool quit;
};

struct web_online {
    omx_app* app;
    omx_net_session session;
    omx_snapshot slots[NET_SLOTS];
    omx_snapshot scratch;
    bool ready;
    char lines[LINES][OMX_DEBUG_LINE];
    bool has_line[LINES];
    uint64_t sums[LINES];
    uint32_t printed;
    uint32_t parted;
    uint32_t dropped;
    uint32_t last;
    local_overlay overlay;
    double t0;           // the page's clock at the session's start
    int64_t frames;      // session frames run
    omx_net_state said;  // the state the page was last told
    char last_line[OMX_DEBUG_LINE];
    bool new_line;
};
web_online g_web;

void make_ready(web_online* o) {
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
    if (!o->app->watch && !omx_session_begin_online(o->app, "join")) omx_write_failed(o->app);
}

// Left out of what is compared and carried over: each side's own settings.
void strip_local(omx_snap_shell* h) {
    h->sfx_volume = h->music_volume = h->overlay_sel = 0;
    h->scanlines = h->music_on = h->fullscreen = h->overlay_open = 0;
}

void sim_save(void* ctx, int slot) {
    auto* o = static_cast<web_online*>(ctx);
    make_ready(o);
    omx_snap_save(o->app, &o->slots[slot]);
}

void sim_load(void* ctx, int slot) {
    auto* o = static_cast<web_online*>(ctx);
    make_ready(o);
    omx_snap_restore(o->app, &o->slots[slot]);
}

void sim_step(void* ctx, const uint16_t inputs[2], bool replay) {
    auto* o = static_cast<web_online*>(ctx);
    make_ready(o);
    omx_app* app = o->app;
    omx_run_step_given(app, inputs, replay ? STEP_RERUN : STEP_SHOWN);
    const int k = app->frame % LINES;
    o->has_line[k] = omx_debug_text(app, o->lines[k], sizeof o->lines[k]);
    const int64_t next = int64_t{app->frame} + 1;
    if (next % STEP_HZ == 0 && omx_session_recording(app)) {
        omx_snap_save(app, &o->scratch);
        o->sums[next % LINES] = omx_snap_checksum(&o->scratch);
    }
    omx_next_step(app);
}

uint64_t sim_checksum(void* ctx) {
    auto* o = static_cast<web_online*>(ctx);
    make_ready(o);
    omx_snap_save(o->app, &o->scratch);
    strip_local(&o->scratch.shell);
    return omx_snap_checksum(&o->scratch);
}

size_t sim_write(void* ctx, uint8_t* buf, size_t cap) {
    auto* o = static_cast<web_online*>(ctx);
    make_ready(o);
    omx_snap_save(o->app, &o->scratch);
    strip_local(&o->scratch.shell);
    const size_t n = omx_snap_size(&o->scratch);
    if (n > cap) return 0;
    std::memcpy(buf, omx_snap_bytes(&o->scratch), n);
    return n;
}

bool sim_read(void* ctx, const uint8_t* data, size_t size) {
    auto* o = static_cast<web_online*>(ctx);
    make_ready(o);
    omx_app* app = o->app;
    if (size < OMX_SNAP_HEAD || size > OMX_SNAP_HEAD + OMX_SNAP_GAME_MAX) return false;
    omx_snapshot& s = o->scratch;
    std::memcpy(omx_snap_bytes(&s), data, size);
    if (!omx_snap_valid(app, &s, size)) return false;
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

void print_confirmed(web_online* o) {
    const omx_net_session& s = o->session;
    uint32_t upto = s.confirmed < s.step ? s.confirmed : s.step;
    if (o->last && upto > o->last) upto = o->last;
    for (; o->printed < upto; ++o->printed) {
        const uint32_t step = o->printed;
        const int k = static_cast<int>(step % LINES);
        if (o->has_line[k]) {
            std::fputs(o->lines[k], stderr);
            std::memcpy(o->last_line, o->lines[k], sizeof o->last_line);
            o->new_line = true;
        }
        o->has_line[k] = false;
        uint16_t held[2];
        if (!omx_session_recording(o->app) || !omx_net_confirmed_input(&s, step, held)) continue;
        omx_session_record_confirmed(o->app, static_cast<int32_t>(step), held);
        const uint32_t next = step + 1;
        if (next % STEP_HZ == 0)
            omx_session_record_check(o->app, static_cast<int32_t>(next), o->sums[next % LINES]);
    }
}

uint16_t local_buttons(web_online* o, uint32_t step) {
    const omx_app* app = o->app;
    omx_pad pads[2];
    omx_read_devices(pads);
    omx_apply_script(app, static_cast<int>(step), pads);
    uint16_t bits = 0;
    for (int b = 0; b < BTN_COUNT; ++b)
        if (pads[0].held[b]) bits = static_cast<uint16_t>(bits | 1u << b);
    local_overlay& v = o->overlay;
    omx_pad& p1 = pads[0];
    omx_derive_pressed(p1, v.held);
    if (!v.menu.open && p1.pressed[app->active < 0 ? BTN_SELECT : BTN_START])
        omx_overlay_menu_open(&v.menu);
    if (v.menu.open) {
        if (omx_overlay_menu_act(&v.menu, p1)) v.quit = true;
        if (!v.menu.open) v.swallow = bits;
        return 0;
    }
    v.swallow &= bits;
    return static_cast<uint16_t>(bits & ~LOCAL_ONLY & ~v.swallow);
}

// The session's end, said as the desktop says it.
void finish(web_online* o) {
    omx_net_session& s = o->session;
    print_confirmed(o);
    if (s.stats.steps > 0) {
        char line[200];
        omx_net_summary(&s, line, sizeof line);
        std::fprintf(stderr, "[ombrix] %s\n", line);
    }
    if (s.state == NET_DONE && s.end == NET_END_NONE) return;
    switch (s.end) {
        case NET_END_VERSION:
            std::fprintf(stderr, "ombrix: online: this side runs version %s, the other side %s\n",
                         OMBRIX_VERSION, s.remote_version);
            o->app->run_failed = true;
            break;
        case NET_END_NO_PEER:
            std::fprintf(stderr, "ombrix: online: nobody %s within %d s\n",
                         s.me == 0 ? "joined" : "answered",
                         static_cast<int>(NET_CONNECT_MS / 1000));
            o->app->run_failed = true;
            break;
        case NET_END_QUIT:
            break;
        default:
            std::fprintf(stderr, "[ombrix] online: the session ended: %s\n",
                         omx_net_end_reason(s.end));
            break;
    }
}

// One session frame: the desktop loop's body, without its sleep.
omx_net_state frame(web_online* o, int64_t now_ms) {
    omx_app* app = o->app;
    omx_net_session& s = o->session;
    omx_session_before_step(app);
    if (app->quit) omx_net_quit(&s);
    const uint16_t local = local_buttons(o, s.step + static_cast<uint32_t>(s.cfg.input_delay));
    if (o->overlay.quit) omx_net_quit(&s);
    const omx_net_state was = s.state;
    const omx_net_state state = omx_net_frame(&s, local, now_ms);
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
    print_confirmed(o);
    return state;
}

}  // namespace

bool omx_web_online_prepare(omx_app* app) {
    const char* given = app->host ? app->host : app->join ? app->join : app->watch;
    if ((app->host != nullptr) + (app->join != nullptr) + (app->watch != nullptr) > 1) {
        std::fputs("ombrix: --host, --join and --watch exclude each other\n", stderr);
        return false;
    }
    if (std::strcmp(given, "page") != 0) {
        std::fprintf(stderr,
                     "ombrix: in the browser an online session goes through the page's "
                     "channels: --%s page, not '%s'\n",
                     app->host   ? "host"
                     : app->join ? "join"
                                 : "watch",
                     given);
        return false;
    }
    if (app->replay_path || app->synctest != 0) {
        std::fputs("ombrix: an online session takes no --replay or --synctest\n", stderr);
        return false;
    }
    if (app->frames >= 0 || app->no_limit) {
        std::fputs("ombrix: an online session in the browser runs in the page, not headless\n",
                   stderr);
        return false;
    }
    // As on the desktop: the host's game and seed hold, both sides play with
    // player 1's keys, two players.
    if (app->join || app->watch) {
        app->start_game = -1;
        omx_set_seed(1);  // replaced by the host's before the first step
    }
    omx_set_players(2);
    omx_set_first_half_for_all(true);
    app->online = true;
    return true;
}

void omx_web_online_start(omx_app* app) {
    web_online* o = &g_web;
    o->app = app;
    o->ready = app->host != nullptr;
    o->printed = o->parted = o->dropped = 0;
    o->overlay = {};
    o->frames = 0;
    o->said = NET_ENDED;
    o->new_line = false;
    std::memset(o->has_line, 0, sizeof o->has_line);

    omx_net_config cfg;
    cfg.role = app->host ? ROLE_HOST : app->join ? ROLE_PLAYER : ROLE_WATCH;
    cfg.input_delay = app->input_delay;
    cfg.host_peer = 0;  // the page gives a joiner's one channel pair id 0
    std::snprintf(cfg.version, sizeof cfg.version, "%s", OMBRIX_VERSION);
    const int8_t game = static_cast<int8_t>(app->start_game);
    const uint32_t seed = omx_seed_value();
    const int32_t level = omx_start_level();
    cfg.options[0] = static_cast<uint8_t>(game);
    std::memcpy(cfg.options + 1, &seed, 4);
    std::memcpy(cfg.options + 5, &level, 4);
    cfg.options[9] = omx_demo() ? 1 : 0;
    cfg.options_len = OPTIONS_LEN;
    const uint32_t frames = app->frames > 0 ? static_cast<uint32_t>(app->frames) : 0;
    cfg.last_step = app->watch ? 0 : frames;
    o->last = frames;

    omx_sim sim;
    sim.ctx = o;
    sim.save = sim_save;
    sim.load = sim_load;
    sim.step = sim_step;
    sim.checksum = sim_checksum;
    sim.write = sim_write;
    sim.read = sim_read;
    omx_transport link;
    link.send = send;
    link.receive = receive;
    link.rtt_ms = rtt_ms;
    link.queued = queued;
    link.close = close_peer;
    if (app->host && !omx_session_begin_online(app, "host")) omx_write_failed(app);
    o->t0 = emscripten_get_now();
    omx_net_start(&o->session, cfg, sim, link, 0);
}

bool omx_web_online_frame(omx_app* app, omx_web_told* told) {
    web_online* o = &g_web;
    omx_handle_events(app);
    const double now = emscripten_get_now() - o->t0;
    int64_t due = static_cast<int64_t>(now * STEP_HZ / 1000.0) - o->frames;
    if (due > CATCH_UP) {
        o->frames += due - CATCH_UP;
        due = CATCH_UP;
    }
    omx_net_state state = o->session.state;
    for (; due > 0 && state != NET_DONE && state != NET_ENDED; --due) {
        ++o->frames;
        state = frame(o, static_cast<int64_t>(now));
        if (app->watch && o->last && o->printed >= o->last) {
            omx_net_quit(&o->session);
            state = NET_ENDED;
        }
    }
    if (state != o->said || o->new_line) {
        o->said = state;
        note_online(state, o->session.end, o->session.step, o->new_line ? o->last_line : nullptr);
        o->new_line = false;
    }
    if (state == NET_DONE || state == NET_ENDED) {
        finish(o);
        return false;
    }
    omx_online_show(app, o->session, &o->overlay.menu);
    omx_web_shown(app, told);
    return true;
}
