// A toy game for the online tests, and a clock-driven harness that runs a
// host, a joiner and spectators over the simulated link. The toy's state
// folds in every input it steps with, so a single wrong or missing input
// shows in its checksum; it also counts the steps it showed (ran without
// the replay flag), since a re-run must never be shown twice.
#pragma once

#include <array>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "net/session.h"
#include "net/sim_link.h"

namespace net_test {

struct toy {
    // No padding: the checksum reads every byte.
    struct state {
        uint64_t mix;
        uint32_t step;
        uint32_t spare;
        int32_t x[2];
    };
    static_assert(std::has_unique_object_representations_v<state>);
    state now{};
    state slots[NET_SLOTS]{};
    std::vector<uint64_t> after;  // the checksum after each step, as last run
    std::vector<int> shown;       // how often each step ran unreplayed

    static uint64_t hash(const state& s) {
        uint64_t h = 1469598103934665603ull;
        const auto* p = reinterpret_cast<const uint8_t*>(&s);
        for (size_t i = 0; i < sizeof s; ++i) h = (h ^ p[i]) * 1099511628211ull;
        return h;
    }
    void step(const uint16_t in[2], bool replay) {
        for (int p = 0; p < 2; ++p) now.x[p] += (in[p] & 1) - (in[p] >> 1 & 1) + (in[p] >> 4 & 3);
        now.mix = (now.mix ^ (in[0] | static_cast<uint64_t>(in[1]) << 10)) * 0x100000001b3ull +
                  static_cast<uint64_t>(now.x[0] - now.x[1]);
        if (after.size() <= now.step) after.resize(now.step + 1024), shown.resize(now.step + 1024);
        if (!replay) shown[now.step]++;
        now.step++;
        after[now.step - 1] = hash(now);
    }
    omx_sim sim() {
        omx_sim s;
        s.ctx = this;
        s.save = [](void* c, int slot) {
            static_cast<toy*>(c)->slots[slot] = static_cast<toy*>(c)->now;
        };
        s.load = [](void* c, int slot) {
            static_cast<toy*>(c)->now = static_cast<toy*>(c)->slots[slot];
        };
        s.step = [](void* c, const uint16_t in[2], bool replay) {
            static_cast<toy*>(c)->step(in, replay);
        };
        s.checksum = [](void* c) { return hash(static_cast<toy*>(c)->now); };
        s.write = [](void* c, uint8_t* buf, size_t cap) -> size_t {
            if (cap < sizeof(state)) return 0;
            std::memcpy(buf, &static_cast<toy*>(c)->now, sizeof(state));
            return sizeof(state);
        };
        s.read = [](void* c, const uint8_t* data, size_t size) {
            if (size != sizeof(state)) return false;
            std::memcpy(&static_cast<toy*>(c)->now, data, sizeof(state));
            return true;
        };
        return s;
    }
};

// A player's buttons: a new set every eight steps, busier than a person, so
// that predictions are often wrong.
inline uint16_t buttons(int player, uint32_t step) {
    uint64_t z = (step / 8 + 1) * 0x9e3779b97f4a7c15ull ^ (player + 1) * 0xbf58476d1ce4e5b9ull;
    z ^= z >> 29;
    z *= 0x94d049bb133111ebull;
    z ^= z >> 32;
    return static_cast<uint16_t>(z & 0x3f3);
}

// One side: a session, its toy, and what a recorder would have read of it.
struct side {
    std::unique_ptr<omx_net_session> s = std::make_unique<omx_net_session>();
    toy game;
    std::vector<std::array<uint16_t, 2>> record;
    uint16_t (*pattern)(int player, uint32_t step) = buttons;  // the local player's
    double hz = 60.0;
    int64_t next_frame_us = 0;
    uint32_t frames = 0;
    bool lost_seen = false;

    void start(omx_sim_net& net, int endpoint, uint8_t role, int host, uint32_t last_step,
               int delay = NET_DEFAULT_DELAY, const char* version = "1.0.0") {
        omx_net_config c;
        c.role = role;
        c.input_delay = delay;
        c.host_peer = host;
        std::strncpy(c.version, version, NET_VERSION_LEN);
        c.last_step = last_step;
        c.options_len = 3;
        c.options[0] = 'd', c.options[1] = 'r', c.options[2] = 'p';
        omx_net_start(s.get(), c, game.sim(), net.transport(endpoint), next_frame_us / 1000);
    }
    // Runs a frame when one is due at `now_us`; the local player follows its pattern.
    void tick(int64_t now_us) {
        if (now_us < next_frame_us) return;
        frames++;
        next_frame_us = static_cast<int64_t>(frames * 1e6 / hz);
        const uint16_t local = s->cfg.role == ROLE_WATCH ? 0 : pattern(s->me, s->step);
        if (omx_net_frame(s.get(), local, now_us / 1000) == NET_LOST) lost_seen = true;
        std::array<uint16_t, 2> in;
        while (omx_net_confirmed_input(s.get(), record_from + static_cast<uint32_t>(record.size()),
                                       in.data()))
            record.push_back(in);
    }
    uint32_t record_from = 0;  // a spectator's recording starts at its snapshot
    bool over() const { return s->state == NET_DONE || s->state == NET_ENDED; }
};

// Runs every side on one clock, 1 ms at a time, until `until` says so or
// `limit_ms` has passed.
template <typename Until>
int64_t run(omx_sim_net& net, std::vector<side*> sides, int64_t limit_ms, Until until,
            int64_t from_ms = 0) {
    for (int64_t ms = from_ms; ms < limit_ms; ++ms) {
        net.set_time(ms);
        for (side* s : sides) s->tick(ms * 1000);
        if (until(ms)) return ms;
    }
    return limit_ms;
}

}  // namespace net_test
