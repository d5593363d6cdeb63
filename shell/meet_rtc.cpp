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

// A steady clock, so that setting the system's time cannot distort a measured round trip.
int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(steady::now().time_since_epoch())
        .count();
}

using meter = omx_meet_rtc::meter;
using page = omx_meet_rtc::page;

}  // namespace

void meter::sent(const uint8_t* data, size_t size) {
    omx_packet p;
    // Only input packets carry the step numbers and acks the meter works with; empty, undecodable
    // and other packets are passed over.
    if (size == 0 || data[0] != PKT_INPUT || !omx_pkt_decode(data, size, &p)) return;
    // One past the last step in the packet: first 100 with count 5 gives 105.
    const uint32_t end = p.input.first + p.input.count;
    // Steps sent again keep the time they first went out. This also keeps the ends in the ring
    // strictly rising, which `heard` relies on when it stops at the first one not yet
    // acknowledged.
    if (end <= top) return;
    top = end;
    if (count == SENT) head = (head + 1) % SENT, --count;  // the oldest gives way
    const int k = (head + count++) % SENT;
    step[k] = end;
    at[k] = now_ms();
}

void meter::heard(const uint8_t* data, size_t size) {
    omx_packet p;
    if (size == 0 || data[0] != PKT_INPUT || !omx_pkt_decode(data, size, &p)) return;
    int64_t when = -1;
    // Every entry the ack covers is taken out and the newest of them gives the time. With 105, 106
    // and 107 waiting, an ack of 106 removes two, measures from when 106 was sent and leaves 107.
    while (count > 0 && step[head] <= p.input.ack) {
        when = at[head];
        head = (head + 1) % SENT;
        --count;
    }
    // A repeated ack covers nothing new and must not add a sample.
    if (when < 0) return;
    // The samples form a ring as well: once it is full, the oldest is overwritten and `samples`
    // stays at SAMPLES.
    sample[next] = static_cast<int>(now_ms() - when);
    next = (next + 1) % SAMPLES;
    if (samples < SAMPLES) ++samples;
}

int meter::rtt() const {
    // Acks ride on the other side's input packets, so a sample includes the wait for its next one;
    // the least is nearest to the path itself. Samples of 48, 35 and 61 ms give 35, and with none
    // the result is -1.
    int least = -1;
    for (int i = 0; i < samples; ++i)
        if (least < 0 || sample[i] < least) least = sample[i];
    return least;
}

