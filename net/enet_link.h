// The transport over UDP, through ENet: its connection, round trip and
// reliable channel. A host listens for up to `peers` connections; a joiner
// or spectator connects to one. Channel 0 carries unreliable packets,
// channel 1 reliable ones.
// ENet itself talks only over loopback, to a sealing layer that owns the
// real socket: every datagram from the network is checked (net/seal.h)
// before ENet sees it, and every one ENet sends is sealed on its way out.
// A session `code` (normal, see omx_seal_normal_code; null or "" for none)
// keys the handshake, so a peer without it gets nothing through.
#pragma once

#include <cstdint>

#include "net/transport.h"

struct _ENetHost;
struct omx_link_guard;
struct sockaddr_in;

// Other ways out for the guard's sealed datagrams than its UDP socket:
// datagram pipes (ICE paths), one a peer, each reached through a stand-in
// address in 0.0.0.0/8, which no datagram from the network carries. The
// datagrams, their sealing and their sizes are the same either way.
struct omx_link_pipes {
    void* ctx = nullptr;
    int count = 0;
    bool (*send)(void* ctx, int pipe, const uint8_t* data, size_t n) = nullptr;
    // The next datagram's size, copied into `buf`, or -1 when none waits.
    int (*receive)(void* ctx, int pipe, uint8_t* buf, size_t cap) = nullptr;
};

struct omx_enet_link {
    _ENetHost* host = nullptr;
    int server = -1;  // a joiner's peer id of the host
    omx_link_guard* guard = nullptr;
};

// Binds `address` ("" or null for any) and `port` (0 picks a free one).
bool omx_enet_listen(omx_enet_link* l, const char* address, uint16_t port, int peers,
                     const char* code = nullptr);
// Starts connecting to `address`:`port`; the host's peer id is l->server.
bool omx_enet_connect(omx_enet_link* l, const char* address, uint16_t port,
                      const char* code = nullptr);
// A host's pipes, beside its UDP socket: peers may come either way.
void omx_enet_set_pipes(omx_enet_link* l, const omx_link_pipes& p);
// Starts connecting to the host at the other end of pipe 0 of `p`.
bool omx_enet_connect_pipe(omx_enet_link* l, const omx_link_pipes& p, const char* code = nullptr);
// The pipe a connected peer came through, or -1 when it came over UDP
// (its address then in `udp`, when given).
int omx_enet_peer_pipe(const omx_enet_link* l, int peer, sockaddr_in* udp = nullptr);
// The bound port (for a host started on port 0).
uint16_t omx_enet_port(const omx_enet_link* l);
omx_transport omx_enet_transport(omx_enet_link* l);

// Why a joiner or spectator cannot get in, before any session: the host
// refused its hello (another code, or none), or, with a code, nothing that
// knows it answered within OMX_ENET_CODE_MS.
enum omx_enet_refusal { ENET_IN_OR_WAITING, ENET_REFUSED, ENET_UNANSWERED };
constexpr int64_t OMX_ENET_CODE_MS = 5000;
omx_enet_refusal omx_enet_refused(omx_enet_link* l);

// What went over the real socket (sealed, the handshake included): UDP
// payload bytes and datagrams each way; what ENet sent before sealing; and
// the datagrams dropped before ENet saw them.
struct omx_enet_traffic {
    uint64_t sent_bytes = 0, sent_datagrams = 0;
    uint64_t received_bytes = 0, received_datagrams = 0;
    uint64_t unsealed_bytes = 0;  // ENet's own
    uint64_t forged = 0;          // a tag that does not match, or from an address with no key
    uint64_t replayed = 0;        // a sequence number seen or too old
    uint64_t junk = 0;            // empty, oversize, or of no kind
    uint64_t refused = 0;         // hellos with a wrong tag
};
omx_enet_traffic omx_enet_counts(const omx_enet_link* l);
void omx_enet_close(omx_enet_link* l);

// For the fuzz target: one datagram as if from `port` on 127.0.0.1.
void omx_enet_feed(omx_enet_link* l, uint16_t port, const uint8_t* data, size_t n);
