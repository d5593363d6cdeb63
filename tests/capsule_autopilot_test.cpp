// The demo autopilot: which placement it picks, and how it steers there one
// step a frame.
#include <gtest/gtest.h>

#include "tests/capsule_fixture.h"

using namespace capsule;
using namespace capsule_test;

namespace {

// clang-format off
const char* EMPTY[H] = {
    "........", "........", "........", "........", "........", "........", "........", "........",
    "........", "........", "........", "........", "........", "........", "........", "........"};
// clang-format on

}  // namespace

TEST(CapsuleAutopilot, OnAnEmptyBottleMovesLeftThriceTurnsOnceThenHurriesDown) {
    player p = bottle(EMPTY);
    const placement to = choose_target(p);
    EXPECT_EQ(to.rot, 1);
    EXPECT_EQ(to.col, 0);

    const struct { int x, rot; } steps[] = {{2, 0}, {1, 0}, {0, 0}, {0, 1}};
    float t = 0;
    for (auto& s : steps) {
        update_one(p, press({BTN_RIGHT, BTN_A}), true, DT);  // the pad is ignored
        t += DT;
        EXPECT_EQ(p.x, s.x);
        EXPECT_EQ(p.rot, s.rot);
        EXPECT_EQ(p.fall_t, t);
    }
    update_one(p, {}, true, DT);
    t += DT;
    EXPECT_EQ(p.fall_t, t + 10.0f * DT);  // eleven times the level's pace
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.rot, 1);
}

TEST(CapsuleAutopilot, TurnsOnlyForwardSoRotationOneFromTwoTakesThreeTurns) {
    player p = bottle(EMPTY);
    p.x = 0;
    p.rot = 2;
    for (int want : {3, 0, 1, 1}) {
        update_one(p, {}, true, DT);
        EXPECT_EQ(p.rot, want);
    }
}

struct pick_case {
    const char* what;
    const char* rows[H];
    int col0, col1, y;
    int rot, col;
};

TEST(CapsuleAutopilot, PicksTheBestContactThenTheDeepestThenTheEarliest) {
    // clang-format off
    const pick_case cases[] = {
        // Rotation 1 at column 6 and rotation 3 at column 3 both put the red
        // half on the virus's side at the bottom; the earlier one wins.
        {"a red half beside a red virus", {
            "........", "........", "........", "........", "........", "........",
            "........", "........", "........", "........", "........", "........",
            "........", "........", "........", ".....R.."}, 0, 2, 0, 1, 6},
        // A virus is worth more than a half.
        {"a virus beats a half", {
            "........", "........", "........", "........", "........", "........",
            "........", "........", "........", "........", "........", "........",
            "........", "........", "........", "R......r"}, 0, 0, 0, 1, 1},
        // Landing right under the blue virus would score 30 if the cell above
        // counted; it does not, so the blue half at the bottom decides, and a
        // lying capsule there sits a row deeper than an upright one.
        {"the cell above a half is never looked at", {
            "........", "........", "........", "........", "........", "........",
            "........", "..B.....", "........", "........", "..r.....", "........",
            "........", "........", "........", "......b."}, 2, 2, 8, 1, 4},
        // Each half counts only its own colour: yellow over the yellow virus
        // and blue over the blue one, not the other way round.
        {"each half looks for its own colour", {
            "........", "........", "........", "........", "........", "........",
            "........", "........", "........", "........", "........", "........",
            "........", "........", "........", "...YB..."}, 1, 2, 0, 1, 3},
        {"no contact anywhere: the first lying place is the deepest", {
            "........", "........", "........", "........", "........", "........",
            "........", "........", "........", "........", "........", "........",
            "........", "........", "........", "Y......."}, 0, 2, 0, 1, 1},
    };
    // clang-format on
    for (auto& k : cases) {
        player p = bottle(k.rows);
        p.col[0] = k.col0;
        p.col[1] = k.col1;
        p.y = k.y;
        const placement to = choose_target(p);
        EXPECT_EQ(to.rot, k.rot) << k.what;
        EXPECT_EQ(to.col, k.col) << k.what;
    }
}

TEST(CapsuleAutopilot, ABlockedPathKeepsTryingAndDropsWhereItIs) {
    // clang-format off
    const char* wall[H] = {
        "..B.....", "..B.....", "..Y.....", "..B.....", "..B.....", "..Y.....", "..B.....", "..B.....",
        "..Y.....", "..B.....", "..B.....", "..Y.....", "..B.....", "..B.....", "..Y.....", "..B....."};
    // clang-format on
    player p = bottle(wall);
    p.col[0] = 0;
    p.col[1] = 0;
    const placement to = choose_target(p);
    EXPECT_EQ(to.rot, 1);
    EXPECT_EQ(to.col, 0);

    update_one(p, {}, true, DT);
    EXPECT_EQ(p.x, 3);
    EXPECT_EQ(p.rot, 0);  // no turn while the column is still wrong
    EXPECT_EQ(p.fall_t, DT + 10.0f * DT);

    int frames = 0;
    while (p.y < 14 && frames < 1000) update_one(p, {}, true, DT), ++frames;
    EXPECT_EQ(p.x, 3);
    // 11/60 s a frame: five frames to the first row, then four a row (each
    // fall keeps that frame's hurry).
    EXPECT_EQ(1 + frames, 5 + 13 * 4);
    for (int i = 0; i < 5 && p.y != 0; ++i) update_one(p, {}, true, DT);
    EXPECT_EQ(p.cells[14][3], 1);
    EXPECT_EQ(p.cells[15][3], 1);
}

// The autopilot's pad, read on its own: one button toward the target and down
// held only while it waits on a blocked step or has arrived.
TEST(CapsuleAutopilot, ItsPadPressesOneStepAndHoldsDownOnlyWhenBlockedOrThere) {
    // clang-format off
    const char* post[H] = {
        "........", "........", "..Y.....", "........", "........", "........", "........", "........",
        "........", "........", "........", "........", "........", "........", "........", "........"};
    // clang-format on
    const struct {
        const char* what;
        int rot, x, y;
        int button;  // -1: none
        bool down;
    } cases[] = {
        {"far from column 0: one step left", 0, 3, 0, BTN_LEFT, false},
        {"a post in the way: the step is pressed and down held", 0, 3, 2, BTN_LEFT, true},
        {"in its column: a forward turn", 0, 0, 0, BTN_A, false},
        {"in place: down", 1, 0, 0, -1, true},
    };
    for (auto& k : cases) {
        player p = bottle(post);
        p.rot = k.rot, p.x = k.x, p.y = k.y;
        const omx_pad pad = autopilot(p);
        for (int b = 0; b < BTN_COUNT; ++b) {
            EXPECT_EQ(pad.pressed[b], b == k.button) << k.what << " button " << b;
            EXPECT_EQ(pad.held[b], b == k.button || (b == BTN_DOWN && k.down))
                << k.what << " " << b;
        }
    }
}
