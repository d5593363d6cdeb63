// What carries the session's packets: a peer is a small id the transport
// gives each address it talks to. Unreliable packets may be lost,
// duplicated or reordered; reliable ones arrive once and in order while the
// peer stays reachable. Two implementations: ENet over UDP (net/enet_link.h)
// and an in-process simulated link for tests (net/sim_link.h). A function
// table, so that a browser data channel can be one more.
#pragma once

#include <cstddef>
#include <cstdint>

struct omx_transport {
    void* ctx = nullptr;
    // Queues `size` bytes for `peer`; false when it is not (or no longer) reachable.
    bool (*send)(void* ctx, int peer, const uint8_t* data, size_t size, bool reliable) = nullptr;
    // The next received packet's size with its sender in *peer, or -1 when none
    // waits. A packet longer than `cap` is dropped by the transport.
    int (*receive)(void* ctx, int* peer, uint8_t* buf, size_t cap) = nullptr;
    // The measured round trip to `peer` in milliseconds, -1 while unknown.
    int (*rtt_ms)(void* ctx, int peer) = nullptr;
    // Sends what is queued now; may be null.
    void (*flush)(void* ctx) = nullptr;
    // Bytes of reliable data queued for `peer` and not yet acknowledged; may
    // be null.
    size_t (*queued)(void* ctx, int peer) = nullptr;
    // Lets `peer` go once what is queued for it has been sent, so that its id
    // can serve a new address; may be null.
    void (*close)(void* ctx, int peer) = nullptr;
};
