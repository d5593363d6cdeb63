// Data channels with a page through the room: the joiner's blocking wait
// for its channels, the host's connection for each page that says hello,
// and the transport that puts a host's pages beside its direct path.
#include "shell/meet_rtc.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "net/packet.h"
#include "net/rtc.h"

namespace {

using steady = std::chrono::steady_clock;

int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(steady::now().time_since_epoch())
        .count();
}

// The round trip over data channels, which webrtcbin does not measure for a
// connection without media: timed from the session's own input packets, as
// they are, from the first sending of a step's input to the peer's packet
// that acknowledges it. The peer answers at its next frame, so a sample is
// up to a frame long; the least of the last half second's is taken.
struct meter {
    static constexpr int SENT = 16, SAMPLES = 30;
    uint32_t top = 0;  // the end of the inputs sent so far
    uint32_t step[SENT] = {};
    int64_t at[SENT] = {};
    int head = 0, count = 0;
    int sample[SAMPLES] = {};
    int samples = 0, next = 0;

    void sent(const uint8_t* data, size_t size) {
        omx_packet p;
        if (size == 0 || data[0] != PKT_INPUT || !omx_pkt_decode(data, size, &p)) return;
        const uint32_t end = p.input.first + p.input.count;
        if (end <= top) return;
        top = end;
        if (count == SENT) head = (head + 1) % SENT, --count;  // the oldest gives way
        const int k = (head + count++) % SENT;
        step[k] = end;
        at[k] = now_ms();
    }
    void heard(const uint8_t* data, size_t size) {
        omx_packet p;
        if (size == 0 || data[0] != PKT_INPUT || !omx_pkt_decode(data, size, &p)) return;
        int64_t when = -1;
        while (count > 0 && step[head] <= p.input.ack) {
            when = at[head];
            head = (head + 1) % SENT;
            --count;
        }
        if (when < 0) return;
        sample[next] = static_cast<int>(now_ms() - when);
        next = (next + 1) % SAMPLES;
        if (samples < SAMPLES) ++samples;
    }
    int rtt() const {
        int least = -1;
        for (int i = 0; i < samples; ++i)
            if (least < 0 || sample[i] < least) least = sample[i];
        return least;
    }
};

// One page's connection on the host.
struct page {
    omx_rtc* rtc = nullptr;
    omx_room_message hello{};  // its first hello, which every reply answers
    char held[OMX_RTC_TEXT];   // a text the room did not take yet
    size_t held_n = 0;
    bool gone = false;  // let go by the session: it carries nothing more
    omx_transport link;
    meter trip;
};

struct state {
    bool hosting = false;
    omx_transport direct;
    page pages[OMX_MEET_RTC_PEERS];
    int turn = 0;                // the page read first, so that none starves the others
    omx_rtc* joining = nullptr;  // a joiner's channels, until open
    int64_t join_ms = 0;         // when its hello went
    char join_text[OMX_RTC_TEXT];
    size_t join_held = 0;       // a text of it the room did not take yet
    omx_rtc* joined = nullptr;  // open: the session's
    meter joined_trip;
};
state g;

// Whether `text` holds the line `line` ("key=value").
bool has_line(const char* text, size_t n, const char* line) {
    const size_t k = std::strlen(line);
    for (size_t at = 0; at < n;) {
        const char* l = text + at;
        const char* nl = static_cast<const char*>(std::memchr(l, '\n', n - at));
        const size_t len = nl ? static_cast<size_t>(nl - l) : n - at;
        if (len == 1 && l[0] == '.') return false;  // a body follows: no more head lines
        if (len == k && std::memcmp(l, line, k) == 0) return true;
        at += len + 1;
    }
    return false;
}

bool has_key(const char* text, size_t n, const char* key) {
    const size_t k = std::strlen(key);
    for (size_t at = 0; at < n;) {
        const char* l = text + at;
        const char* nl = static_cast<const char*>(std::memchr(l, '\n', n - at));
        const size_t len = nl ? static_cast<size_t>(nl - l) : n - at;
        if (len > k && std::memcmp(l, key, k) == 0 && l[k] == '=') return true;
        at += len + 1;
    }
    return false;
}

