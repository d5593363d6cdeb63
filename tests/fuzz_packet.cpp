// libFuzzer target for the online packet decoder, and for the sessions that
// read what it accepts. The whole input is tried as one packet: whatever
// decodes must encode, and read back the same. Then the input is cut into a
// stream of packets ([sender][length, 2 bytes][bytes]...) fed to a host with
// a player, to a joiner and to a spectator, a few a frame; none may crash,
// run past its prediction window or grow. Last, the input is read as a
// script of peers coming to a host's seats and leaving them. Any crash,
// overflow or undefined behaviour is a finding.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "net/packet.h"
#include "net/session.h"
#include "tests/net_fixture.h"

namespace {

struct feed {
    const uint8_t* data;
    size_t size;
    size_t at;
    int per_frame;  // packets left this frame
    bool greeted;
    uint8_t hello[NET_MAX_PACKET];
    size_t hello_len;
};

bool fake_send(void*, int, const uint8_t*, size_t, bool) {
    return true;
}

int fake_receive(void* ctx, int* peer, uint8_t* buf, size_t cap) {
    feed& f = *static_cast<feed*>(ctx);
    if (!f.greeted) {
        // the genuine hello that lets the session start
        f.greeted = true;
        *peer = 0;
        std::memcpy(buf, f.hello, f.hello_len);
        return static_cast<int>(f.hello_len);
    }
    if (f.per_frame-- <= 0 || f.at + 3 > f.size) return -1;
    *peer = f.data[f.at] % 3;
    size_t n = f.data[f.at + 1] | static_cast<size_t>(f.data[f.at + 2]) << 8;
    f.at += 3;
    n = std::min(n, f.size - f.at);
    const uint8_t* p = f.data + f.at;
    f.at += n;
    if (n > cap) return -1;
    std::memcpy(buf, p, n);
    return static_cast<int>(n);
}

int fake_rtt(void*, int) {
    return 40;
}

net_test::toy g_toy;
omx_net_session g_session;

void drive(uint8_t role, const uint8_t* data, size_t size) {
    feed f{data, size, 0, 0, false, {}, 0};
    omx_packet hello{};
    hello.type = PKT_HELLO;
    hello.hello.protocol = NET_PROTOCOL;
    hello.hello.role = role == ROLE_HOST ? ROLE_PLAYER : ROLE_HOST;
    hello.hello.status = role == ROLE_HOST ? HELLO_ASK : HELLO_OK;
    std::strcpy(hello.hello.version, "1.0.0");
    f.hello_len = omx_pkt_encode(hello, f.hello, sizeof f.hello);

    g_toy.now = {};
    omx_transport t;
    t.ctx = &f;
    t.send = fake_send;
    t.receive = fake_receive;
    t.rtt_ms = fake_rtt;
    omx_net_config c;
    c.role = role;
    c.host_peer = 0;
    std::strcpy(c.version, "1.0.0");
    omx_net_start(&g_session, c, g_toy.sim(), t, 0);
    // Remote peer ids: the host sees its player as 0 (the hello's sender).
    for (int frame = 0; frame < 200 && (f.at < size || frame < 20); ++frame) {
        f.per_frame = 4;
        omx_net_frame(&g_session, static_cast<uint16_t>(frame % 1024), frame * 50 / 3);
        if (g_session.state == NET_ENDED) break;
        if (g_session.step > g_session.known[1 - g_session.me] + NET_MAX_PREDICT) __builtin_trap();
        if (g_session.stats.deepest > NET_SLOTS) __builtin_trap();
    }
}

// The host's seats, driven by a script rather than raw bytes, so that the
// paths behind a matching version are reached: each op byte names a peer
// (0 is the player, the rest more than the seats) and what it does: a
// hello in the build's version or another, a keep-alive, a quit, raw bytes,
// a stretch of silence, the host quitting, or the transport acknowledging
// what it holds for a peer. The fake transport holds every reliable byte until
// then, so the queue cap is reached too.
constexpr int PEERS = 14;
constexpr int SEAT_FRAMES = 600;

struct seats_link {
    size_t queued[PEERS];
    uint64_t in[PEERS], out[PEERS];
    int pending_peer;
    uint8_t pending[NET_MAX_PACKET];
    size_t pending_len;
};

seats_link g_seats;

bool seats_send(void* ctx, int peer, const uint8_t*, size_t size, bool reliable) {
    seats_link& l = *static_cast<seats_link*>(ctx);
    if (peer < 0 || peer >= PEERS) __builtin_trap();
    if (reliable) l.queued[peer] += size;
    l.out[peer] += size;
    return true;
}

int seats_receive(void* ctx, int* peer, uint8_t* buf, size_t cap) {
    seats_link& l = *static_cast<seats_link*>(ctx);
    if (l.pending_peer < 0 || l.pending_len > cap) return -1;
    *peer = l.pending_peer;
    l.pending_peer = -1;
    std::memcpy(buf, l.pending, l.pending_len);
    l.in[*peer] += l.pending_len;
    return static_cast<int>(l.pending_len);
}

size_t seats_queued(void* ctx, int peer) {
    return static_cast<seats_link*>(ctx)->queued[peer];
}

void seats_close(void* ctx, int peer) {
    if (peer < 0 || peer >= PEERS) __builtin_trap();
    static_cast<seats_link*>(ctx)->queued[peer] = 0;
}

// A spectator holds a seat once; a peer holds no more than it may leave queued.
void check_seats(const omx_net_session& s) {
    for (int i = 0; i < NET_MAX_SPECTATORS; ++i) {
        const int peer = s.spectators[i].peer;
        if (peer < 0) continue;
        if (peer == s.peer || peer >= PEERS) __builtin_trap();
        for (int j = i + 1; j < NET_MAX_SPECTATORS; ++j)
            if (s.spectators[j].peer == peer) __builtin_trap();
    }
    for (int p = 0; p < PEERS; ++p)
        if (g_seats.queued[p] > NET_MAX_QUEUED) __builtin_trap();
    for (const omx_net_budget& b : s.budgets)
        if (b.out > static_cast<uint64_t>(b.in) * NET_ANSWER_RATIO) __builtin_trap();
}

void drive_seats(const uint8_t* data, size_t size) {
    g_seats = {};
    g_seats.pending_peer = -1;
    omx_transport t;
    t.ctx = &g_seats;
    t.send = seats_send;
    t.receive = seats_receive;
    t.rtt_ms = fake_rtt;
    t.queued = seats_queued;
    t.close = seats_close;
    omx_net_config c;
    c.role = ROLE_HOST;
    std::snprintf(c.version, sizeof c.version, "%s", OMBRIX_VERSION);
    c.options_len = 10;
    c.last_step = data && size ? data[0] * 4u : 0;
    g_toy.now = {};
    omx_net_start(&g_session, c, g_toy.sim(), t, 0);
    int64_t now = 0;
    uint32_t joiner_sent = 0;  // the player's inputs before this have gone out
    size_t at = 1;
    omx_packet pk{};
    for (int frame = 0;
         frame < SEAT_FRAMES && g_session.state != NET_ENDED && g_session.state != NET_DONE;
         ++frame) {
        // Up to four ops a frame, each one packet at most.
        for (int k = 0; k < 4 && at + 2 <= size; ++k) {
            const uint8_t op = data[at], arg = data[at + 1];
            at += 2;
            const int peer = op % PEERS;
            bool packet = true;
            std::memset(&pk, 0, sizeof pk);
            switch (op / PEERS % 8) {
                case 0:
                case 1:  // hello
                    pk.type = PKT_HELLO;
                    pk.hello.protocol = NET_PROTOCOL;
                    pk.hello.role = arg % 3;
                    std::snprintf(pk.hello.version, sizeof pk.hello.version, "%s",
                                  arg & 0x80 ? "0.0.1" : OMBRIX_VERSION);
                    break;
                case 2:  // keep, near the host's confirmed step
                    pk.type = PKT_KEEP;
                    pk.keep_step = g_session.confirmed + arg - 128u;
                    if (pk.keep_step > 0x7fffffff) pk.keep_step = arg;
                    break;
                case 3:
                    pk.type = PKT_QUIT;
                    pk.quit_reason = arg & 1;
                    pk.quit_step = arg & 2 ? g_session.step + arg / 4u : 0;
                    break;
                case 4: {  // the player's next inputs
                    pk.type = PKT_INPUT;
                    const uint32_t have = g_session.known[1];
                    pk.input.first = have;
                    pk.input.count = static_cast<uint16_t>(arg % 8 + 1);
                    for (int i = 0; i < pk.input.count; ++i) pk.input.inputs[i] = arg & NET_BUTTONS;
                    pk.input.ack = std::min(g_session.known[0], joiner_sent + arg % 4);
                    pk.input.step = std::min(have, g_session.known[0] + NET_MAX_PREDICT);
                    joiner_sent = std::max(joiner_sent, pk.input.ack);
                    break;
                }
                case 5: {  // raw bytes
                    const size_t n = std::min<size_t>(arg, size - at);
                    if (n <= NET_MAX_PACKET) {
                        std::memcpy(g_seats.pending, data + at, n);
                        g_seats.pending_len = n;
                        g_seats.pending_peer = peer;
                    }
                    at += n;
                    packet = false;
                    break;
                }
                case 6:  // silence: the timeouts
                    now += static_cast<int64_t>(arg) * 200;
                    packet = false;
                    break;
                default:
                    if (arg == 0) omx_net_quit(&g_session);
                    g_seats.queued[peer] = 0;  // acknowledged
                    packet = false;
                    break;
            }
            if (packet) {
                g_seats.pending_len = omx_pkt_encode(pk, g_seats.pending, sizeof g_seats.pending);
                g_seats.pending_peer = g_seats.pending_len ? peer : -1;
            }
            // One packet a receive: the frame reads it first.
            if (g_seats.pending_peer >= 0) break;
        }
        now += 50 / 3;
        omx_net_frame(&g_session, static_cast<uint16_t>(frame % 1024), now);
        g_seats.pending_peer = -1;
        check_seats(g_session);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    omx_packet p;
    if (omx_pkt_decode(data, size, &p)) {
        uint8_t a[NET_MAX_PACKET], b[NET_MAX_PACKET];
        const size_t n = omx_pkt_encode(p, a, sizeof a);
        omx_packet q;
        if (n == 0 || !omx_pkt_decode(a, n, &q)) __builtin_trap();
        if (omx_pkt_encode(q, b, sizeof b) != n || std::memcmp(a, b, n) != 0) __builtin_trap();
    }
    drive(ROLE_HOST, data, size);
    drive(ROLE_PLAYER, data, size);
    drive(ROLE_WATCH, data, size);
    drive_seats(data, size);
    return 0;
}
