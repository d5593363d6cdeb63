// The simulated network. Packets wait in one list until their time comes;
// a receive hands over the earliest due one, so delay, jitter and holding
// back reorder them as a real path would.
#include "net/sim_link.h"

#include <algorithm>
#include <cstring>

// Send decides a packet's whole fate up front: it draws faults from the link's settings and stores
// a due time in the shared flight list, so later changes to the faults or cuts leave queued
// packets as they are. Receive only compares those times with the clock, so nothing becomes due
// until the test advances it. All links draw from one random sequence, so repeating a run needs
// the same order of sends too. Transports point into the endpoint list, whose entries point back
// here, so this object must stay in place while they are used.
omx_sim_net::omx_sim_net(int endpoints, uint64_t seed)
    : n_(endpoints),
      rng_(seed * 0x9e3779b97f4a7c15ull + 1),
      faults_(static_cast<size_t>(endpoints * endpoints)),
      last_reliable_(static_cast<size_t>(endpoints * endpoints), 0) {
    for (int i = 0; i < endpoints; ++i) endpoints_.push_back({this, i});
    flight_.reserve(4096);
}

void omx_sim_net::faults(int from, int to, const omx_link_faults& f) {
    // A row per sender, a column per receiver: with 3 endpoints, 1 to 2 is entry 5.
    faults_[static_cast<size_t>(from * n_ + to)] = f;
}

void omx_sim_net::faults_both(int a, int b, const omx_link_faults& f) {
    faults(a, b, f);
    faults(b, a, f);
}

void omx_sim_net::cut(int a, int b, int64_t from_ms, int64_t to_ms) {
    cuts_.push_back({a, b, from_ms, to_ms});
}

omx_transport omx_sim_net::transport(int endpoint) {
    omx_transport t;
    t.ctx = &endpoints_[static_cast<size_t>(endpoint)];
    t.send = send;
    t.receive = receive;
    t.rtt_ms = rtt;
    return t;
}

double omx_sim_net::uniform() {
    // splitmix64: the same faults for the same seed on every machine
    uint64_t z = (rng_ += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z ^= z >> 31;
    // The top 53 bits over 2^53 give 0 up to but not including 1, so a share of 0 never triggers
    // and 1 does on each draw.
    return static_cast<double>(z >> 11) / 9007199254740992.0;
}

int64_t omx_sim_net::cut_until(int a, int b, int64_t t) const {
    for (const cut_span& c : cuts_)
        if (((c.a == a && c.b == b) || (c.a == b && c.b == a)) && t >= c.from && t < c.to)
            return c.to;
    return -1;
}

void omx_sim_net::queue(int from, int to, int64_t due, const uint8_t* data, size_t size) {
    flight_.push_back({from, to, due, order_++, std::vector<uint8_t>(data, data + size)});
}

bool omx_sim_net::send(void* ctx, int peer, const uint8_t* data, size_t size, bool reliable) {
    endpoint* e = static_cast<endpoint*>(ctx);
    omx_sim_net& net = *e->net;
    if (peer < 0 || peer >= net.n_ || peer == e->id) return false;
    const omx_link_faults& f = net.faults_[static_cast<size_t>(e->id * net.n_ + peer)];
    // With jitter 5, the draw times 11 truncates to 0..10, giving -5..5.
    const int64_t jitter =
        f.jitter_ms ? static_cast<int64_t>(net.uniform() * (2 * f.jitter_ms + 1)) - f.jitter_ms : 0;
    int64_t due = net.now_ + std::max<int64_t>(0, f.delay_ms + jitter);
    if (reliable) {
        // Held through a cut and kept in order, as retransmission would.
        int64_t until = net.cut_until(e->id, peer, net.now_);
        if (until >= 0) due = std::max(due, until + f.delay_ms);
        // The delay can carry the packet into a cut that starts after the send: sent at 80 with
        // delay 50 and a cut from 100 to 200, it moves from 130 to 250.
        until = net.cut_until(e->id, peer, due);
        if (until >= 0) due = until + f.delay_ms;
        int64_t& last = net.last_reliable_[static_cast<size_t>(e->id * net.n_ + peer)];
        // Jitter could put this packet before its predecessor; equal due times fall back to
        // queueing order in receive.
        due = std::max(due, last);
        last = due;
        net.queue(e->id, peer, due, data, size);
        return true;
    }
    // A lost packet still returns true, so the sender cannot tell.
    if (net.cut_until(e->id, peer, net.now_) >= 0 || net.cut_until(e->id, peer, due) >= 0 ||
        net.uniform() < f.loss) {
        net.lost++;
        return true;
    }
    // With delay 60 this adds 60 ms.
    if (net.uniform() < f.reorder) due += 2 * f.delay_ms / 3 + 20;
    net.queue(e->id, peer, due, data, size);
    if (net.uniform() < f.duplicate) net.queue(e->id, peer, due + 1 + f.jitter_ms, data, size);
    return true;
}

int omx_sim_net::receive(void* ctx, int* peer, uint8_t* buf, size_t cap) {
    endpoint* e = static_cast<endpoint*>(ctx);
    omx_sim_net& net = *e->net;
    for (;;) {
        auto best = net.flight_.end();
        for (auto it = net.flight_.begin(); it != net.flight_.end(); ++it)
            if (it->to == e->id && it->due <= net.now_ &&
                (best == net.flight_.end() || it->due < best->due ||
                 (it->due == best->due && it->order < best->order)))
                best = it;
        if (best == net.flight_.end()) return -1;
        // Moved out first, since the erase invalidates the iterator.
        packet p = std::move(*best);
        net.flight_.erase(best);
        // An oversized packet is already removed, so the search goes on to the next one due.
        if (p.bytes.size() > cap) continue;
        std::memcpy(buf, p.bytes.data(), p.bytes.size());
        *peer = p.from;
        net.delivered++;
        return static_cast<int>(p.bytes.size());
    }
}

int omx_sim_net::rtt(void* ctx, int peer) {
    endpoint* e = static_cast<endpoint*>(ctx);
    omx_sim_net& net = *e->net;
    if (peer < 0 || peer >= net.n_) return -1;
    // The configured delays of both directions, without jitter.
    return net.faults_[static_cast<size_t>(e->id * net.n_ + peer)].delay_ms +
           net.faults_[static_cast<size_t>(peer * net.n_ + e->id)].delay_ms;
}
