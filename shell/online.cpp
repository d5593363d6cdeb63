// Online play over the real program. The net session owns the rollback; this
// module gives it the program as a simulation (state slots are whole-program
// snapshots, a step is the shell's step with both players' buttons given)
// and runs it from a loop paced at 60 frames a second, headless or in the
// window. Debug lines are held back until their step is confirmed, so that
// both sides print the same lines whatever they predicted on the way.
#include "shell/online.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "audio/sound.h"
#include "core/random.h"
#include "gfx/look.h"
#include "net/delay.h"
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
#include "shell/online_lobby.h"
#include "shell/online_state.h"
#include "shell/online_view.h"
#include "shell/overlay.h"
#include "shell/present.h"
#include "shell/ready.h"
#include "shell/replay_session.h"
#include "shell/scene.h"
#include "shell/shell.h"
#include "shell/snapshot.h"
#include "shell/step.h"
#include "shell/version.h"

namespace {

using online = omx_online;

// The end of a session with exit code `code`: headless that code, in a
// window a return to the online menu, where `line` (if any) says what to do.
int ended(online* o, int code, const char* line) {
    if (o->app->headless) return code;
    if (line != o->failure) std::snprintf(o->failure, sizeof o->failure, "%s", line ? line : "");
    return OMX_ONLINE_TO_MENU;
}

// Nothing this side can verify let it in: said at once, before any session.
int refused(online* o, const char* given) {
    const omx_enet_refusal why = omx_enet_refused(&o->link);
    omx_meet_close(&o->meet);
    omx_lan_close(&o->lan);
    omx_enet_close(&o->link);
    omx_meet_join_cancel(&o->join);
    if (!omx_session_end(o->app)) omx_write_failed(o->app);
    char line[sizeof o->failure];
    if (why == ENET_REFUSED && !o->app->code)
        std::snprintf(line, sizeof line, "%s asks for a session code: give it with --code", given);
    else if (why == ENET_REFUSED)
        std::snprintf(line, sizeof line,
                      "%s takes another code, or none: check the one the host gave", given);
    else
        std::snprintf(line, sizeof line,
                      "nothing at %s that knows this code answered within %d s: check the code "
                      "and the address",
                      given, static_cast<int>(OMX_ENET_CODE_MS / 1000));
    std::fprintf(stderr, "ombrix: online: %s\n", line);
    return ended(o, 1, line);
}

// The path the session runs over: the joiner's to the host, the host's to
// its player.
// A session met on the menu's list or by its address goes straight over
// UDP: on this network when the other side's address is a private one.
omx_ice_path udp_path(const online* o) {
    const int peer = o->app->host ? o->session.peer : o->link.server;
    sockaddr_in a{};
    if (peer < 0 || omx_enet_peer_pipe(&o->link, peer, &a) >= 0) return omx_ice_path::none;
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    return omx_ice_path_of("host", text, "host", text);
}

omx_ice_path path_of(const online* o) {
    if (!o->by_room) return udp_path(o);
    if (!o->app->host) return omx_meet_join_path(&o->join);
    return omx_meet_host_path(&o->meet, &o->link, o->session.peer);
}

// With the delay left to the path: half a second into the session, once
// the round trip is measured, it chooses the first game's.
constexpr uint32_t PICK_AT_STEP = 30;
void pick_delay(online* o) {
    omx_net_session& s = o->session;
    if (!o->auto_delay || o->delay_picked || s.state != NET_RUNNING || s.step < PICK_AT_STEP ||
        s.stats.rtt_ms < 0)
        return;
    omx_net_set_delay(&s, omx_delay_for_rtt(s.stats.rtt_ms));
    o->delay_picked = true;
    if (!o->app->headless)
        std::fprintf(stderr, "[ombrix] online: input delay %d for a round trip of %d ms\n",
                     s.cfg.input_delay, s.stats.rtt_ms);
    o->game_stalls = s.stats.stalls;
    o->game_steps = s.stats.steps;
}

int finish(online* o) {
    omx_net_session& s = o->session;
    omx_online_print_confirmed(o);
    // A session that never began has no figures worth a line.
    if (s.stats.steps > 0) {
        // Sessions met through a room or on the menu name their path; one
        // by address at the command line prints what it always has.
        omx_online_say_summary(
            s, o->by_room || o->auto_delay ? omx_ice_path_name(path_of(o)) : nullptr);
        if (std::getenv("OMBRIX_NET_STATS")) {
            omx_online_figures(s, &o->link);
            const omx_meet_join& j = o->join;
            char parts[160] = "";
            if (o->by_room && !o->app->host)
                std::snprintf(
                    parts, sizeof parts,
                    " (broker %lld, offer %lld, hello %lld, reply %lld, path %lld)",
                    static_cast<long long>(j.at_broker), static_cast<long long>(j.at_offer),
                    static_cast<long long>(j.at_hello), static_cast<long long>(j.at_reply),
                    static_cast<long long>(j.at_path));
            std::fprintf(stderr, "[ombrix] online start: the first shared step after %lld ms%s\n",
                         static_cast<long long>(o->first_step_ms), parts);
        }
    }
    omx_meet_close(&o->meet);
    omx_lan_close(&o->lan);
    omx_enet_close(&o->link);
    omx_meet_join_cancel(&o->join);
    // The recording is of the session: a window going back to its menu
    // records no more.
    if (!omx_session_end(o->app)) omx_write_failed(o->app);
    if (o->app->watch && o->last && o->printed >= o->last) return 0;
    // Over at its last step, which the other side's --frames may have set:
    // a window goes back to its online menu, as when the other side quits.
    if (s.state == NET_DONE && s.end == NET_END_NONE) return ended(o, 0, nullptr);
    char line[sizeof o->failure];
    const int code = omx_online_say_end(s, line, sizeof line);
    return ended(o, code, line);
}

// The session's settings: the side, the delay, and the host's start options
// (game, seed, level, demo) that the joiner and spectators take.
omx_net_config config_of(online* o) {
    return omx_online_config(o, o->link.server);
}

// Frames on a fixed 1/60 s grid of the real clock, whatever the display,
// until the session is over; then its end.
template <class Clock>
int play(online* o, const char* given, const Clock& ms_now) {
    omx_app* app = o->app;
    omx_net_session& s = o->session;
    const auto frame = std::chrono::microseconds(1000000 / STEP_HZ);
    auto next = std::chrono::steady_clock::now();
    omx_net_state state = s.state;
    bool in = false, over = false;
    bool counting = (app->ready & OMX_READY_SHOWS) != 0;
    while (state != NET_DONE && state != NET_ENDED) {
        omx_handle_events(app);
        omx_meet_poll(&o->meet);
        omx_session_before_step(app);
        // Quitting plays on for a round trip, to the step both sides end at.
        if (app->quit) omx_net_quit(&s);
        const uint16_t local =
            omx_online_local_buttons(o, s.step + static_cast<uint32_t>(s.cfg.input_delay));
        // The overlay's QUIT TO MENU ends the session for both, as Escape does;
        // B on a window's waiting screen goes back.
        if (o->overlay.quit) omx_net_quit(&s);
        if (!app->headless && s.state == NET_CONNECTING && (local >> BTN_B & 1) != 0)
            omx_net_quit(&s);
        omx_online_lan_announce(o, ms_now());
        const omx_net_state was = state;
        state = omx_net_frame(&s, local, ms_now());
        if (o->first_step_ms < 0 && s.stats.steps > 0)
            o->first_step_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - o->run_start)
                                   .count();
        pick_delay(o);
        if (omx_enet_refused(&o->link) != ENET_IN_OR_WAITING) return refused(o, given);
        // A window's log says when both are in, which the window tests wait for.
        if (!app->headless && !in && state == NET_RUNNING) {
            in = true;
            std::fputs("[ombrix] online: both are in\n", stderr);
        }
        // A window's log says when the ready screen gives way to the shared
        // launcher, when a game ends and when the rematch begins, which the
        // window tests wait for.
        if (!app->headless && counting && !(app->ready & OMX_READY_SHOWS)) {
            counting = false;
            std::fprintf(stderr, "[ombrix] online: the host picks the game at step %u\n", s.step);
        }
        if (!app->headless && omx_rematch_offered(app) != over) {
            over = !over;
            std::fprintf(stderr, "[ombrix] online: %s at step %u\n",
                         over ? "the game is over: rematch or leave" : "a new game begins", s.step);
        }
        omx_online_after_frame(o, was, state);
        if (app->watch && o->last && o->printed >= o->last) {
            // Leaving says so, and the host gives the seat to the next comer.
            omx_net_quit(&s);
            break;
        }
        if (!app->headless) {
            char tail[32] = "";
            if ((o->by_room || o->auto_delay) && state != NET_CONNECTING)
                std::snprintf(tail, sizeof tail, "%s D%d", omx_ice_path_name(path_of(o)),
                              s.cfg.input_delay);
            for (char* c = tail; *c; ++c)
                if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 'a' + 'A');
            omx_online_show(&o->shown, app, s, &o->overlay.menu, tail);
        }
        next += frame;
        std::this_thread::sleep_until(next);
    }
    return finish(o);
}

}  // namespace

