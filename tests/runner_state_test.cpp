// The record the descriptor names is the runner's whole state: its bytes,
// copied at a telling moment and put back after the game has gone on, replay
// the same steps to the same debug lines and screens. A timer, a plan or a
// counter kept anywhere else would make the replay part from the first run.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runner_fixture.h"

using namespace runner_test;

namespace {

// Buttons held by both players at a step; the demo replaces player 1's.
using script = void (*)(int step, bool held[2][BTN_COUNT]);

// Both players run right, jumping now and then, player 2 out of phase.
void run_and_hop(int step, bool held[2][BTN_COUNT]) {
    for (int p = 0; p < 2; ++p) {
        held[p][BTN_RIGHT] = step > 10;
        held[p][BTN_A] = (step + 17 * p) % 45 < 14;
    }
}

// Onto the first course's pipe at column 26 and down it at step 200.
void down_the_pipe(int step, bool held[2][BTN_COUNT]) {
    held[0][BTN_RIGHT] = step >= 10 && step <= 165;
    held[0][BTN_A] = step >= 140 && step <= 170;
    held[0][BTN_DOWN] = step == 200;
}

// The shell's side of a session: the script, the step count and the held
// buttons of the last step, from which new presses are derived.
struct session {
    script buttons;
    int step = 0;
    bool prev[2][BTN_COUNT] = {};

    void advance() {
        omx_pad pads[2] = {};
        bool held[2][BTN_COUNT] = {};
        buttons(step++, held);
        for (int p = 0; p < 2; ++p) {
            std::memcpy(pads[p].held, held[p], sizeof held[p]);
            omx_derive_pressed(pads[p], prev[p]);
        }
        GAME_RUNNER.update(pads, 2, DT);
    }
};

const state& running() {
    return *static_cast<const state*>(GAME_RUNNER.state().data);
}

// Each step's debug line with the hash of its screen.
std::vector<std::string> record(session& s, int steps) {
    static uint32_t px[320 * 240];
    omx_canvas canvas = {320, 240, px};
    std::vector<std::string> out;
    for (int i = 0; i < steps; ++i) {
        s.advance();
        char line[320];
        GAME_RUNNER.debug(line, sizeof line);
        GAME_RUNNER.draw(&canvas);
        out.push_back(std::string(line) + " #" + hash_of(canvas));
    }
    return out;
}

int first_difference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    for (size_t i = 0; i < a.size(); ++i)
        if (i >= b.size() || a[i] != b[i]) return static_cast<int>(i);
    return a.size() == b.size() ? -1 : static_cast<int>(a.size());
}

bool shroom_rising(const state& r) {
    return r.pw.active && r.pw.rising;
}
bool clearing(const state& r) {
    return r.cleared_t > 0.0f;
}
bool dying(const state& r) {
    return r.dead;
}
bool at_the_boss(const state& r) {
    return r.boss.active && std::fabs(r.boss.x - r.pl.x) < 120.0f;
}
bool in_a_pipe(const state& r) {
    return r.pipe_dir == 1;
}
bool on_the_boss_course(const state& r) {
    return r.pl.x > 600.0f;
}

}  // namespace

TEST(RunnerState, ARestoredCopyReplaysTheSameStepsAtEveryTellingMoment) {
    const omx_state_ref ref = GAME_RUNNER.state();
    EXPECT_EQ(ref.data, &instance());
    EXPECT_EQ(ref.size, sizeof(state));

    const struct {
        const char* what;
        int level, players;
        bool demo;
        uint32_t seed;
        script buttons;
        bool (*moment)(const state&);
    } cases[] = {
        {"a shroom coming out", 1, 1, true, 9, run_and_hop, shroom_rising},
        {"the clear pause, then the next course", 1, 1, true, 9, run_and_hop, clearing},
        {"a death, then the other player's turn", 1, 2, true, 4242, run_and_hop, dying},
        {"the boss fight", 3, 1, true, 13, run_and_hop, at_the_boss},
        {"the last clear, then all courses clear", 8, 1, true, 13, run_and_hop, clearing},
        {"a pipe ride", 1, 1, false, 1, down_the_pipe, in_a_pipe},
        {"two players by hand on a boss course", 6, 2, false, 5, run_and_hop, on_the_boss_course},
    };
    constexpr int STEPS = 240;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        omx_set_seed(c.seed);
        omx_set_players(c.players);
        omx_set_demo(c.demo);
        omx_set_start_level(c.level);
        GAME_RUNNER.init();
        session s{c.buttons};
        while (!c.moment(running()) && s.step < 30000) s.advance();
        ASSERT_TRUE(c.moment(running())) << "never reached";

        std::vector<unsigned char> bytes(ref.size);
        std::memcpy(bytes.data(), ref.data, ref.size);
        const session saved = s;
        // The generator is the program's, not the game's: both runs start
        // from the same draw.
        omx_srand(c.seed + 1);
        const auto first = record(s, STEPS);
        record(s, STEPS);  // the game goes on elsewhere before the copy comes back

        std::memcpy(ref.data, bytes.data(), ref.size);
        s = saved;
        omx_srand(c.seed + 1);
        const auto second = record(s, STEPS);
        EXPECT_NE(first.front(), first.back()) << "nothing moved";
        EXPECT_EQ(first_difference(first, second), -1);
    }
}
