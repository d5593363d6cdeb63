// The state record is the game's whole state: a copy taken at any moment and
// put back replays the same steps into the same debug lines and pictures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/capsule_fixture.h"

using namespace capsule;
using namespace capsule_test;

namespace {

// Buttons held by a restless player: each of up, down, left, right, A and B
// held on about a quarter of the steps, decided by the step and the player.
omx_pad restless(int step, int who) {
    uint32_t h = static_cast<uint32_t>(step) * 2654435761u ^ static_cast<uint32_t>(who) * 40503u;
    h ^= h >> 15;
    h *= 2246822519u;
    h ^= h >> 13;
    omx_pad pad{};
    for (int b = BTN_UP; b <= BTN_B; ++b) pad.held[b] = ((h >> (2 * b)) & 3) == 0;
    return pad;
}

uint64_t picture_hash(const state& s) {
    static uint32_t px[320 * 240];
    omx_canvas cv{320, 240, px};
    draw(s, &cv);
    return pixels_hash(cv);
}

struct trace {
    std::vector<std::string> lines;
    std::vector<uint64_t> pictures;
};

void step(session& g, int f) {
    if (g.demo)
        g.step();
    else
        g.step(restless(f, 0), restless(f, 1));
}

// `steps` steps of `g`, with the pads of steps first, first + 1, ...
trace run(session& g, int first, int steps) {
    trace t;
    for (int f = first; f < first + steps; ++f) {
        step(g, f);
        char line[128];
        debug(g.s, line, sizeof line);
        t.lines.emplace_back(line);
        t.pictures.push_back(picture_hash(g.s));
    }
    return t;
}

bool any(const state& s, bool (*what)(const player&)) {
    return what(s.p[0]) || (s.two && what(s.p[1]));
}

const struct {
    const char* name;
    bool (*seen)(const player&);
} MOMENTS[] = {
    {"mid-fall", [](const player& p) { return p.phase == PLAYING && p.y > 3; }},
    {"just locked", [](const player& p) { return p.lock_t > 0 && p.phase == PLAYING; }},
    {"mid-clear",
     [](const player& p) { return p.phase == CLEARING && p.clear_t < CLEAR_TIME / 2; }},
    {"mid-cascade", [](const player& p) { return p.phase == CLEARING && p.chain >= 2; }},
    // Without the demo, the steps after a banner hold the restart and its draws.
    {"on a banner", [](const player& p) { return p.phase == FULL || p.phase == LEVEL_CLEAR; }},
};
constexpr int MOMENT_N = sizeof MOMENTS / sizeof MOMENTS[0];

}  // namespace

TEST(CapsuleState, ARestoredCopyReplaysTheSameLinesAndPictures) {
    constexpr int AFTER = 240, LIMIT = 30000;
    bool found[MOMENT_N] = {};
    for (bool demo : {false, true})
        for (int players : {1, 2}) {
            session g(demo ? 2024u : 31u, players, demo);
            bool done[MOMENT_N] = {};
            int left = MOMENT_N;
            for (int f = 0; f < LIMIT && left > 0;) {
                int moment = -1;
                for (int m = 0; m < MOMENT_N && moment < 0; ++m)
                    if (!done[m] && any(g.s, MOMENTS[m].seen)) moment = m;
                if (moment < 0) {
                    step(g, f++);
                    continue;
                }
                done[moment] = found[moment] = true;
                --left;
                // The generator is shared with the rest of the program and
                // saved beside the record, so both runs start it alike.
                const uint32_t draws = static_cast<uint32_t>(omx_rand());
                const session copy = g;
                omx_srand(draws);
                const trace first = run(g, f, AFTER);
                g = copy;
                omx_srand(draws);
                const trace again = run(g, f, AFTER);
                const std::string where = std::string(MOMENTS[moment].name) +
                                          (demo ? " demo " : " ") + std::to_string(players) +
                                          "p at step " + std::to_string(f);
                EXPECT_EQ(first.lines, again.lines) << where;
                EXPECT_EQ(first.pictures, again.pictures) << where;
                f += AFTER;
            }
        }
    for (int m = 0; m < MOMENT_N; ++m) EXPECT_TRUE(found[m]) << MOMENTS[m].name << " never came";
}

TEST(CapsuleState, TheDescriptorNamesTheOneRecordItsEntryPointsUse) {
    const omx_state_ref ref = GAME_CAPSULE.state();
    EXPECT_EQ(ref.data, &instance());
    EXPECT_EQ(ref.size, sizeof(state));
}
