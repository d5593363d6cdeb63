// ENet under the transport table. ENet's own timeout is set past the
// session's resume window, so a peer that comes back within it is still the
// same peer; the session decides when silence means lost.
#include "net/enet_link.h"

#include <enet/enet.h>
#include <fcntl.h>

#include <cstring>

#include "net/session.h"

namespace {

constexpr int CHANNELS = 2;
constexpr enet_uint32 CLOSE_MS = 2000;

int g_users = 0;  // enet_initialize is process-wide

bool init() {
    if (g_users == 0 && enet_initialize() != 0) return false;
    ++g_users;
    return true;
}

// Programs this one starts (a browser, a test's relay) do not inherit the socket.
void private_socket(const ENetHost* h) {
    fcntl(h->socket, F_SETFD, FD_CLOEXEC);
}

void keep_alive(ENetPeer* p) {
    enet_peer_timeout(p, 0, static_cast<enet_uint32>(NET_RESUME_MS + 5000),
                      static_cast<enet_uint32>(NET_RESUME_MS + 10000));
}

int id_of(const ENetHost* h, const ENetPeer* p) {
    return static_cast<int>(p - h->peers);
}

bool send(void* ctx, int peer, const uint8_t* data, size_t size, bool reliable) {
    omx_enet_link* l = static_cast<omx_enet_link*>(ctx);
    if (!l->host || peer < 0 || static_cast<size_t>(peer) >= l->host->peerCount) return false;
    ENetPeer* p = &l->host->peers[peer];
    if (p->state != ENET_PEER_STATE_CONNECTED) return false;
    ENetPacket* packet = enet_packet_create(data, size, reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (!packet) return false;
    if (enet_peer_send(p, reliable ? 1 : 0, packet) != 0) {
        enet_packet_destroy(packet);
        return false;
    }
    return true;
}

int receive(void* ctx, int* peer, uint8_t* buf, size_t cap) {
    omx_enet_link* l = static_cast<omx_enet_link*>(ctx);
    if (!l->host) return -1;
    ENetEvent ev;
    // Bounded: connection events are handled here and do not count.
    for (int k = 0; k < 64 && enet_host_service(l->host, &ev, 0) > 0; ++k) {
        if (ev.type == ENET_EVENT_TYPE_CONNECT) {
            keep_alive(ev.peer);
            continue;
        }
        if (ev.type != ENET_EVENT_TYPE_RECEIVE) continue;
        const size_t n = ev.packet->dataLength;
        const bool fits = n <= cap;
        if (fits) std::memcpy(buf, ev.packet->data, n);
        *peer = id_of(l->host, ev.peer);
        enet_packet_destroy(ev.packet);
        if (fits) return static_cast<int>(n);
    }
    return -1;
}

int rtt(void* ctx, int peer) {
    omx_enet_link* l = static_cast<omx_enet_link*>(ctx);
    if (!l->host || peer < 0 || static_cast<size_t>(peer) >= l->host->peerCount) return -1;
    const ENetPeer* p = &l->host->peers[peer];
    return p->state == ENET_PEER_STATE_CONNECTED ? static_cast<int>(p->roundTripTime) : -1;
}

void flush(void* ctx) {
    omx_enet_link* l = static_cast<omx_enet_link*>(ctx);
    if (l->host) enet_host_flush(l->host);
}

ENetPeer* connected(const omx_enet_link* l, int peer) {
    if (!l->host || peer < 0 || static_cast<size_t>(peer) >= l->host->peerCount) return nullptr;
    ENetPeer* p = &l->host->peers[peer];
    return p->state == ENET_PEER_STATE_CONNECTED ? p : nullptr;
}

// Reliable bytes waiting to go out or to be acknowledged: each command
// carries its own fragment of a packet.
size_t sum_reliable(ENetList* list) {
    size_t n = 0;
    for (ENetListIterator it = enet_list_begin(list); it != enet_list_end(list);
         it = enet_list_next(it)) {
        const ENetOutgoingCommand* c = reinterpret_cast<const ENetOutgoingCommand*>(it);
        if (c->command.header.command & ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE)
            n += c->fragmentLength;
    }
    return n;
}

size_t queued(void* ctx, int peer) {
    ENetPeer* p = connected(static_cast<omx_enet_link*>(ctx), peer);
    return p ? sum_reliable(&p->outgoingCommands) + sum_reliable(&p->sentReliableCommands) : 0;
}

// The slot is free again once the peer has what was queued for it, or within
// a few seconds when it no longer answers: a refused or departed peer must
// not hold a slot for the long timeout a player's connection has.
void close_peer(void* ctx, int peer) {
    if (ENetPeer* p = connected(static_cast<omx_enet_link*>(ctx), peer)) {
        enet_peer_timeout(p, 0, CLOSE_MS, CLOSE_MS);
        enet_peer_disconnect_later(p, 0);
    }
}

}  // namespace

bool omx_enet_listen(omx_enet_link* l, const char* address, uint16_t port, int peers) {
    if (!init()) return false;
    ENetAddress a;
    a.host = ENET_HOST_ANY;
    a.port = port;
    if (address && *address && enet_address_set_host(&a, address) != 0) {
        omx_enet_close(l);
        return false;
    }
    l->host = enet_host_create(&a, static_cast<size_t>(peers), CHANNELS, 0, 0);
    if (!l->host) {
        --g_users;
        if (g_users == 0) enet_deinitialize();
        return false;
    }
    private_socket(l->host);
    return true;
}

bool omx_enet_connect(omx_enet_link* l, const char* address, uint16_t port) {
    if (!init()) return false;
    ENetAddress a;
    a.port = port;
    ENetPeer* p = nullptr;
    if (enet_address_set_host(&a, address) == 0) {
        // A peer on this machine is reached from loopback alone.
        ENetAddress local;
        local.host = ENET_HOST_ANY;
        local.port = 0;
        const bool loopback = (reinterpret_cast<const uint8_t*>(&a.host))[0] == 127;
        if (loopback) enet_address_set_host_ip(&local, "127.0.0.1");
        l->host = enet_host_create(loopback ? &local : nullptr, 1, CHANNELS, 0, 0);
        if (l->host) {
            private_socket(l->host);
            p = enet_host_connect(l->host, &a, CHANNELS, 0);
        }
    }
    if (!p) {
        omx_enet_close(l);
        return false;
    }
    keep_alive(p);
    l->server = id_of(l->host, p);
    return true;
}

uint16_t omx_enet_port(const omx_enet_link* l) {
    return l->host ? l->host->address.port : 0;
}

omx_transport omx_enet_transport(omx_enet_link* l) {
    omx_transport t;
    t.ctx = l;
    t.send = send;
    t.receive = receive;
    t.rtt_ms = rtt;
    t.flush = flush;
    t.queued = queued;
    t.close = close_peer;
    return t;
}

omx_enet_traffic omx_enet_counts(const omx_enet_link* l) {
    omx_enet_traffic t;
    if (!l->host) return t;
    t.sent_bytes = l->host->totalSentData;
    t.sent_datagrams = l->host->totalSentPackets;
    t.received_bytes = l->host->totalReceivedData;
    t.received_datagrams = l->host->totalReceivedPackets;
    return t;
}

void omx_enet_close(omx_enet_link* l) {
    if (l->host) {
        enet_host_flush(l->host);
        enet_host_destroy(l->host);
        l->host = nullptr;
    }
    if (g_users > 0 && --g_users == 0) enet_deinitialize();
}
