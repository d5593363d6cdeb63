// The runner through the real binary, headless: debug lines under scripts,
// screenshots at pixels the screen rules fix, long demo soaks and
// reproducibility.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/harness.h"

using omx_test::debug_lines;
using omx_test::read_ppm;
using omx_test::run_ombrix;
using omx_test::temp_dir;

namespace {

// The number after `key` in a debug line, or -1e9 when absent.
double field(const std::string& line, const std::string& key) {
    const size_t at = line.find(" " + key + "=");
    if (at == std::string::npos) return -1e9;
    return std::atof(line.c_str() + at + key.size() + 2);
}

// The x value that starts each debug line's text.
double x_of(const std::string& line) {
    const size_t at = line.find("x=");
    return at == std::string::npos ? -1e9 : std::atof(line.c_str() + at + 2);
}

bool clean(const omx_test::run_result& r) {
    return r.err.find("runtime error") == std::string::npos &&
           r.err.find("AddressSanitizer") == std::string::npos &&
           r.err.find("LeakSanitizer") == std::string::npos;
}

}  // namespace

TEST(RunnerBinary, DebugLinesFollowTheStartCourseAndTheScript) {
    auto r = run_ombrix({"--game", "runner", "--frames", "21", "--debug", "20", "--level", "7"});
    ASSERT_EQ(r.code, 0) << r.err;
    auto lines = debug_lines(r.err);
    ASSERT_EQ(lines.size(), 2u) << r.err;
    EXPECT_EQ(lines[1].rfind("[f00020] x=48.0 y=192.0 ", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find(" brick=59 q=4 used=0 pipes=3 pipe=0/-1 lvl=7 "), std::string::npos);

    // Extreme start settings clamp to the first and the eighth course.
    for (const auto& [level, course] :
         {std::pair{"-2147483648", " lvl=1 "}, std::pair{"2147483647", " lvl=8 "}}) {
        r = run_ombrix({"--game", "runner", "--frames", "1", "--debug", "1", "--level", level});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.err.find(course), std::string::npos) << level << ": " << r.err;
    }

    // Player 1 runs right and jumps; player 2's presses do nothing alone.
    r = run_ombrix({"--game", "runner", "--frames", "61", "--debug", "30", "--script",
                    "10-60:right,30:a,10-60:left@1"});
    ASSERT_EQ(r.code, 0) << r.err;
    lines = debug_lines(r.err);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_GT(x_of(lines[1]), 60.0);
    EXPECT_LT(field(lines[2], "y"), 192.0);  // in the air after the press
    EXPECT_GT(x_of(lines[2]), x_of(lines[1]));

    // With two players the first turn is player 1's.
    r = run_ombrix({"--game", "runner", "--players", "2", "--frames", "31", "--debug", "30",
                    "--script", "10-30:right@1"});
    ASSERT_EQ(r.code, 0) << r.err;
    lines = debug_lines(r.err);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(x_of(lines[1]), 48.0);
    EXPECT_NE(lines[1].find(" p=1 "), std::string::npos);
}

TEST(RunnerBinary, ScriptedPipeRideFromColumn26ToColumn96) {
    // Run, jump onto the pipe at column 26, stop on it and press DOWN at frame
    // 200: the 33rd frame from the press places the player on the pipe at 96,
    // the 27th after that ends the ride up.
    const auto r = run_ombrix({"--game", "runner", "--frames", "262", "--debug", "1", "--script",
                               "10-165:right,140-170:a,200:down"});
    ASSERT_EQ(r.code, 0) << r.err;
    const auto lines = debug_lines(r.err);
    ASSERT_EQ(lines.size(), 262u);
    const struct {
        int frame;
        const char* pipe;
    } want[] = {{199, " pipe=0/0 "},  {200, " pipe=1/0 "},  {231, " pipe=1/0 "},
                {232, " pipe=-1/2 "}, {258, " pipe=-1/2 "}, {259, " pipe=0/2 "}};
    for (const auto& w : want)
        EXPECT_NE(lines[w.frame].find(w.pipe), std::string::npos) << lines[w.frame];
    EXPECT_EQ(lines[232].find("x=1538.0 y=160.0 "), 9u) << lines[232];
}

