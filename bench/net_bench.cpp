// The cost of an online frame at its worst: every frame the peer's input
// for the step eight back arrives and differs from the prediction, so the
// state goes back eight steps and runs them again before the new step. Each
// game runs its two-player demo (its autopilots plan every step, the
// dearest path) under the session over a transport that delivers exactly
// that. The game's state record stands in for the whole-program snapshot;
// the step's 99th percentile is reported beside the library's mean.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "core/game.h"
#include "games/capsule/capsule.h"
#include "games/drop/drop.h"
#include "games/runner/runner.h"
#include "net/session.h"

namespace {

constexpr float DT = 1.0f / 60.0f;
constexpr size_t MAX_STATE = 16 * 1024;

struct game_sim {
    const omx_game* game;
    omx_state_ref (*state)();
    uint8_t slots[NET_SLOTS][MAX_STATE];
    bool prev[2][BTN_COUNT];
};
game_sim g_sim;
omx_net_session g_session;

omx_sim sim_over(game_sim* g) {
    omx_sim s;
    s.ctx = g;
    s.save = [](void* c, int slot) {
        game_sim* g = static_cast<game_sim*>(c);
        const omx_state_ref r = g->state();
        std::memcpy(g->slots[slot], r.data, r.size);
    };
    s.load = [](void* c, int slot) {
        game_sim* g = static_cast<game_sim*>(c);
        const omx_state_ref r = g->state();
        std::memcpy(r.data, g->slots[slot], r.size);
    };
    s.step = [](void* c, const uint16_t in[2], bool) {
        game_sim* g = static_cast<game_sim*>(c);
        omx_pad pads[2];
        for (int p = 0; p < 2; ++p) {
            for (int b = 0; b < BTN_COUNT; ++b) pads[p].held[b] = in[p] >> b & 1;
            omx_derive_pressed(pads[p], g->prev[p]);
        }
        g->game->update(pads, 2, DT);
    };
    s.checksum = [](void* c) {
        // 8 bytes at a time, as the snapshot's own hash reads them
        const omx_state_ref r = static_cast<game_sim*>(c)->state();
        const auto* p = static_cast<const uint8_t*>(r.data);
        uint64_t h = 0x9e3779b97f4a7c15ull;
        size_t i = 0;
        for (; i + 8 <= r.size; i += 8) {
            uint64_t w;
            std::memcpy(&w, p + i, 8);
            h = (h ^ w) * 0xff51afd7ed558ccdull;
            h ^= h >> 32;
        }
        for (; i < r.size; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
        return h;
    };
    s.write = [](void*, uint8_t*, size_t) -> size_t { return 0; };
    s.read = [](void*, const uint8_t*, size_t) { return false; };
    return s;
}

// The host's side of the wire: first its welcome, then every frame the
// input of the step eight back, different each step.
struct late_peer {
    omx_net_session* s;
    bool welcomed = false;
    bool sent_this_frame = false;
};
late_peer g_peer{&g_session};

int late_receive(void* ctx, int* peer, uint8_t* buf, size_t cap) {
    late_peer& l = *static_cast<late_peer*>(ctx);
    omx_packet p{};
    *peer = 0;
    if (!l.welcomed) {
        l.welcomed = true;
        p.type = PKT_HELLO;
        p.hello.protocol = NET_PROTOCOL;
        p.hello.role = ROLE_HOST;
        p.hello.status = HELLO_OK;
        std::strcpy(p.hello.version, "bench");
    } else {
        if (l.sent_this_frame) return -1;
        l.sent_this_frame = true;
        const uint32_t t = l.s->known[0];
        if (t + NET_MAX_PREDICT > l.s->step) return -1;  // the window is not full yet
        p.type = PKT_INPUT;
        p.input.first = t;
        p.input.count = 1;
        p.input.inputs[0] = static_cast<uint16_t>(t & 1 ? 0x010 : 0x004);
        p.input.ack = l.s->known[1];
        p.input.step = l.s->step;
    }
    return static_cast<int>(omx_pkt_encode(p, buf, cap));
}

// A new demo match under a new session, run until the window is full.
int64_t begin(const omx_game* game) {
    omx_set_seed(7);
    omx_set_players(2);
    omx_set_demo(true);
    game->init();
    g_peer = {&g_session};
    omx_transport t;
    t.ctx = &g_peer;
    t.send = [](void*, int, const uint8_t*, size_t, bool) { return true; };
    t.receive = late_receive;
    t.rtt_ms = [](void*, int) { return 0; };
    omx_net_config c;
    c.role = ROLE_PLAYER;
    std::strcpy(c.version, "bench");
    omx_net_start(&g_session, c, sim_over(&g_sim), t, 0);
    int64_t frame = 0;
    for (; frame < 60; ++frame) {
        g_peer.sent_this_frame = false;
        omx_net_frame(&g_session, 0, frame * 50 / 3);
    }
    return frame;
}

// A minute of play per match, so the wells and the course never sit at
// their end.
constexpr int64_t MATCH = 3600;

void run_online(benchmark::State& state, const omx_game* game) {
    g_sim = {};
    g_sim.game = game;
    g_sim.state = game->state;
    if (g_sim.state().size > MAX_STATE) {
        state.SkipWithError("state record larger than the bench's slots");
        return;
    }
    int64_t frame = begin(game);
    std::vector<double> us;
    us.reserve(1 << 16);
    uint64_t frames = 0, rollbacks = 0, deepest = 0;
    uint32_t counted = g_session.stats.rollbacks;
    for (auto _ : state) {
        if (frame == MATCH) {
            state.PauseTiming();
            rollbacks += g_session.stats.rollbacks - counted;
            frame = begin(game);
            counted = g_session.stats.rollbacks;
            state.ResumeTiming();
        }
        g_peer.sent_this_frame = false;
        const auto t0 = std::chrono::steady_clock::now();
        omx_net_frame(&g_session, static_cast<uint16_t>(frame & 0x3), frame * 50 / 3);
        const auto t1 = std::chrono::steady_clock::now();
        if (us.size() < us.capacity())
            us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        deepest = std::max<uint64_t>(deepest, g_session.stats.deepest);
        ++frame;
        ++frames;
    }
    rollbacks += g_session.stats.rollbacks - counted;
    std::sort(us.begin(), us.end());
    if (!us.empty()) state.counters["p99_us"] = us[us.size() * 99 / 100];
    state.counters["depth"] = static_cast<double>(deepest);
    state.counters["rollbacks_per_frame"] =
        static_cast<double>(rollbacks) / static_cast<double>(std::max<uint64_t>(1, frames));
    state.counters["state_bytes"] = static_cast<double>(g_sim.state().size);
}

void BM_NetRollback8Drop(benchmark::State& s) {
    run_online(s, &GAME_DROP);
}
void BM_NetRollback8Capsule(benchmark::State& s) {
    run_online(s, &GAME_CAPSULE);
}
void BM_NetRollback8Runner(benchmark::State& s) {
    run_online(s, &GAME_RUNNER);
}
BENCHMARK(BM_NetRollback8Drop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NetRollback8Capsule)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NetRollback8Runner)->Unit(benchmark::kMicrosecond);

}  // namespace
