// An in-process network for tests: endpoints that reach each other through
// links with a seeded delay, jitter, loss, duplication, reordering and cuts,
// on a clock the test sets. Unreliable packets suffer all of it; reliable
// ones are only delayed (held through a cut), and keep their order. Each
// endpoint's transport sees the others as peers 0..n-1 by index.
#pragma once

#include <cstdint>
#include <vector>

#include "net/transport.h"

struct omx_link_faults {
    int delay_ms = 0;
    int jitter_ms = 0;  // each packet's delay is delay +- jitter
    double loss = 0.0;  // shares of the unreliable packets
    double duplicate = 0.0;
    double reorder = 0.0;  // held back long enough for later packets to pass
};

class omx_sim_net {
public:
    omx_sim_net(int endpoints, uint64_t seed);
    void faults(int from, int to, const omx_link_faults& f);
    void faults_both(int a, int b, const omx_link_faults& f);
    // Nothing passes between a and b, either way, from `from_ms` until `to_ms`.
    void cut(int a, int b, int64_t from_ms, int64_t to_ms);
    void set_time(int64_t now_ms) { now_ = now_ms; }
    omx_transport transport(int endpoint);

    uint64_t delivered = 0, lost = 0;

private:
    struct packet {
        int from, to;
        int64_t due;
        uint64_t order;
        std::vector<uint8_t> bytes;
    };
    struct endpoint {
        omx_sim_net* net;
        int id;
    };
    struct cut_span {
        int a, b;
        int64_t from, to;
    };

    static bool send(void* ctx, int peer, const uint8_t* data, size_t size, bool reliable);
    static int receive(void* ctx, int* peer, uint8_t* buf, size_t cap);
    static int rtt(void* ctx, int peer);
    double uniform();
    // The end of the cut that `t` falls in, or -1.
    int64_t cut_until(int a, int b, int64_t t) const;
    void queue(int from, int to, int64_t due, const uint8_t* data, size_t size);

    int n_;
    uint64_t rng_;
    uint64_t order_ = 0;
    int64_t now_ = 0;
    std::vector<omx_link_faults> faults_;
    std::vector<int64_t> last_reliable_;
    std::vector<cut_span> cuts_;
    std::vector<endpoint> endpoints_;
    std::vector<packet> flight_;
};
