// ENet under the transport table, behind a sealing guard. ENet's own
// timeout is set past the session's resume window, so a peer that comes back
// within it is still the same peer; the session decides when silence means
// lost.
// ENet has no hook to seal what it sends, so it is bound to loopback and
// sees each remote peer as a loopback socket of the guard's (a relay): the
// guard opens what the real socket brings and passes it on through that
// peer's relay, and seals what ENet sends to a relay onto the real socket.
// ENet's intercept refuses any source but a relay. All of it runs inside
// the transport's calls: no thread, and no datagram waits for a later frame.
#include "net/enet_link.h"

#include <arpa/inet.h>
#include <enet/enet.h>

#include <chrono>
#include <cstring>

#include "net/seal.h"
#include "net/session.h"
#include "net/wire.h"

namespace {

constexpr int CHANNELS = 2;
constexpr enet_uint32 CLOSE_MS = 2000;
constexpr int MAX_GUARDS = 16;   // links open at once in one process (tests open a dozen)
constexpr int MAX_REMOTES = 64;  // ENet's peers and pending handshakes
constexpr int MAX_PEERS = 48;    // of them ENet's, so that handshakes keep room
constexpr int64_t HELLO_EVERY_MS = 250;
constexpr int PENDING_PER_ADDRESS = 4;  // handshakes one address may have open at once
constexpr int BURST = 256;              // datagrams taken from one socket per call

enum remote_state : uint8_t { FREE, HELLO, WELCOMED, OPEN };

struct remote {
    remote_state state = FREE;
    sockaddr_in addr{};
    omx_wire relay;  // the loopback socket ENet sees as this peer
    uint16_t relay_port = 0;
    omx_seal_keys keys;
    uint8_t hello[SEAL_HELLO] = {};      // a client's own; the host's copy of the one it answered
    uint8_t welcome[SEAL_WELCOME] = {};  // the host's answer, sent again for a repeat
    uint8_t secret[SEAL_KEY] = {};       // a client's, until the welcome
    int64_t ms = 0;                      // a client's last hello; when a host welcomed it
};

}  // namespace

struct omx_link_guard {
    bool used = false;
    bool client = false;
    bool coded = false;
    bool refused = false;
    ENetHost* enet = nullptr;
    omx_wire wire;
    omx_link_pipes pipes;
    sockaddr_in enet_addr{};  // what relays send to
    uint8_t code_key[SEAL_KEY] = {};
    int64_t started_ms = 0;
    remote remotes[MAX_REMOTES];
    omx_enet_traffic counts;
};