// The STUN and TURN servers the meeting names, copied.
struct servers {
    char stun[256] = "", turn[256] = "", user[256] = "", password[256] = "";
    uint16_t stun_port = 3478, turn_port = 3478;
    bool force_relay = false;
} g_servers;

// The connection's servers and addresses. OMBRIX_ICE_LOCAL names the local
// addresses to gather on (the tests' "127.0.0.1"); by default every
// interface's but loopback.
omx_ice_config ice_config() {
    omx_ice_config c;
    c.stun_host = g_servers.stun;
    c.stun_port = g_servers.stun_port;
    c.turn_host = g_servers.turn;
    c.turn_port = g_servers.turn_port;
    c.turn_user = g_servers.user;
    c.turn_password = g_servers.password;
    c.force_relay = g_servers.force_relay;
    const char* local = std::getenv("OMBRIX_ICE_LOCAL");
    if (local && *local) c.local_addresses = local;
    return c;
}

bool send(void*, int peer, const uint8_t* data, size_t size, bool reliable) {
    if (peer < OMX_MEET_RTC_BASE) return g.direct.send(g.direct.ctx, peer, data, size, reliable);
    const int k = peer - OMX_MEET_RTC_BASE;
    if (k >= OMX_MEET_RTC_PEERS || !g.pages[k].rtc || g.pages[k].gone) return false;
    g.pages[k].trip.sent(data, size);
    return omx_rtc_send(g.pages[k].rtc, data, size, reliable);
}

int receive(void*, int* peer, uint8_t* buf, size_t cap) {
    const int n = g.direct.receive(g.direct.ctx, peer, buf, cap);
    if (n >= 0) return n;
    for (int i = 0; i < OMX_MEET_RTC_PEERS; ++i) {
        const int k = (g.turn + i) % OMX_MEET_RTC_PEERS;
        page& p = g.pages[k];
        if (!p.rtc) continue;
        const int got = omx_rtc_receive(p.rtc, buf, cap);
        if (got < 0 || p.gone) continue;
        g.turn = (k + 1) % OMX_MEET_RTC_PEERS;
        p.trip.heard(buf, static_cast<size_t>(got));
        *peer = OMX_MEET_RTC_BASE + k;
        return got;
    }
    return -1;
}

int rtt_ms(void*, int peer) {
    if (peer < OMX_MEET_RTC_BASE) return g.direct.rtt_ms ? g.direct.rtt_ms(g.direct.ctx, peer) : -1;
    const int k = peer - OMX_MEET_RTC_BASE;
    if (k >= OMX_MEET_RTC_PEERS || !g.pages[k].rtc) return -1;
    return g.pages[k].trip.rtt();
}

void flush(void*) {
    if (g.direct.flush) g.direct.flush(g.direct.ctx);
}

size_t queued(void*, int peer) {
    if (peer < OMX_MEET_RTC_BASE) return g.direct.queued ? g.direct.queued(g.direct.ctx, peer) : 0;
    const int k = peer - OMX_MEET_RTC_BASE;
    if (k >= OMX_MEET_RTC_PEERS || !g.pages[k].rtc) return 0;
    return g.pages[k].link.queued(g.pages[k].link.ctx, 0);
}

// A page let go keeps its connection (closing one waits on its thread) but
// carries nothing more; its slot stays taken until the session ends.
void close_peer(void*, int peer) {
    if (peer < OMX_MEET_RTC_BASE) {
        if (g.direct.close) g.direct.close(g.direct.ctx, peer);
        return;
    }
    const int k = peer - OMX_MEET_RTC_BASE;
    if (k < OMX_MEET_RTC_PEERS) g.pages[k].gone = true;
}

// A joiner's channels: the page host is peer 0.
bool joined_send(void*, int peer, const uint8_t* data, size_t size, bool reliable) {
    if (peer != 0) return false;
    g.joined_trip.sent(data, size);
    return omx_rtc_send(g.joined, data, size, reliable);
}

