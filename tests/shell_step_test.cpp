// The step: the windowed loop's rule for how many 1/60 s steps a frame's
// elapsed time gives (the cap after a stall, the remainder carried to the
// next frame), and what ends a run at the step itself.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "shell/step.h"

namespace {

// A counter of 1,000,000 ticks a second, as a microsecond clock: one step is
// 16,666.67 ticks.
constexpr uint64_t FREQ = 1000000;

}  // namespace

TEST(Steps, ElapsedTimeGivesWholeStepsAndCarriesTheRest) {
    const struct {
        const char* what;
        uint64_t carry;    // before, in ticks times 60
        uint64_t elapsed;  // ticks
        int steps;
        uint64_t carry_after;
    } cases[] = {
        {"a 60 Hz frame", 0, 16667, 1, 0},
        {"jitter under a quarter millisecond snaps to one step", 0, 16900, 1, 0},
        {"jitter under a quarter millisecond, early", 0, 16450, 1, 0},
        {"past the snap window the surplus is carried", 0, 17000, 1, 20000},
        {"a 120 Hz frame: no step yet", 0, 8333, 0, 499980},
        {"its second frame completes the step", 499980, 8334, 1, 20},
        {"a 144 Hz frame", 0, 6944, 0, 416640},
        {"a 30 Hz frame runs two", 0, 33334, 2, 40},
        {"a carried remainder tips a frame over", 990000, 200, 1, 2000},
        {"a stall runs at most the cap, the rest dropped", 0, 500000, MAX_STEPS_PER_FRAME, 0},
        {"an hour's suspend likewise", 123, 3600 * FREQ, MAX_STEPS_PER_FRAME, 123},
        {"a fresh clock has one step due", FREQ, 0, 1, 0},
        {"no time at all", 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        omx_step_clock clock = {c.carry};
        EXPECT_EQ(omx_steps_due(&clock, c.elapsed, FREQ), c.steps) << c.what;
        EXPECT_EQ(clock.carry, c.carry_after) << c.what;
    }
}

TEST(Steps, ASteadyDisplayGivesSixtyStepsASecond) {
    const struct {
        uint64_t hz;
        int steps_in_a_second;
    } displays[] = {{60, 60}, {59, 60}, {75, 60}, {120, 60}, {144, 60}, {30, 60}, {20, 60}};
    for (const auto& d : displays) {
        omx_step_clock clock = {0};
        int steps = 0;
        uint64_t shown = 0;
        for (uint64_t f = 1; f <= d.hz; ++f) {
            const uint64_t t = f * FREQ / d.hz;
            steps += omx_steps_due(&clock, t - shown, FREQ);
            shown = t;
        }
        EXPECT_NEAR(steps, d.steps_in_a_second, 1) << d.hz << " Hz";
    }
}

TEST(Steps, TheWaitEndsWhenTheNextStepIsDue) {
    omx_step_clock clock = {0};
    EXPECT_EQ(omx_ticks_to_next_step(&clock, 0, FREQ), 16667u);
    EXPECT_EQ(omx_ticks_to_next_step(&clock, 10000, FREQ), 6667u);
    EXPECT_EQ(omx_ticks_to_next_step(&clock, 16667, FREQ), 0u);
    clock.carry = FREQ / 2;  // half a step carried
    EXPECT_EQ(omx_ticks_to_next_step(&clock, 0, FREQ), 8334u);
    EXPECT_EQ(omx_ticks_to_next_step(&clock, 2 * FREQ, FREQ), 0u);
}

namespace {

int g_updates = 0;
void count_update(const omx_pad*, int, float) {
    ++g_updates;
}
const omx_game COUNTED = {.id = "counted", .title = "COUNTED", .update = count_update};
const omx_game* const GAMES[] = {&COUNTED};

// The one step every loop runs, over a game that counts its updates.
class Step : public testing::Test {
protected:
    omx_app app;
    void SetUp() override { start(false); }
    void start(bool headless) {
        std::memset(&app, 0, sizeof app);
        app.games = GAMES;
        app.game_count = 1;
        app.active = 0;
        app.frames = -1;
        app.headless = headless;
        g_updates = 0;
    }
};

}  // namespace

TEST_F(Step, TheLastOfTheFramesEndsTheRunAndNothingStepsAfterIt) {
    start(true);
    app.frames = 3;
    EXPECT_TRUE(omx_step(&app));
    EXPECT_TRUE(omx_step(&app));
    EXPECT_FALSE(omx_step(&app));
    EXPECT_TRUE(app.quit);
    EXPECT_EQ(app.frame, 2);  // the last step's number, not one past it
    EXPECT_EQ(g_updates, 3);
    EXPECT_FALSE(omx_step(&app));
    EXPECT_EQ(g_updates, 3);
}

TEST_F(Step, TheCountersLastValueEndsTheRunInEveryMode) {
    // Past it two steps would share a number, in the script, the debug lines
    // and a recording alike.
    for (bool headless : {true, false}) {
        start(headless);
        app.frame = INT_MAX - 1;
        EXPECT_TRUE(omx_step(&app)) << headless;
        EXPECT_EQ(app.frame, INT_MAX);
        EXPECT_FALSE(omx_step(&app)) << headless;
        EXPECT_EQ(app.frame, INT_MAX);
        EXPECT_EQ(g_updates, 2);
    }
}