namespace {

int g_users = 0;  // enet_initialize is process-wide
omx_link_guard g_guards[MAX_GUARDS];

int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Only the first open link starts ENet. Each success is paid back by one decrement, in
// omx_enet_close or in omx_enet_listen when the host cannot be created. A failed start leaves the
// count at 0, so a later call tries again.
bool init() {
    if (g_users == 0 && enet_initialize() != 0) return false;
    ++g_users;
    return true;
}

void keep_alive(ENetPeer* p) {
    // The 0 keeps ENet's default retry limit. Once the retries run out, ENet still waits 5 seconds
    // past the resume window before dropping the peer, and past 10 seconds it drops it whatever
    // the retry count.
    enet_peer_timeout(p, 0, static_cast<enet_uint32>(NET_RESUME_MS + 5000),
                      static_cast<enet_uint32>(NET_RESUME_MS + 10000));
}

int id_of(const ENetHost* h, const ENetPeer* p) {
    return static_cast<int>(p - h->peers);
}

const sockaddr_in LOOPBACK = omx_wire_ipv4(htonl(INADDR_LOOPBACK), 0);

bool same(const sockaddr_in& a, const sockaddr_in& b) {
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

// Only the guard's relays reach ENet: a local program that finds its port
// gets nothing in.
int ENET_CALLBACK from_relays_only(ENetHost* h, ENetEvent*) {
    if (h->receivedAddress.host != htonl(INADDR_LOOPBACK)) return 1;
    for (const omx_link_guard& g : g_guards) {
        if (!g.used || g.enet != h) continue;
        for (const remote& r : g.remotes)
            if (r.relay.fd >= 0 && r.relay_port == h->receivedAddress.port) return 0;
    }
    return 1;
}

bool open_relay(omx_link_guard* g, remote* r) {
    if (r->relay.fd >= 0) return true;
    if (!omx_wire_open(&r->relay, LOOPBACK, &g->enet_addr)) return false;
    r->relay_port = ntohs(omx_wire_address(&r->relay).sin_port);
    return true;
}

void forget(remote* r) {
    omx_wire_close(&r->relay);
    *r = {};
}

// A pipe's stand-in address: 0.0.0.(pipe + 1), port 0.
sockaddr_in pipe_address(int pipe) {
    return omx_wire_ipv4(htonl(static_cast<uint32_t>(pipe + 1)), 0);
}

int pipe_of(const sockaddr_in& a) {
    const uint32_t v = ntohl(a.sin_addr.s_addr);
    return v >= 1 && v <= 0xffffff && a.sin_port == 0 ? static_cast<int>(v - 1) : -1;
}

void send_raw(omx_link_guard* g, const sockaddr_in& to, const uint8_t* data, size_t n) {
    const int pipe = pipe_of(to);
    const bool sent = pipe >= 0
                          ? pipe < g->pipes.count && g->pipes.send(g->pipes.ctx, pipe, data, n)
                          : omx_wire_send(&g->wire, to, data, n);
    if (sent) {
        g->counts.sent_bytes += n;
        ++g->counts.sent_datagrams;
    }
}

void send_hello(omx_link_guard* g, remote* r, int64_t now) {
    send_raw(g, r->addr, r->hello, SEAL_HELLO);
    r->ms = now;
}

// A slot for a new hello: a free one, else the oldest never used.
remote* take_slot(omx_link_guard* g) {
    remote* oldest = nullptr;
    for (remote& r : g->remotes) {
        if (r.state == FREE) return &r;
        if (r.state == WELCOMED && (!oldest || r.ms < oldest->ms)) oldest = &r;
    }
    if (oldest) forget(oldest);
    return oldest;
}

remote* find(omx_link_guard* g, const sockaddr_in& from, remote_state state) {
    for (remote& r : g->remotes)
        if (r.state == state && same(r.addr, from)) return &r;
    return nullptr;
}

// Opens a sealed datagram with `r`'s keys and passes it to ENet; false when
// it does not open.
bool pass_on(omx_link_guard* g, remote* r, const uint8_t* in, size_t n, int* why) {
    const uint8_t* data = nullptr;
    const int m = omx_seal_open(&r->keys, in, n, &data);
    *why = m;
    if (m <= 0) return false;
    if (r->state == WELCOMED) {
        // The first sealed datagram shows the peer holds this key: the
        // address's other handshakes were copies.
        if (!open_relay(g, r)) return false;
        r->state = OPEN;
        for (remote& o : g->remotes)
            if (&o != r && o.state == WELCOMED && same(o.addr, r->addr)) forget(&o);
    }
    omx_wire_send(&r->relay, g->enet_addr, data, static_cast<size_t>(m));
    return true;
}

void from_client_data(omx_link_guard* g, const sockaddr_in& from, const uint8_t* in, size_t n) {
    remote* open = find(g, from, OPEN);
    int why = SEAL_FORGED;
    if (open) {
        pass_on(g, open, in, n, &why);
    } else {
        for (remote& r : g->remotes)
            if (r.state == WELCOMED && same(r.addr, from) && pass_on(g, &r, in, n, &why)) break;
    }
    if (why == SEAL_FORGED) ++g->counts.forged;
    if (why == SEAL_REPLAYED) ++g->counts.replayed;
    if (why == 0) ++g->counts.junk;
}

void from_client(omx_link_guard* g, const sockaddr_in& from, const uint8_t* in, size_t n) {
    if (in[0] == SEAL_KIND_DATA) return from_client_data(g, from, in, n);
    if (in[0] != SEAL_KIND_HELLO || n != SEAL_HELLO) {
        ++g->counts.junk;
        return;
    }
    if (!omx_seal_hello_valid(g->code_key, in, n)) {
        // Smaller than the hello: the answer amplifies nothing.
        ++g->counts.refused;
        uint8_t out[SEAL_REFUSAL];
        omx_seal_refusal(in, out);
        send_raw(g, from, out, sizeof out);
        return;
    }
    // A session runs from there: a hello, its own replayed or another, does
    // not restart it, nor gets an answer.
    if (find(g, from, OPEN)) {
        ++g->counts.replayed;
        return;
    }
    // Each hello from an address is a handshake of its own until one of them
    // seals a datagram, so that copies of others' hellos sent from there
    // cannot crowd out the real one.
    remote* oldest = nullptr;
    int pending = 0;
    for (remote& r : g->remotes) {
        if (r.state != WELCOMED || !same(r.addr, from)) continue;
        if (std::memcmp(r.hello, in, n) == 0) {
            send_raw(g, from, r.welcome, SEAL_WELCOME);  // its welcome was lost
            return;
        }
        ++pending;
        if (!oldest || r.ms < oldest->ms) oldest = &r;
    }
    if (pending >= PENDING_PER_ADDRESS) forget(oldest);
    remote* r = take_slot(g);
    if (!r) return;
    if (!omx_seal_welcome(g->code_key, in, r->welcome, &r->keys)) {
        forget(r);
        ++g->counts.forged;
        return;
    }
    std::memcpy(r->hello, in, n);
    r->addr = from;
    r->state = WELCOMED;
    r->ms = now_ms();
    send_raw(g, from, r->welcome, SEAL_WELCOME);
}

void from_host(omx_link_guard* g, const uint8_t* in, size_t n) {
    remote* r = &g->remotes[0];
    switch (in[0]) {
        case SEAL_KIND_DATA: {
            int why = SEAL_FORGED;
            if (r->state == OPEN) pass_on(g, r, in, n, &why);
            if (why == SEAL_FORGED) ++g->counts.forged;
            if (why == SEAL_REPLAYED) ++g->counts.replayed;
            if (why == 0) ++g->counts.junk;
            return;
        }
        case SEAL_KIND_WELCOME:
            if (r->state != HELLO) return;  // a repeat
            if (!omx_seal_welcomed(g->code_key, r->hello, r->secret, in, n, &r->keys)) {
                ++g->counts.forged;
                return;
            }
            std::memset(r->secret, 0, sizeof r->secret);
            r->state = OPEN;
            {
                // ENet starts only now, so none of its datagrams goes out unsealed.
                ENetAddress a;
                a.host = htonl(INADDR_LOOPBACK);
                a.port = r->relay_port;
                ENetPeer* p = enet_host_connect(g->enet, &a, CHANNELS, 0);
                if (p) keep_alive(p);
            }
            return;
        case SEAL_KIND_REFUSAL:
            // Heeded only before a session: a forged one cannot end a good one.
            if (r->state == HELLO && omx_seal_refuses(r->hello, in, n))
                g->refused = true;
            else
                ++g->counts.forged;
            return;
        default:
            ++g->counts.junk;
    }
}

void take(omx_link_guard* g, const sockaddr_in& from, const uint8_t* in, size_t n) {
    g->counts.received_bytes += n;
    ++g->counts.received_datagrams;
    if (g->client)
        from_host(g, in, n);
    else
        from_client(g, from, in, n);
}

// What the network brought, to ENet; a client's hello again while unanswered.
void pump_in(omx_link_guard* g) {
    uint8_t buf[SEAL_MAX];
    for (int k = 0; k < BURST; ++k) {
        sockaddr_in from{};
        const int n = omx_wire_receive(&g->wire, buf, sizeof buf, &from);
        if (n < 0) break;
        if (n > 0) take(g, from, buf, static_cast<size_t>(n));
    }
    for (int p = 0; p < g->pipes.count; ++p)
        for (int k = 0; k < BURST; ++k) {
            const int n = g->pipes.receive(g->pipes.ctx, p, buf, sizeof buf);
            if (n < 0) break;
            if (n > 0 && static_cast<size_t>(n) <= sizeof buf)
                take(g, pipe_address(p), buf, static_cast<size_t>(n));
            else
                ++g->counts.junk;
        }
    remote& r = g->remotes[0];
    if (g->client && r.state == HELLO) {
        const int64_t now = now_ms();
        if (now - r.ms >= HELLO_EVERY_MS) send_hello(g, &r, now);
    }
}

// What ENet sent, sealed onto the network.
void pump_out(omx_link_guard* g) {
    uint8_t buf[SEAL_MAX - SEAL_OVERHEAD], out[SEAL_MAX];
    for (remote& r : g->remotes) {
        if (r.state != OPEN || r.relay.fd < 0) continue;
        for (int k = 0; k < BURST; ++k) {
            sockaddr_in from{};
            const int n = omx_wire_receive(&r.relay, buf, sizeof buf, &from);
            if (n < 0) break;
            const size_t m =
                n > 0 ? omx_seal(&r.keys, buf, static_cast<size_t>(n), out, sizeof out) : 0;
            if (m == 0) continue;
            g->counts.unsealed_bytes += static_cast<size_t>(n);
            send_raw(g, r.addr, out, m);
        }
    }
}

// ENet let a connection go: its relay and keys go with it.
void forget_peer(omx_link_guard* g, const ENetPeer* p) {
    if (g->client) return;
    for (remote& r : g->remotes)
        if (r.state == OPEN && r.relay_port == p->address.port) forget(&r);
}

omx_link_guard* guard_of(omx_enet_link* l) {
    return l->guard && l->guard->used ? l->guard : nullptr;
}

bool send(void* ctx, int peer, const uint8_t* data, size_t size, bool reliable) {
    omx_enet_link* l = static_cast<omx_enet_link*>(ctx);
    if (!l->host || peer < 0 || static_cast<size_t>(peer) >= l->host->peerCount) return false;
    ENetPeer* p = &l->host->peers[peer];
    if (p->state != ENET_PEER_STATE_CONNECTED) return false;
    ENetPacket* packet = enet_packet_create(data, size, reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (!packet) return false;
    // On success ENet owns the packet and frees it once it is done; on failure ownership stays
    // here, so it has to be destroyed.
    if (enet_peer_send(p, reliable ? 1 : 0, packet) != 0) {
        enet_packet_destroy(packet);
        return false;
    }
    return true;
}

int receive(void* ctx, int* peer, uint8_t* buf, size_t cap) {
    omx_enet_link* l = static_cast<omx_enet_link*>(ctx);
    omx_link_guard* g = guard_of(l);
    if (!l->host || !g) return -1;
    pump_in(g);
    ENetEvent ev;
    int got = -1;
    // Bounded: connection events are handled here and do not count.
    for (int k = 0; k < 64 && got < 0; ++k) {
        const int r = enet_host_service(l->host, &ev, 0);
        // A datagram ENet cannot take ends one call of its, not this frame's receiving.
        if (r < 0) continue;
        if (r == 0) break;
        if (ev.type == ENET_EVENT_TYPE_CONNECT) {
            keep_alive(ev.peer);
            continue;
        }
        if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
            forget_peer(g, ev.peer);
            continue;
        }
        if (ev.type != ENET_EVENT_TYPE_RECEIVE) continue;
        const size_t n = ev.packet->dataLength;
        // An empty packet is refused before any copy, as one too long.
        if (n > 0 && n <= cap) {
            std::memcpy(buf, ev.packet->data, n);
            *peer = id_of(l->host, ev.peer);
            got = static_cast<int>(n);
        }
        enet_packet_destroy(ev.packet);
    }
    pump_out(g);
    return got;
}

int rtt(void* ctx, int peer) {
    omx_enet_link* l = static_cast<omx_enet_link*>(ctx);
    if (!l->host || peer < 0 || static_cast<size_t>(peer) >= l->host->peerCount) return -1;
    const ENetPeer* p = &l->host->peers[peer];
    return p->state == ENET_PEER_STATE_CONNECTED ? static_cast<int>(p->roundTripTime) : -1;
}

void flush(void* ctx) {
    omx_enet_link* l = static_cast<omx_enet_link*>(ctx);
    omx_link_guard* g = guard_of(l);
    if (!l->host || !g) return;
    enet_host_flush(l->host);
    pump_out(g);
}

// ENet on loopback behind a fresh guard, its datagrams sized so that sealed
// they are no larger than ENet's own were.
bool start(omx_enet_link* l, const char* code, size_t peers, bool client) {
    *l = {};
    if (peers > MAX_PEERS || !init()) return false;
    for (omx_link_guard& g : g_guards)
        if (!g.used) {
            l->guard = &g;
            break;
        }
    ENetAddress local;
    local.host = htonl(INADDR_LOOPBACK);
    local.port = 0;
    if (l->guard) l->host = enet_host_create(&local, peers, CHANNELS, 0, 0);
    if (!l->host) {
        l->guard = nullptr;
        if (--g_users == 0) enet_deinitialize();
        return false;
    }
    omx_link_guard* g = l->guard;
    *g = {};
    g->used = true;
    g->client = client;
    g->enet = l->host;
    g->started_ms = now_ms();
    g->coded = code && *code;
    omx_seal_code_key(g->coded ? code : "", g->code_key);
    l->host->mtu = static_cast<enet_uint32>(SEAL_MAX - SEAL_OVERHEAD);
    l->host->intercept = from_relays_only;
    g->enet_addr = omx_wire_ipv4(htonl(INADDR_LOOPBACK), l->host->address.port);
    return true;
}

bool resolve(const char* address, uint16_t port, sockaddr_in* out) {
    ENetAddress a;
    a.host = ENET_HOST_ANY;
    if (address && *address && enet_address_set_host(&a, address) != 0) return false;
    *out = omx_wire_ipv4(a.host, port);
    return true;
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

bool omx_enet_listen(omx_enet_link* l, const char* address, uint16_t port, int peers,
                     const char* code) {
    sockaddr_in at{};
    if (!start(l, code, static_cast<size_t>(peers), false)) return false;
    if (!resolve(address, port, &at) || !omx_wire_open(&l->guard->wire, at, nullptr)) {
        omx_enet_close(l);
        return false;
    }
    return true;
}

bool omx_enet_connect(omx_enet_link* l, const char* address, uint16_t port, const char* code) {
    sockaddr_in to{};
    if (!start(l, code, 1, true)) return false;
    omx_link_guard* g = l->guard;
    remote& r = g->remotes[0];
    // A peer on this machine is reached from loopback alone.
    const bool ok = resolve(address, port, &to) && to.sin_addr.s_addr != INADDR_ANY;
    const bool loopback = ok && ntohl(to.sin_addr.s_addr) >> 24 == 127;
    if (!ok || !omx_wire_open(&g->wire, loopback ? LOOPBACK : omx_wire_ipv4(INADDR_ANY, 0), &to) ||
        !open_relay(g, &r)) {
        omx_enet_close(l);
        return false;
    }
    r.addr = to;
    r.state = HELLO;
    omx_seal_hello(g->code_key, r.secret, r.hello);
    send_hello(g, &r, now_ms());
    // The first peer of a fresh host: the one the welcome connects.
    l->server = 0;
    return true;
}

void omx_enet_set_pipes(omx_enet_link* l, const omx_link_pipes& p) {
    if (omx_link_guard* g = guard_of(l)) g->pipes = p;
}

bool omx_enet_connect_pipe(omx_enet_link* l, const omx_link_pipes& p, const char* code) {
    if (p.count < 1 || !start(l, code, 1, true)) return false;
    omx_link_guard* g = l->guard;
    g->pipes = p;
    remote& r = g->remotes[0];
    if (!open_relay(g, &r)) {
        omx_enet_close(l);
        return false;
    }
    r.addr = pipe_address(0);
    r.state = HELLO;
    omx_seal_hello(g->code_key, r.secret, r.hello);
    send_hello(g, &r, now_ms());
    l->server = 0;
    return true;
}

int omx_enet_peer_pipe(const omx_enet_link* l, int peer, sockaddr_in* udp) {
    const ENetPeer* p = connected(l, peer);
    const omx_link_guard* g = l->guard;
    if (!p || !g || !g->used) return -1;
    for (const remote& r : g->remotes)
        if (r.state == OPEN && (g->client || r.relay_port == p->address.port)) {
            if (udp) *udp = r.addr;
            return pipe_of(r.addr);
        }
    return -1;
}

uint16_t omx_enet_port(const omx_enet_link* l) {
    return l->guard ? ntohs(omx_wire_address(&l->guard->wire).sin_port) : 0;
}

omx_transport omx_enet_transport(omx_enet_link* l) {
    return {.ctx = l,
            .send = send,
            .receive = receive,
            .rtt_ms = rtt,
            .flush = flush,
            .queued = queued,
            .close = close_peer};
}

omx_enet_refusal omx_enet_refused(omx_enet_link* l) {
    omx_link_guard* g = guard_of(l);
    if (!g || !g->client) return ENET_IN_OR_WAITING;
    if (g->remotes[0].state != HELLO) return ENET_IN_OR_WAITING;
    if (g->refused) return ENET_REFUSED;
    return g->coded && now_ms() - g->started_ms >= OMX_ENET_CODE_MS ? ENET_UNANSWERED
                                                                    : ENET_IN_OR_WAITING;
}

omx_enet_traffic omx_enet_counts(const omx_enet_link* l) {
    if (!l->guard) return {};
    omx_enet_traffic t = l->guard->counts;
    t.junk += l->guard->wire.dropped;
    return t;
}

void omx_enet_close(omx_enet_link* l) {
    // A link closed twice, or never opened, holds nothing.
    if (!l->host && !l->guard) return;
    if (l->host) {
        enet_host_flush(l->host);
        if (l->guard) pump_out(l->guard);
        enet_host_destroy(l->host);
        l->host = nullptr;
    }
    if (l->guard) {
        omx_wire_close(&l->guard->wire);
        for (remote& r : l->guard->remotes) forget(&r);
        *l->guard = {};  // keys too
        l->guard = nullptr;
    }
    if (g_users > 0 && --g_users == 0) enet_deinitialize();
}

void omx_enet_feed(omx_enet_link* l, uint16_t port, const uint8_t* data, size_t n) {
    omx_link_guard* g = guard_of(l);
    if (!g || n == 0 || n > SEAL_MAX) {
        if (g) ++g->counts.junk;
        return;
    }
    take(g, omx_wire_ipv4(htonl(INADDR_LOOPBACK), port), data, n);
}
