// A fourth game made from the template in tests/game_template: the program
// built with it lists it, shows it on the launcher beside the others, starts
// it from there and runs it as it runs any game (snapshots and all).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"

namespace {

using omx_test::run_program;

omx_test::run_result run_four(const std::vector<std::string>& args) {
    return run_program(OMBRIX_FOUR_BIN, args);
}

TEST(TemplateGame, IsListedAfterTheOthers) {
    const auto r = run_four({"--list-games"});
    ASSERT_EQ(r.code, 0);
    const auto lines = omx_test::lines_of(r.out);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3], "sample\tSAMPLE");
    EXPECT_EQ(run_four({"--selfcheck"}).code, 0);
}

// Its launcher keeps the first three containers as they are; only the
// tagline's count and the arrow to the fourth change.
TEST(TemplateGame, LauncherKeepsTheThreeContainers) {
    const omx_test::scratch dir;
    const std::vector<std::string> args = {"--frames", "1", "--seed", "1", "--shot"};
    auto with = args, without = args;
    with.push_back(dir / "four.ppm");
    without.push_back(dir / "three.ppm");
    ASSERT_EQ(run_four(with).code, 0);
    ASSERT_EQ(omx_test::run_ombrix(without).code, 0);
    const auto four = omx_test::read_ppm(dir / "four.ppm");
    const auto three = omx_test::read_ppm(dir / "three.ppm");
    ASSERT_EQ(four.w, 320);
    ASSERT_EQ(three.w, 320);
    int tagline = 0, arrow = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            if (four.at(x, y) == three.at(x, y)) continue;
            const bool in_tagline = y >= 30 && y < 37, in_arrow = x >= 310 && y >= 98 && y < 105;
            ASSERT_TRUE(in_tagline || in_arrow) << "pixel " << x << "," << y;
            (in_tagline ? tagline : arrow)++;
        }
    EXPECT_GT(tagline, 0);
    EXPECT_GT(arrow, 0);
}

// Chosen on the launcher (three steps right, then A), it runs, reads the pad,
// and its record rolls back and replays as every game's does.
TEST(TemplateGame, StartsFromTheLauncherAndPlaysHeadless) {
    const auto r = run_four({"--frames", "40", "--seed", "1", "--debug", "10", "--synctest", "4",
                             "--script", "2:right,5:right,8:right,11:a,20:right,24-25:a"});
    ASSERT_EQ(r.code, 0) << r.err;
    const auto lines = omx_test::debug_lines(r.err);
    // The launcher prints no debug line; the game's first is at step 20.
    const std::vector<std::string> expected = {"[f00020] x=11 y=10 presses=0",
                                               "[f00030] x=11 y=10 presses=1"};
    EXPECT_EQ(lines, expected) << r.err;
}

}  // namespace
