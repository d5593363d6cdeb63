// The online status over the picture and the figures line.
#include "shell/online_view.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "gfx/canvas.h"
#include "gfx/look.h"
#include "shell/clock.h"
#include "shell/notes.h"
#include "shell/online_menu.h"
#include "shell/present.h"
#include "shell/ready.h"
#include "shell/scene.h"

namespace {

void banner(omx_canvas* c, const char* text, uint32_t colour) {
    omx_darken(c);
    const int w = omx_text_w(text, 2) + 24;
    omx_box(c, (OMX_CANVAS_W - w) / 2, 100, w, 32, OMX_INK, colour);
    omx_text_center(c, OMX_CANVAS_W / 2, 109, text, colour, 2);
}

// A game's end: how the two play again, said on each side for its own
// player, with who has pressed so far. In a game whose restart is player
// 1's own (drop), the joiner is told that the host restarts.
void rematch_band(const omx_app* app, omx_canvas* c, int role) {
    const bool host_restarts = std::strcmp(app->games[app->active]->id, "drop") == 0;
    const bool keys = omx_prompt_device() == OMX_DEVICE_KEYS;
    const char* text =
        role == ROLE_WATCH ? "THE PLAYERS CHOOSE: REMATCH OR LEAVE"
        : host_restarts && role == ROLE_PLAYER
            ? (keys ? "THE HOST RESTARTS, OR BOTH PRESS X" : "THE HOST RESTARTS, OR BOTH PRESS A")
        : keys ? "REMATCH: BOTH PRESS X   ESC LEAVES"
               : "REMATCH: BOTH PRESS A   ESC LEAVES";
    char line[80];
    std::snprintf(line, sizeof line, "%s  %s%s", text, app->ready & OMX_READY_P1 ? "P1" : "",
                  app->ready & OMX_READY_P2 ? " P2" : "");
    omx_rect(c, 0, 0, OMX_CANVAS_W, 11, OMX_INK);
    omx_text_center(c, OMX_CANVAS_W / 2, 2, line, OMX_GOLD, 1);
}

}  // namespace

void omx_online_show(omx_online_screen* shown, const omx_app* app, const omx_net_session& s,
                     const omx_overlay_menu* menu, const char* tail) {
    omx_canvas c = {OMX_CANVAS_W, OMX_CANVAS_H, shown->px};
    // Before the peer is in, a screen of its own: the host's code and
    // address, the joiner's progress.
    if (s.state == NET_CONNECTING) {
        const bool keys = omx_prompt_device() == OMX_DEVICE_KEYS;
        if (s.cfg.role == ROLE_HOST)
            omx_online_draw_hosting(&c, app->online_code, app->online_address, keys);
        else
            omx_online_draw_progress(&c, app->join ? app->join : app->watch, "CONNECTING DIRECTLY",
                                     keys);
        omx_notes_at_top(true);
        omx_present(&c);
        return;
    }
    std::memcpy(shown->px, g_canvas.pixels, sizeof shown->px);
    // This side's overlay over the running game, which goes on under it.
    if (menu && menu->open) {
        omx_darken(&c);
        omx_overlay_menu_draw(menu, &c, -1);
    }
    if (omx_rematch_offered(app)) rematch_band(app, &c, s.cfg.role);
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
        std::snprintf(line, sizeof line, "%s  %d MS%s%s", who, s.stats.rtt_ms, *tail ? " " : "",
                      tail);
    else
        std::snprintf(line, sizeof line, "%s", who);
    if (watchers > 0) {
        const size_t n = std::strlen(line);
        std::snprintf(line + n, sizeof line - n, "  +%d WATCHING", watchers);
    }
    const int w = omx_text_w(line, 1);
    const bool top = app->active < 0;
    const int y = top ? 0 : OMX_CANVAS_H - 9;
    omx_rect(&c, OMX_CANVAS_W - w - 4, y, w + 4, 9, OMX_INK);
    omx_text(&c, OMX_CANVAS_W - w - 2, y + 1, line, s.state == NET_LOST ? OMX_RED : OMX_DIM, 1);
    omx_notes_at_top(top);
    omx_present(&c);
}

void omx_online_show_progress(omx_online_screen* shown, const char* what, const char* stage) {
    omx_canvas c = {OMX_CANVAS_W, OMX_CANVAS_H, shown->px};
    omx_online_draw_progress(&c, what, stage, omx_prompt_device() == OMX_DEVICE_KEYS);
    omx_notes_at_top(true);
    omx_present(&c);
}

// For the network bench: the mean rollback depth, the longest stall, and
// the bytes each way as the session, ENet's UDP payload and the wire with
// UDP/IP headers count them. Over the same span as the summary line.
void omx_online_figures(const omx_net_session& s, const omx_enet_link* link) {
    constexpr uint64_t UDP_IP_HEADERS = 28;
    const omx_net_stats& t = s.stats;
    const uint64_t ms = static_cast<uint64_t>(std::max<int64_t>(1, s.now_ms - s.started_ms));
    const omx_enet_traffic e = omx_enet_counts(link);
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
