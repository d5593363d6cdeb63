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

// A new game with a case's settings, driven by its buttons.
template <typename Case>
session new_game(const Case& c) {
    omx_set_seed(c.seed);
    omx_set_players(c.players);
    omx_set_demo(c.demo);
    omx_set_start_level(c.level);
    GAME_RUNNER.init();
    return session{c.buttons};
}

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
        session s = new_game(c);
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

namespace {

// Both players' buttons drawn at random, the way a careless player presses them.
void random_buttons(int step, bool held[2][BTN_COUNT]) {
    uint32_t r = static_cast<uint32_t>(step) * 2654435761u;
    for (int p = 0; p < 2; ++p) {
        r = r * 1664525u + 1013904223u;
        for (int b = 0; b < BTN_COUNT; ++b) held[p][b] = (r >> (8 + b) & 3) == 0;
    }
}

// The phases a long run passes through, so the table below is seen to reach each.
enum { SHROOM, CLEAR, DEATH, GAME_OVER, PIPE_DOWN, PIPE_UP, BOSS_HIT, WON, TURN_2, PHASES };
constexpr const char* PHASE_NAMES[PHASES] = {"shroom",    "clear",     "death",
                                             "game over", "pipe down", "pipe up",
                                             "boss hit",  "all clear", "turn 2"};

void note_phases(const state& before, const state& r, bool seen[PHASES]) {
    seen[SHROOM] |= r.pw.active && r.pw.rising;
    seen[CLEAR] |= r.cleared_t > 0.0f;
    seen[DEATH] |= r.dead;
    seen[GAME_OVER] |= before.dead && before.lives[before.turn] < 1 && !r.dead;
    seen[PIPE_DOWN] |= r.pipe_dir == 1;
    seen[PIPE_UP] |= r.pipe_dir == -1;
    seen[BOSS_HIT] |= r.boss.active && r.boss.flash_t > 0.0f;
    seen[WON] |= r.won;
    seen[TURN_2] |= r.turn == 1;
}

}  // namespace

TEST(RunnerState, EveryRecordALongRunReachesPassesTheCheck) {
    const struct {
        const char* what;
        int level, players;
        bool demo;
        uint32_t seed;
        script buttons;
        int steps;
    } runs[] = {
        {"the demo through the courses", 1, 1, true, 9, run_and_hop, 30000},
        {"the demo, two players", 1, 2, true, 4242, run_and_hop, 30000},
        {"the demo at the last boss and the ending", 8, 1, true, 13, run_and_hop, 6000},
        {"the demo from the pipe boss", 6, 2, true, 5, run_and_hop, 20000},
        {"random presses", 1, 1, false, 1, random_buttons, 20000},
        {"random presses, two players", 3, 2, false, 7, random_buttons, 20000},
        {"two players running by hand", 1, 2, false, 3, run_and_hop, 20000},
        {"down the first pipe", 1, 1, false, 1, down_the_pipe, 600},
    };
    bool seen[PHASES] = {};
    for (const auto& c : runs) {
        SCOPED_TRACE(c.what);
        session s = new_game(c);
        const omx_state_ref ref = GAME_RUNNER.state();
        state before = running();
        for (int i = 0; i < c.steps; ++i) {
            s.advance();
            ASSERT_TRUE(GAME_RUNNER.valid_state(ref.data, ref.size)) << "step " << s.step;
            note_phases(before, running(), seen);
            before = running();
        }
    }
    for (int p = 0; p < PHASES; ++p) EXPECT_TRUE(seen[p]) << PHASE_NAMES[p] << " never reached";
}

namespace {

// A byte other than 0 or 1 in a bool's place, put there without reading it.
void spoil(bool& b) {
    const uint8_t two = 2;
    std::memcpy(&b, &two, 1);
}

}  // namespace

