// Online play in the page: the same play over the program as the desktop's
// (online_sim.cpp: its simulation, settings, local buttons and lines), over
// a transport whose packets go through the page's data channels: Module.rtc
// in web/online.js. The browser's animation frames drive it; the session's
// frames keep to a 1/60 s grid of the page's clock.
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

// The session's end, said as the desktop says it.
void finish(omx_web_online* o) {
    omx_net_session& s = o->session;
    omx_online_print_confirmed(o);
    if (s.stats.steps > 0) omx_online_say_summary(s, nullptr);
    if (s.state == NET_DONE && s.end == NET_END_NONE) return;
    char line[160];
    if (omx_online_say_end(s, line, sizeof line) != 0) o->app->run_failed = true;
}

// One session frame: the desktop loop's body, without its sleep.
omx_net_state frame(omx_web_online* o, int64_t now_ms) {
    omx_app* app = o->app;
    omx_net_session& s = o->session;
    omx_session_before_step(app);
    if (app->quit) omx_net_quit(&s);
    const uint16_t local =
        omx_online_local_buttons(o, s.step + static_cast<uint32_t>(s.cfg.input_delay));
    if (o->overlay.quit) omx_net_quit(&s);
    const omx_net_state was = s.state;
    const omx_net_state state = omx_net_frame(&s, local, now_ms);
    if (const char* line = omx_online_after_frame(o, was, state)) {
        std::snprintf(o->last_line, sizeof o->last_line, "%s", line);
        o->new_line = true;
    }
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
    omx_online_take_sides(app);
    return true;
}

void omx_web_online_start(omx_app* app, omx_web_online* o) {
    omx_online_play_begin(o, app);
    o->frames = 0;
    o->said = NET_ENDED;
    o->new_line = false;
    // The page gives a joiner's one channel pair id 0.
    const omx_net_config cfg = omx_online_config(o, 0);
    const omx_transport link{
        .send = send, .receive = receive, .rtt_ms = rtt_ms, .queued = queued, .close = close_peer};
    if (app->host && !omx_session_begin_online(app, "host")) omx_write_failed(app);
    o->t0 = emscripten_get_now();
    omx_net_start(&o->session, cfg, omx_online_simulation(o), link, 0);
}

bool omx_web_online_frame(omx_app* app, omx_web_online* o, omx_web_told* told) {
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
    omx_online_show(&o->shown, app, o->session, &o->overlay.menu);
    omx_web_shown(app, told);
    return true;
}
