// libFuzzer target for the online packet decoder, and for the sessions that
// read what it accepts. The whole input is tried as one packet: whatever
// decodes must encode, and read back the same. Then the input is cut into a
// stream of packets ([sender][length, 2 bytes][bytes]...) fed to a host with
// a player, to a joiner and to a spectator, a few a frame; none may crash,
// run past its prediction window or grow. Any crash, overflow or undefined behaviour is a
// finding.
#include <cstddef>
#include <cstdint>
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
    return 0;
}