TEST(RunnerState, TheCheckRefusesARecordWithAnyPartOutOfRange) {
    omx_set_seed(9);
    omx_set_players(2);
    omx_set_demo(true);
    omx_set_start_level(3);
    GAME_RUNNER.init();
    session s{run_and_hop};
    while (!running().boss.active || running().nbump == 0) {
        if (s.step > 30000) break;
        s.advance();
    }
    const state base = running();
    ASSERT_TRUE(base.boss.active && base.nbump > 0);
    ASSERT_TRUE(GAME_RUNNER.valid_state(&base, sizeof base));

    const struct {
        const char* what;
        void (*edit)(state&);
    } cases[] = {
        {"a tile of no kind", [](state& r) { r.tile[5 * COLS + 7] = TILE_QSHROOM + 1; }},
        {"more pipes than the table", [](state& r) { r.npipe = MAX_PIPE + 1; }},
        {"a pipe past the last column", [](state& r) { r.pipe[0].col = COLS - 1; }},
        {"an enemy count below zero", [](state& r) { r.nen = -1; }},
        {"a NaN enemy", [](state& r) { r.en[0].x = std::nanf(""); }},
        {"an enemy too fast", [](state& r) { r.en[2].vx = 1e30f; }},
        {"a boss with more hits left than it starts with",
         [](state& r) { r.boss.hp = BOSS_HP + 1; }},
        {"a boss falling up for ever", [](state& r) { r.boss.vy = -1e30f; }},
        {"a third player's turn", [](state& r) { r.turn = 2; }},
        {"a course past the last, still playing", [](state& r) { r.level = LEVELS; }},
        {"the ending with a course-clear banner past the last",
         [](state& r) {
             r.level = LEVELS;
             r.won = true;
             r.cleared_t = 1.0f;
         }},
        {"a score a step could overflow", [](state& r) { r.score[1] = INT32_MAX - 10; }},
        {"lives a death could overflow", [](state& r) { r.lives[0] = INT32_MIN; }},
        {"a player height of no size", [](state& r) { r.pl_h = 20.0f; }},
        {"a player falling faster than it can", [](state& r) { r.pl.vy = 1e9f; }},
        {"an infinite camera", [](state& r) { r.cam = HUGE_VALF; }},
        {"a clock past a course's", [](state& r) { r.time_left = COURSE_TIME + 1.0f; }},
        {"a stride that no longer fits an int", [](state& r) { r.pl.anim = 3e9f; }},
        {"a pipe ride from no pipe",
         [](state& r) {
             r.pipe_t = PIPE_DOWN_T;
             r.pipe_from = MAX_PIPE;
         }},
        {"a pipe ride both ways", [](state& r) { r.pipe_dir = 2; }},
        {"too many bumps", [](state& r) { r.nbump = MAX_BUMP + 1; }},
        {"a bump with a NaN timer", [](state& r) { r.bump[0].t = std::nanf(""); }},
        {"a fragment that never lands", [](state& r) { r.part[3].life = 1e6f; }},
        {"a shroom rising for ever", [](state& r) { r.pw.rise_t = -1e30f; }},
        {"a bool byte of 2 in the player", [](state& r) { spoil(r.pl.big); }},
        {"a bool byte of 2 in an enemy", [](state& r) { spoil(r.en[0].on_ground); }},
        {"a bool byte of 2 in the game", [](state& r) { spoil(r.won); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        state bad = base;
        c.edit(bad);
        EXPECT_FALSE(GAME_RUNNER.valid_state(&bad, sizeof bad));
    }
    // What lies past the counts and in spent slots is written whole before
    // it is read, so whatever a refused record left there is no reason to refuse.
    ASSERT_LT(base.nen, MAX_EN);
    ASSERT_LT(base.npipe, MAX_PIPE);
    ASSERT_LT(base.nbump, MAX_BUMP);
    state unread = base;
    spoil(unread.en[MAX_EN - 1].alive);
    unread.pipe[MAX_PIPE - 1].col = INT32_MIN;
    unread.bump[MAX_BUMP - 1].t = std::nanf("");
    unread.part[0] = {std::nanf(""), HUGE_VALF, 0.0f, 0.0f, 0.0f, 0};
    if (!(unread.pipe_t > 0.0f)) unread.pipe_from = -7;
    EXPECT_TRUE(GAME_RUNNER.valid_state(&unread, sizeof unread));

    EXPECT_FALSE(GAME_RUNNER.valid_state(&base, sizeof base - 1));
    EXPECT_FALSE(GAME_RUNNER.valid_state(&base, sizeof base + 1));
    EXPECT_FALSE(GAME_RUNNER.valid_state(nullptr, sizeof base));
}