int joined_receive(void*, int* peer, uint8_t* buf, size_t cap) {
    const int got = omx_rtc_receive(g.joined, buf, cap);
    if (got < 0) return -1;
    g.joined_trip.heard(buf, static_cast<size_t>(got));
    *peer = 0;
    return got;
}

int joined_rtt(void*, int) {
    return g.joined_trip.rtt();
}

size_t joined_queued(void*, int) {
    const omx_transport t = omx_rtc_transport(g.joined);
    return t.queued(t.ctx, 0);
}

void say_traffic(const char* who, const omx_rtc* r) {
    if (!std::getenv("OMBRIX_NET_STATS")) return;
    const omx_rtc_counts c = omx_rtc_traffic(r);
    std::fprintf(stderr,
                 "[ombrix] online figures: data channels with %s: sent %llu packets, %llu B; "
                 "received %llu packets, %llu B; dropped %llu out, %llu in\n",
                 who, static_cast<unsigned long long>(c.sent),
                 static_cast<unsigned long long>(c.sent_bytes),
                 static_cast<unsigned long long>(c.received),
                 static_cast<unsigned long long>(c.received_bytes),
                 static_cast<unsigned long long>(c.dropped_out),
                 static_cast<unsigned long long>(c.dropped_in));
}

}  // namespace

void omx_meet_rtc_servers(const omx_ice_config& c) {
    auto put = [](char* to, const char* from) {
        std::snprintf(to, sizeof g_servers.stun, "%s", from ? from : "");
    };
    put(g_servers.stun, c.stun_host);
    put(g_servers.turn, c.turn_host);
    put(g_servers.user, c.turn_user);
    put(g_servers.password, c.turn_password);
    g_servers.stun_port = c.stun_port;
    g_servers.turn_port = c.turn_port;
    g_servers.force_relay = c.force_relay;
}

bool omx_meet_rtc_offered(const char* text, size_t n) {
    return has_line(text, n, "rtc=1") && !has_key(text, n, "port");
}

bool omx_meet_rtc_join_begin(omx_room* room, bool watch, int64_t now_ms, char* line, size_t cap) {
    omx_meet_rtc_join_cancel();
    char why[256];
    if (!omx_rtc_available(why, sizeof why)) {
        std::snprintf(line, cap,
                      "this room is a browser's, and its data channels need GStreamer's WebRTC "
                      "plugins (%s)",
                      why);
        return false;
    }
    g.joining = omx_rtc_open(ice_config(), true);
    if (!g.joining) {
        std::snprintf(line, cap, "cannot start the data channels");
        return false;
    }
    omx_room_hello(room, watch ? "role=watch\nrtc=1\n" : "role=join\nrtc=1\n");
    g.join_ms = now_ms;
    g.join_held = 0;
    return true;
}

int omx_meet_rtc_join_poll(omx_room* room, int64_t now_ms, char* line, size_t cap) {
    omx_rtc* r = g.joining;
    if (!r) {
        std::snprintf(line, cap, "no data channels to wait for");
        return -1;
    }
    for (omx_room_message m; omx_room_next(room, &m);) {
        if (m.kind != ROOM_REPLY) continue;
        if (has_line(m.text, m.size, "rtc=refused")) {
            std::snprintf(line, cap, "%s",
                          has_line(m.text, m.size, "reason=full")
                              ? "the room is full: it takes nobody more"
                              : "the room's page refused this side");
            return -1;
        }
        if (omx_rtc_is_text(m.text, m.size)) omx_rtc_take_text(r, m.text, m.size);
    }
    // In order: a text the room did not take goes first next time.
    while (g.join_held ||
           (g.join_held = omx_rtc_next_text(r, g.join_text, sizeof g.join_text)) > 0) {
        if (!omx_room_hello(room, g.join_text)) break;
        g.join_held = 0;
    }
    const omx_rtc_state st = omx_rtc_status(r);
    if (st == omx_rtc_state::open) {
        g.joined = r;
        g.joining = nullptr;
        g.joined_trip = meter{};
        std::fprintf(stderr, "[ombrix] online: data channels with the page open in %lld ms\n",
                     static_cast<long long>(now_ms - g.join_ms));
        return 1;
    }
    if (st == omx_rtc_state::failed || st == omx_rtc_state::closed ||
        now_ms - g.join_ms >= OMX_MEET_RTC_MS) {
        std::snprintf(line, cap, "no data channels with the room's page within %d s%s%s",
                      static_cast<int>(OMX_MEET_RTC_MS / 1000), omx_rtc_error(r)[0] ? ": " : "",
                      omx_rtc_error(r));
        return -1;
    }
    return 0;
}