TEST(RunnerBinary, ScreenshotShowsGroundPipeLipAndStatusBar) {
    const std::string dir = temp_dir();
    const std::string shot = dir + "/runner.ppm";
    auto r = run_ombrix(
        {"--game", "runner", "--level", "2", "--frames", "11", "--shot", shot, "--shot-at", "10"});
    ASSERT_EQ(r.code, 0) << r.err;
    const auto p = read_ppm(shot);
    ASSERT_EQ(p.w, 320) << r.err;
    EXPECT_EQ(p.at(0, 208), 0xff5a8c3eu);  // grass on a ground tile
    EXPECT_EQ(p.at(0, 223), 0xff4a2c18u);
    // The pipe at column 14 (height 3): the lip's corner 2 pixels left of it.
    EXPECT_EQ(p.at(222, 160), 0xff123e24u);
    EXPECT_EQ(p.at(224, 162), 0xff8adca0u);
    // The status bar: dark band, the gold course number and the blue clock.
    int gold = 0, blue = 0;
    for (int y = 3; y < 10; ++y) {
        for (int x = 4; x < 16; ++x) gold += p.at(x, y) == 0xffecc448u;
        for (int x = 268; x < 316; ++x) blue += p.at(x, y) == 0xff4a9ee2u;
    }
    EXPECT_GT(gold, 5);
    EXPECT_GT(blue, 10);
    std::remove(shot.c_str());
    rmdir(dir.c_str());
}

TEST(RunnerBinary, CourseClearBannerWhenTheDemoReachesThePole) {
    auto r = run_ombrix(
        {"--game", "runner", "--demo", "--seed", "9", "--frames", "6000", "--debug", "1"});
    ASSERT_EQ(r.code, 0) << r.err;
    int frame = -1;
    for (const auto& l : debug_lines(r.err))
        if (field(l, "cleared") > 1.0) {
            frame = std::atoi(l.c_str() + 2);
            break;
        }
    ASSERT_GT(frame, 0) << "the demo never cleared the first course";

    const std::string dir = temp_dir();
    const std::string shot = dir + "/clear.ppm";
    r = run_ombrix({"--game", "runner", "--demo", "--seed", "9", "--frames",
                    std::to_string(frame + 1), "--shot", shot, "--shot-at", std::to_string(frame)});
    ASSERT_EQ(r.code, 0) << r.err;
    const auto p = read_ppm(shot);
    ASSERT_EQ(p.w, 320);
    // "COURSE CLEAR": a gold frame 97 pixels wide at x 112, rows 100 to 131.
    EXPECT_EQ(p.at(112, 100), 0xffecc448u);
    EXPECT_EQ(p.at(208, 131), 0xffecc448u);
    EXPECT_NE(p.at(209, 100), 0xffecc448u);
    EXPECT_NE(p.at(111, 131), 0xffecc448u);
    std::remove(shot.c_str());
    rmdir(dir.c_str());
}

// Long demo runs from three start courses with one and two players.
class RunnerSoak : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(RunnerSoak, DemoRuns200000FramesCleanly) {
    const auto [players, level] = GetParam();
    const auto r = run_ombrix({"--game", "runner", "--demo", "--players", std::to_string(players),
                               "--level", std::to_string(level), "--seed", "4242", "--frames",
                               "200000", "--debug", "1000"});
    ASSERT_EQ(r.code, 0) << r.err.substr(0, 2000);
    EXPECT_TRUE(clean(r)) << r.err.substr(0, 4000);
    const auto lines = debug_lines(r.err);
    ASSERT_EQ(lines.size(), 200u);
    // The autopilot gets somewhere: it leaves the start and plays courses.
    double far = 0;
    for (const auto& l : lines) far = std::max(far, x_of(l));
    EXPECT_GT(far, 1000.0);
}

INSTANTIATE_TEST_SUITE_P(Courses, RunnerSoak,
                         ::testing::Values(std::pair{1, 1}, std::pair{1, 3}, std::pair{1, 8},
                                           std::pair{2, 1}, std::pair{2, 3}, std::pair{2, 8}));

TEST(RunnerBinary, SameSeedGivesIdenticalDebugLinesAndScreenshots) {
    std::string err[2];
    std::vector<std::string> shots[2];
    for (int run = 0; run < 2; ++run) {
        const std::string dir = temp_dir();
        const auto r = run_ombrix({"--game", "runner", "--demo", "--players", "2", "--level", "3",
                                   "--seed", "77", "--frames", "20000", "--debug", "7",
                                   "--shot-dir", dir, "--shot-every", "2500"});
        ASSERT_EQ(r.code, 0) << r.err;
        err[run] = r.err;
        for (int f = 0; f < 20000; f += 2500) {
            char name[64];
            std::snprintf(name, sizeof name, "/frame-%05d.ppm", f);
            shots[run].push_back(omx_test::slurp(dir + name));
            std::remove((dir + name).c_str());
        }
        rmdir(dir.c_str());
    }
    EXPECT_FALSE(debug_lines(err[0]).empty());
    EXPECT_EQ(err[0], err[1]);
    for (size_t i = 0; i < shots[0].size(); ++i) {
        EXPECT_EQ(shots[0][i].size(), 15u + 320u * 240u * 3u) << i;
        EXPECT_TRUE(shots[0][i] == shots[1][i]) << "screenshot " << i;
    }
}
