// libFuzzer target for the UDP transport's receive path: what the sealing
// guard makes of any datagram, and what ENet and the transport make of any
// payload that a peer holding a key seals. Each input gets a fresh host on
// loopback and a genuine client handshake; then it is cut into datagrams
// ([how][length, 2 bytes][bytes]...): `how` bit 0 seals the bytes with the
// client's keys (so that they reach ENet), bit 1 sends them from another
// address. After every datagram the host's transport is drained. Any crash,
// overflow or undefined behaviour is a finding.
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "net/enet_link.h"
#include "net/seal.h"

namespace {

int g_client = -1;  // the client's own socket, for the host's answers
uint16_t g_port = 0;

void open_client() {
    g_client = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(g_client, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(g_client, reinterpret_cast<sockaddr*>(&a), &len);
    g_port = ntohs(a.sin_port);
}

// The host's next answer to the client, waiting a little for the first.
int answer(uint8_t* buf, size_t cap, int wait_ms) {
    pollfd p = {g_client, POLLIN, 0};
    if (poll(&p, 1, wait_ms) <= 0) return -1;
    return static_cast<int>(recv(g_client, buf, cap, 0));
}

void drain(omx_enet_link* host) {
    omx_transport t = omx_enet_transport(host);
    uint8_t buf[2048];
    int peer = -1;
    for (int k = 0; k < 16 && t.receive(t.ctx, &peer, buf, sizeof buf) >= 0; ++k) {
    }
    t.flush(t.ctx);
    while (answer(buf, sizeof buf, 0) >= 0) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (g_client < 0) open_client();
    omx_enet_link host;
    if (!omx_enet_listen(&host, "127.0.0.1", 0, 2)) return 0;
    uint8_t key[SEAL_KEY], secret[SEAL_KEY], hello[SEAL_HELLO], buf[SEAL_MAX];
    omx_seal_code_key("", key);
    omx_seal_hello(key, secret, hello);
    omx_enet_feed(&host, g_port, hello, sizeof hello);
    omx_seal_keys keys;
    const int n = answer(buf, sizeof buf, 1000);
    const bool keyed =
        n > 0 && omx_seal_welcomed(key, hello, secret, buf, static_cast<size_t>(n), &keys);
    for (size_t at = 0; keyed && at + 3 <= size;) {
        const uint8_t how = data[at];
        size_t len = static_cast<size_t>(data[at + 1]) | static_cast<size_t>(data[at + 2]) << 8;
        at += 3;
        if (len > size - at) len = size - at;
        const uint8_t* bytes = data + at;
        at += len;
        uint8_t sealed[SEAL_MAX];
        size_t out = len;
        if (how & 1) {
            out = omx_seal(&keys, bytes, len, sealed, sizeof sealed);
            bytes = sealed;
        }
        omx_enet_feed(&host, static_cast<uint16_t>(g_port + (how & 2 ? 1 : 0)), bytes, out);
        drain(&host);
    }
    omx_enet_close(&host);
    return 0;
}