void omx_meet_rtc_join_cancel() {
    omx_rtc_close(g.joining);
    g.joining = nullptr;
    if (g.joined) {
        say_traffic("the host's page", g.joined);
        omx_rtc_close(g.joined);
        g.joined = nullptr;
    }
}

size_t omx_meet_rtc_offer(char* out, size_t cap) {
    g.hosting = true;
    const int n = std::snprintf(out, cap, "rtc=1\n");
    return n > 0 && static_cast<size_t>(n) < cap ? static_cast<size_t>(n) : 0;
}

bool omx_meet_rtc_take(omx_room* room, const omx_room_message& m) {
    if (!g.hosting || m.kind != ROOM_HELLO) return false;
    for (page& p : g.pages)
        if (p.rtc && p.hello.from == m.from) {
            if (omx_rtc_is_text(m.text, m.size)) omx_rtc_take_text(p.rtc, m.text, m.size);
            return true;
        }
    if (!has_line(m.text, m.size, "rtc=1") || !has_key(m.text, m.size, "role")) return false;
    page* free = nullptr;
    for (page& p : g.pages)
        if (!p.rtc) {
            free = &p;
            break;
        }
    if (!free) {
        omx_room_reply(room, m, "rtc=refused\nreason=full\n");
        return true;
    }
    if (!omx_rtc_available(nullptr, 0)) {
        omx_room_reply(room, m, "rtc=refused\nreason=rtc\n");
        return true;
    }
    *free = page{};
    free->rtc = omx_rtc_open(ice_config(), false);
    if (!free->rtc) {
        omx_room_reply(room, m, "rtc=refused\nreason=rtc\n");
        return true;
    }
    free->hello = m;
    free->trip = meter{};
    free->link = omx_rtc_transport(free->rtc);
    std::fputs("[ombrix] online: a page is connecting\n", stderr);
    return true;
}

void omx_meet_rtc_poll(omx_room* room) {
    for (page& p : g.pages) {
        if (!p.rtc || p.gone) continue;
        while (p.held_n || (p.held_n = omx_rtc_next_text(p.rtc, p.held, sizeof p.held)) > 0) {
            if (!omx_room_reply(room, p.hello, p.held)) break;
            p.held_n = 0;
        }
    }
}

omx_transport omx_meet_rtc_link(omx_transport direct, omx_net_config* cfg) {
    if (g.joined) {
        cfg->host_peer = 0;  // the page is the channels' only peer
        omx_transport t;
        t.ctx = &g;
        t.send = joined_send;
        t.receive = joined_receive;
        t.rtt_ms = joined_rtt;
        t.queued = joined_queued;
        return t;
    }
    if (!g.hosting) return direct;
    g.direct = direct;
    omx_transport t;
    t.ctx = &g;
    t.send = send;
    t.receive = receive;
    t.rtt_ms = rtt_ms;
    t.flush = flush;
    t.queued = queued;
    t.close = close_peer;
    return t;
}

bool omx_meet_rtc_joined() {
    return g.joined != nullptr;
}

void omx_meet_rtc_close_host() {
    int n = 0;
    for (page& p : g.pages) {
        if (!p.rtc) continue;
        char who[32];
        std::snprintf(who, sizeof who, "page %d", n++);
        say_traffic(who, p.rtc);
        omx_rtc_close(p.rtc);
        p = page{};
    }
    g.hosting = false;
}