int omx_online_between_games(omx_online* o) {
    omx_net_session& s = o->session;
    if (!o->auto_delay || !o->delay_picked) return s.cfg.input_delay;
    omx_net_set_delay(
        &s, omx_delay_next(s.cfg.input_delay, s.stats.rtt_ms, s.stats.stalls - o->game_stalls,
                           s.stats.steps - o->game_steps));
    o->game_stalls = s.stats.stalls;
    o->game_steps = s.stats.steps;
    return s.cfg.input_delay;
}

int omx_online_run(omx_app* app, omx_online* o) {
    o->run_start = std::chrono::steady_clock::now();
    o->meet.rtc = o->join.rtc = &o->rtc;
    omx_online_play_begin(o, app);
    o->failure[0] = '\0';
    o->lan = omx_lan{};

    char address[256];
    uint16_t port = 0;
    const char* given = app->host ? app->host : app->join ? app->join : app->watch;
    char code[SEAL_CODE_MAX + 1] = "";
    char shown[SEAL_CODE_MAX + 8] = "";
    if (!omx_online_address(app, address, sizeof address, &port, code, sizeof code, shown,
                            sizeof shown))
        return ended(o, 1,
                     app->host ? "the broker cannot be reached: check its address"
                               : "no game answered: check the code or the address");
    o->link = {};
    o->by_room = omx_meet_broker(app) != nullptr && (app->host || omx_meet_is_code(given));
    o->auto_delay =
        !app->watch && (app->input_delay_auto || (!app->input_delay_given && o->by_room));
    o->delay_picked = false;
    o->first_step_ms = -1;
    if (o->by_room && !app->host && !omx_online_join_room(o, given)) {
        // Gone back by the player: the menu again, with nothing to say.
        if (!app->headless && !o->failure[0]) return OMX_ONLINE_TO_MENU;
        return ended(o, 1, o->failure);
    }
    const bool opened = app->host ? omx_enet_listen(&o->link, address, port, NET_HOST_PEERS, code)
                        : o->by_room ? omx_meet_join_link(&o->join, &o->link)
                                     : omx_enet_connect(&o->link, address, port, code);
    if (!opened) {
        std::fprintf(stderr, "ombrix: online: cannot %s %s\n", app->host ? "listen on" : "reach",
                     given);
        return ended(o, 1,
                     app->host ? "this port is taken: close what uses it, or host again"
                               : "that address cannot be reached: check it");
    }
    o->meet.open = false;
    if (app->host && omx_meet_broker(app)) {
        if (!omx_meet_host(&o->meet, app, code, omx_enet_port(&o->link))) {
            omx_meet_close(&o->meet);
            omx_enet_close(&o->link);
            return ended(o, 1, "the broker cannot be reached: check its address");
        }
        omx_enet_set_pipes(&o->link, omx_meet_pipes(&o->meet));
        std::fprintf(stderr, "[ombrix] online: room %s\n", shown);
    }
    std::snprintf(app->online_code, sizeof app->online_code, "%s", shown);
    if (app->host)
        omx_host_address(address, omx_enet_port(&o->link), app->online_address,
                         sizeof app->online_address);
    omx_online_lan_open(o);

    omx_net_config cfg = config_of(o);
    // Data channels where a page takes part; the direct path otherwise.
    const omx_transport link = omx_meet_rtc_link(&o->rtc, omx_enet_transport(&o->link), &cfg);

    const omx_sim sim = omx_online_simulation(o);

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

    return play(o, given, ms_now);
}

omx_sim omx_online_sim(omx_online* o, omx_app* app) {
    omx_online_play_begin(o, app);
    o->ready = true;
    o->corrupt_at = -1;
    return omx_online_simulation(o);
}