namespace {

// Whether `text` holds the line `line` ("key=value").
bool has_line(const char* text, size_t n, const char* line) {
    const size_t k = std::strlen(line);
    for (size_t at = 0; at < n;) {
        const char* l = text + at;
        const char* nl = static_cast<const char*>(std::memchr(l, '\n', n - at));
        const size_t len = nl ? static_cast<size_t>(nl - l) : n - at;
        if (len == 1 && l[0] == '.') return false;  // a body follows: no more head lines
        // The whole line has to match, so "rtc=1" is not found in "rtc=10".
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
        // An empty value still counts: "port=" has the key "port".
        if (len > k && std::memcmp(l, key, k) == 0 && l[k] == '=') return true;
        at += len + 1;
    }
    return false;
}

// The connection's servers and addresses. OMBRIX_ICE_LOCAL names the local
// addresses to gather on (the tests' "127.0.0.1"); by default every
// interface's but loopback.
omx_ice_config ice_config(const omx_meet_rtc* rec) {
    // The names and the password are pointers into `rec`, not copies, so `rec` must outlive the
    // use of this configuration.
    omx_ice_config c;
    c.stun_host = rec->servers.stun;
    c.stun_port = rec->servers.stun_port;
    c.turn_host = rec->servers.turn;
    c.turn_port = rec->servers.turn_port;
    c.turn_user = rec->servers.user;
    c.turn_password = rec->servers.password;
    c.force_relay = rec->servers.force_relay;
    const char* local = std::getenv("OMBRIX_ICE_LOCAL");
    // An empty variable counts as unset.
    if (local && *local) c.local_addresses = local;
    return c;
}

bool send(void* ctx, int peer, const uint8_t* data, size_t size, bool reliable) {
    omx_meet_rtc& rec = *static_cast<omx_meet_rtc*>(ctx);
    // Peer numbers below OMX_MEET_RTC_BASE belong to the direct path and pass through unchanged;
    // from there on, the number less the base is the slot in `pages`. The functions below split
    // them the same way.
    if (peer < OMX_MEET_RTC_BASE)
        return rec.direct.send(rec.direct.ctx, peer, data, size, reliable);
    const int k = peer - OMX_MEET_RTC_BASE;
    if (k >= OMX_MEET_RTC_PEERS || !rec.pages[k].rtc || rec.pages[k].gone) return false;
    rec.pages[k].trip.sent(data, size);
    return omx_rtc_send(rec.pages[k].rtc, data, size, reliable);
}

int receive(void* ctx, int* peer, uint8_t* buf, size_t cap) {
    omx_meet_rtc& rec = *static_cast<omx_meet_rtc*>(ctx);
    // The direct path goes first, and the pages are looked at only when it has nothing waiting.
    const int n = rec.direct.receive(rec.direct.ctx, peer, buf, cap);
    if (n >= 0) return n;
    for (int i = 0; i < OMX_MEET_RTC_PEERS; ++i) {
        // The search starts after the page that delivered last, so a busy page cannot starve the
        // others: after slot 1 delivers, `turn` is 2 and slot 1 is asked last.
        const int k = (rec.turn + i) % OMX_MEET_RTC_PEERS;
        page& p = rec.pages[k];
        if (!p.rtc) continue;
        const int got = omx_rtc_receive(p.rtc, buf, cap);
        // A page let go is still read, but its packet is dropped and the search moves on. A size
        // of 0 is a packet, not an empty queue.
        if (got < 0 || p.gone) continue;
        rec.turn = (k + 1) % OMX_MEET_RTC_PEERS;
        p.trip.heard(buf, static_cast<size_t>(got));
        *peer = OMX_MEET_RTC_BASE + k;
        return got;
    }
    return -1;
}

int rtt_ms(void* ctx, int peer) {
    const omx_meet_rtc& rec = *static_cast<const omx_meet_rtc*>(ctx);
    // Calls the direct transport may leave unset are tested before use here and below; -1 stands
    // for a round trip not known.
    if (peer < OMX_MEET_RTC_BASE)
        return rec.direct.rtt_ms ? rec.direct.rtt_ms(rec.direct.ctx, peer) : -1;
    const int k = peer - OMX_MEET_RTC_BASE;
    if (k >= OMX_MEET_RTC_PEERS || !rec.pages[k].rtc) return -1;
    return rec.pages[k].trip.rtt();
}

void flush(void* ctx) {
    const omx_meet_rtc& rec = *static_cast<const omx_meet_rtc*>(ctx);
    // Only the direct path is flushed; nothing is done for the pages.
    if (rec.direct.flush) rec.direct.flush(rec.direct.ctx);
}

size_t queued(void* ctx, int peer) {
    const omx_meet_rtc& rec = *static_cast<const omx_meet_rtc*>(ctx);
    if (peer < OMX_MEET_RTC_BASE)
        return rec.direct.queued ? rec.direct.queued(rec.direct.ctx, peer) : 0;
    const int k = peer - OMX_MEET_RTC_BASE;
    if (k >= OMX_MEET_RTC_PEERS || !rec.pages[k].rtc) return 0;
    // Each page's link has a single peer, so it is asked about peer 0 whatever the slot.
    return rec.pages[k].link.queued(rec.pages[k].link.ctx, 0);
}

// A page let go keeps its connection (closing one waits on its thread) but
// carries nothing more; its slot stays taken until the session ends.
void close_peer(void* ctx, int peer) {
    omx_meet_rtc& rec = *static_cast<omx_meet_rtc*>(ctx);
    if (peer < OMX_MEET_RTC_BASE) {
        if (rec.direct.close) rec.direct.close(rec.direct.ctx, peer);
        return;
    }
    const int k = peer - OMX_MEET_RTC_BASE;
    // The flag stops `send`, `receive` and omx_meet_rtc_poll for this page. Since `rtc` stays set,
    // a later hello from the same peer still finds this slot and opens no second connection;
    // omx_meet_rtc_close_host does the closing.
    if (k < OMX_MEET_RTC_PEERS) rec.pages[k].gone = true;
}

// A joiner's channels: the page host is peer 0.
bool joined_send(void* ctx, int peer, const uint8_t* data, size_t size, bool reliable) {
    omx_meet_rtc& rec = *static_cast<omx_meet_rtc*>(ctx);
    // These functions are handed out only while `joined` is set, and omx_meet_rtc_join_cancel
    // clears it, so the transport must not be used after a cancel.
    if (peer != 0) return false;
    rec.joined_trip.sent(data, size);
    return omx_rtc_send(rec.joined, data, size, reliable);
}

int joined_receive(void* ctx, int* peer, uint8_t* buf, size_t cap) {
    omx_meet_rtc& rec = *static_cast<omx_meet_rtc*>(ctx);
    const int got = omx_rtc_receive(rec.joined, buf, cap);
    if (got < 0) return -1;
    rec.joined_trip.heard(buf, static_cast<size_t>(got));
    *peer = 0;
    return got;
}

int joined_rtt(void* ctx, int) {
    return static_cast<const omx_meet_rtc*>(ctx)->joined_trip.rtt();
}

size_t joined_queued(void* ctx, int) {
    const omx_transport t = omx_rtc_transport(static_cast<const omx_meet_rtc*>(ctx)->joined);
    return t.queued(t.ctx, 0);
}

void say_traffic(const char* who, const omx_rtc* r) {
    // Being set is enough, even to an empty value. The counts are read from the connection, so
    // callers do this before closing it.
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

void omx_meet_rtc_servers(omx_meet_rtc* rec, const omx_ice_config& c) {
    // Copies the text, so the caller's strings need not last, and turns null into "". The size of
    // `stun` bounds all four copies, so the four fields have to be equally long.
    auto put = [](char* to, const char* from) {
        std::snprintf(to, sizeof omx_meet_rtc::servers_copy::stun, "%s", from ? from : "");
    };
    put(rec->servers.stun, c.stun_host);
    put(rec->servers.turn, c.turn_host);
    put(rec->servers.user, c.turn_user);
    put(rec->servers.password, c.turn_password);
    rec->servers.stun_port = c.stun_port;
    rec->servers.turn_port = c.turn_port;
    rec->servers.force_relay = c.force_relay;
}

bool omx_meet_rtc_offered(const char* text, size_t n) {
    // A host with a direct path may offer "rtc=1" too, but it also names a port; only an offer
    // without one has to be met over data channels.
    return has_line(text, n, "rtc=1") && !has_key(text, n, "port");
}

bool omx_meet_rtc_join_begin(omx_meet_rtc* rec, omx_room* room, bool watch, int64_t now_ms,
                             char* line, size_t cap) {
    // Closes the connection of an earlier join first, since its pointer is replaced below.
    omx_meet_rtc_join_cancel(rec);
    char why[256];
    if (!omx_rtc_available(why, sizeof why)) {
        std::snprintf(line, cap,
                      "this room is a browser's, and its data channels need GStreamer's WebRTC "
                      "plugins (%s)",
                      why);
        return false;
    }
    // The joiner passes true where omx_meet_rtc_take passes false for the host's end.
    rec->joining = omx_rtc_open(ice_config(rec), true);
    if (!rec->joining) {
        std::snprintf(line, cap, "cannot start the data channels");
        return false;
    }
    // The hello carries both the role and "rtc=1", the two things omx_meet_rtc_take requires
    // before it opens a connection. The connection's own texts follow from omx_meet_rtc_join_poll.
    omx_room_hello(room, watch ? "role=watch\nrtc=1\n" : "role=join\nrtc=1\n");
    rec->join_ms = now_ms;
    // Forgets a text still held from an earlier join, which would otherwise go out first.
    rec->join_held = 0;
    return true;
}

int omx_meet_rtc_join_poll(omx_meet_rtc* rec, omx_room* room, int64_t now_ms, char* line,
                           size_t cap) {
    omx_rtc* r = rec->joining;
    if (!r) {
        std::snprintf(line, cap, "no data channels to wait for");
        return -1;
    }
    for (omx_room_message m; omx_room_next(room, &m);) {
        if (m.kind != ROOM_REPLY) continue;
        // "reason=full" gets a line of its own; any other reason gets the general one.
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
    while (rec->join_held ||
           (rec->join_held = omx_rtc_next_text(r, rec->join_text, sizeof rec->join_text)) > 0) {
        // `join_held` stays above 0 when the room does not take the text, so the loop next time
        // sends it again before asking for another.
        if (!omx_room_hello(room, rec->join_text)) break;
        rec->join_held = 0;
    }
    const omx_rtc_state st = omx_rtc_status(r);
    if (st == omx_rtc_state::open) {
        // The connection moves from `joining` to `joined`, so at any time just one of the two owns
        // it and it is closed once.
        rec->joined = r;
        rec->joining = nullptr;
        rec->joined_trip = meter{};
        std::fprintf(stderr, "[ombrix] online: data channels with the page open in %lld ms\n",
                     static_cast<long long>(now_ms - rec->join_ms));
        return 1;
    }
    if (st == omx_rtc_state::failed || st == omx_rtc_state::closed ||
        now_ms - rec->join_ms >= OMX_MEET_RTC_MS) {
        // The error is added after a colon only when there is one. The connection stays in
        // `joining` until omx_meet_rtc_join_cancel closes it.
        std::snprintf(line, cap, "no data channels with the room's page within %d s%s%s",
                      static_cast<int>(OMX_MEET_RTC_MS / 1000), omx_rtc_error(r)[0] ? ": " : "",
                      omx_rtc_error(r));
        return -1;
    }
    return 0;
}

void omx_meet_rtc_join_cancel(omx_meet_rtc* rec) {
    omx_rtc_close(rec->joining);
    rec->joining = nullptr;
    if (rec->joined) {
        say_traffic("the host's page", rec->joined);
        omx_rtc_close(rec->joined);
        rec->joined = nullptr;
    }
}

size_t omx_meet_rtc_offer(omx_meet_rtc* rec, char* out, size_t cap) {
    // From here on omx_meet_rtc_take accepts hellos and omx_meet_rtc_link adds the pages; before
    // that both leave everything to the direct path.
    rec->hosting = true;
    const int n = std::snprintf(out, cap, "rtc=1\n");
    // snprintf returns the length it needed, here 6, so `cap` must be at least 7; a shorter buffer
    // gives 0 rather than a cut line.
    return n > 0 && static_cast<size_t>(n) < cap ? static_cast<size_t>(n) : 0;
}

bool omx_meet_rtc_take(omx_meet_rtc* rec, omx_room* room, const omx_room_message& m) {
    // False leaves the message to the caller; true means it was dealt with here, even if the
    // answer was a refusal.
    if (!rec->hosting || m.kind != ROOM_HELLO) return false;
    for (page& p : rec->pages)
        if (p.rtc && p.hello.from == m.from) {
            // The peer already has a slot, so this is either the next text for its connection or a
            // repeated first hello, which needs nothing more.
            if (omx_rtc_is_text(m.text, m.size)) omx_rtc_take_text(p.rtc, m.text, m.size);
            return true;
        }
    if (!has_line(m.text, m.size, "rtc=1") || !has_key(m.text, m.size, "role")) return false;
    page* free = nullptr;
    for (page& p : rec->pages)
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
    free->rtc = omx_rtc_open(ice_config(rec), false);
    // The slot was just reset and its `rtc` is null, so after this refusal it is free for the next
    // page.
    if (!free->rtc) {
        omx_room_reply(room, m, "rtc=refused\nreason=rtc\n");
        return true;
    }
    // The whole hello is kept: its `from` recognises the page's later messages, and each reply is
    // addressed by it.
    free->hello = m;
    free->trip = meter{};
    free->link = omx_rtc_transport(free->rtc);
    std::fputs("[ombrix] online: a page is connecting\n", stderr);
    return true;
}

void omx_meet_rtc_poll(omx_meet_rtc* rec, omx_room* room) {
    for (page& p : rec->pages) {
        if (!p.rtc || p.gone) continue;
        // A held text is sent before a new one is asked for, which keeps the texts in order. A
        // reply the room does not take ends only this page's turn; the next page is still served.
        while (p.held_n || (p.held_n = omx_rtc_next_text(p.rtc, p.held, sizeof p.held)) > 0) {
            if (!omx_room_reply(room, p.hello, p.held)) break;
            p.held_n = 0;
        }
    }
}

omx_transport omx_meet_rtc_link(omx_meet_rtc* rec, omx_transport direct, omx_net_config* cfg) {
    // A joiner's channels replace the direct transport altogether, and `flush` and `close` are
    // left unset.
    if (rec->joined) {
        cfg->host_peer = 0;  // the page is the channels' only peer
        return {.ctx = rec,
                .send = joined_send,
                .receive = joined_receive,
                .rtt_ms = joined_rtt,
                .queued = joined_queued};
    }
    if (!rec->hosting) return direct;
    // The direct transport is kept by value and `rec` becomes the context, so `rec` must stay in
    // place while the session uses the result.
    rec->direct = direct;
    return {.ctx = rec,
            .send = send,
            .receive = receive,
            .rtt_ms = rtt_ms,
            .flush = flush,
            .queued = queued,
            .close = close_peer};
}

bool omx_meet_rtc_joined(const omx_meet_rtc* rec) {
    return rec->joined != nullptr;
}

void omx_meet_rtc_close_host(omx_meet_rtc* rec) {
    int n = 0;
    for (page& p : rec->pages) {
        if (!p.rtc) continue;
        char who[32];
        // Numbered by connections found, not by slot: with slots 0 and 2 in use the figures name
        // page 0 and page 1.
        std::snprintf(who, sizeof who, "page %d", n++);
        say_traffic(who, p.rtc);
        omx_rtc_close(p.rtc);
        // Clears the `gone` mark and any held text too, so the slot starts empty when a room is
        // hosted again.
        p = page{};
    }
    rec->hosting = false;
}
