// The state record is the game's whole state: a copy taken at any moment and
// put back replays the same steps into the same debug lines and pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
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
    const session g(1u, 1, false);
    ASSERT_NE(GAME_CAPSULE.valid_state, nullptr);
    EXPECT_TRUE(GAME_CAPSULE.valid_state(&g.s, sizeof g.s));
}

namespace {

// A player who plays as the demo would and takes each banner's restart.
omx_pad piloted(const player& p, int step) {
    if (p.phase == FULL || p.phase == LEVEL_CLEAR)
        return step % 2 == 0 ? press({BTN_A}) : omx_pad{};
    // Every other step lets go, so that the held buttons are new presses.
    return step % 2 == 0 ? autopilot(p) : omx_pad{};
}

bool reached_valid(const state& s) {
    return valid_state(&s, sizeof s);
}

}  // namespace

// Runs through clears, cascades, full bottles and their restarts, and level
// clears that lead on to the next level (these seeds reach one).
TEST(CapsuleState, EveryRecordAGameReachesPassesTheCheck) {
    constexpr int STEPS = 30000;
    enum driver { DEMO, RESTLESS, PILOT };
    const struct {
        driver how;
        int players;
        uint32_t seed;
    } RUNS[] = {
        {DEMO, 1, 19u},     {DEMO, 2, 9u},   {RESTLESS, 1, 31u},
        {RESTLESS, 2, 99u}, {PILOT, 1, 19u}, {PILOT, 2, 10u},
    };
    bool clearing = false, cascade = false, full = false, level_clear = false;
    int level = 0;
    for (const auto& run : RUNS) {
        session g(run.seed, run.players, run.how == DEMO);
        ASSERT_TRUE(reached_valid(g.s));
        int f = 0;
        for (; f < STEPS; ++f) {
            if (run.how == RESTLESS)
                g.step(restless(f, 0), restless(f, 1));
            else if (run.how == PILOT)
                g.step(piloted(g.s.p[0], f), piloted(g.s.p[1], f));
            else
                g.step();
            for (const player& p : g.s.p) {
                clearing |= p.phase == CLEARING;
                cascade |= p.chain >= 2;
                full |= p.phase == FULL;
                level_clear |= p.phase == LEVEL_CLEAR;
                level = std::max(level, p.level);
            }
            if (!reached_valid(g.s)) break;
        }
        EXPECT_EQ(f, STEPS) << "refused after " << f << " steps of run " << run.how << ", "
                            << run.players << "p, seed " << run.seed;
    }
    EXPECT_TRUE(clearing && cascade && full && level_clear);
    EXPECT_GE(level, 2);
}

TEST(CapsuleState, TheCheckRefusesARecordWithOneFieldOutOfRange) {
    session g(31u, 2, false);
    for (int f = 0; f < 600; ++f) g.step(restless(f, 0), restless(f, 1));
    ASSERT_TRUE(reached_valid(g.s));
    const struct {
        const char* what;
        void (*spoil)(player& p);
    } BAD[] = {
        {"cell code", [](player& p) { p.cells[15][0] = VIRUS + COLOURS_N; }},
        {"negative cell", [](player& p) { p.cells[0][7] = -1; }},
        {"flash colour", [](player& p) { p.flash[3][3] = COLOURS_N + 1; }},
        {"capsule colour", [](player& p) { p.col[1] = COLOURS_N; }},
        {"half-set preview", [](player& p) { p.next[0] = 0, p.next[1] = -1; }},
        {"turn", [](player& p) { p.rot = TURNS; }},
        {"half past the side", [](player& p) { p.rot = 1, p.x = W - 1; }},
        {"half past the floor", [](player& p) { p.rot = 0, p.y = H - 1; }},
        {"above the bottle", [](player& p) { p.y = -1; }},
        {"phase", [](player& p) { p.phase = LEVEL_CLEAR + 1; }},
        {"level 0", [](player& p) { p.level = 0; }},
        {"level near the int's end", [](player& p) { p.level = INT32_MAX; }},
        {"viruses", [](player& p) { p.viruses = VIRUSES_MAX + 1; }},
        {"score", [](player& p) { p.score = -1; }},
        {"chain shown", [](player& p) { p.chain_shown = p.cleared + 1; }},
        {"more cleared than a level places", [](player& p) { p.cleared = VIRUSES_MAX; }},
        {"a clear out of time", [](player& p) { p.phase = CLEARING, p.clear_t = 0; }},
        {"chain past the cells", [](player& p) { p.chain = H * W / RUN; }},
        {"chain near the int's end", [](player& p) { p.chain = INT32_MAX / 2; }},
        {"fall interval", [](player& p) { p.fall_int = 0; }},
        {"lock NaN", [](player& p) { p.lock_t = std::numeric_limits<float>::quiet_NaN(); }},
        {"shake inf", [](player& p) { p.shake_t = std::numeric_limits<float>::infinity(); }},
        {"clear time", [](player& p) { p.clear_t = 1e9f; }},
        {"chain notice", [](player& p) { p.chain_t = -1e9f; }},
        {"animation NaN", [](player& p) { p.anim_t = std::numeric_limits<float>::quiet_NaN(); }},
    };
    for (int side = 0; side < 2; ++side)
        for (const auto& bad : BAD) {
            state s = g.s;
            bad.spoil(s.p[side]);
            EXPECT_FALSE(reached_valid(s)) << bad.what << " of player " << side + 1;
        }

    // The bool's own byte, read as a byte, and a record of another size.
    uint8_t bytes[sizeof(state) + 1];
    std::memcpy(bytes, &g.s, sizeof g.s);
    EXPECT_TRUE(valid_state(bytes, sizeof g.s));
    bytes[offsetof(state, two)] = 2;
    EXPECT_FALSE(valid_state(bytes, sizeof g.s));
    std::memcpy(bytes, &g.s, sizeof g.s);
    EXPECT_FALSE(valid_state(bytes, sizeof g.s + 1));
    EXPECT_FALSE(valid_state(bytes, sizeof g.s - 1));
}
