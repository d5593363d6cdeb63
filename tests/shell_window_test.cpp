// The windowed program in a real window: an X server of its own (Xvfb) with a
// known screen size, the real binary, and what a player sees of it: the
// sizing rule, the fixed step and the pacing, the debug lines matching the
// headless run, and the start-up messages. Skipped where Xvfb is not
// installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "tests/harness.h"
#include "tests/xserver.h"

namespace {

using omx_test::have_xvfb;
using omx_test::xserver;

// Quits a windowed run that starts in a game: the overlay's QUIT TO MENU
// (START, UP, A) on step `at`, then B on the launcher.
std::string quit_at(int at) {
    return std::to_string(at) + ":start," + std::to_string(at + 5) + ":up," +
           std::to_string(at + 10) + ":a," + std::to_string(at + 20) + ":b";
}

// The server's environment with one entry set anew.
std::vector<std::string> with(std::vector<std::string> env, const std::string& entry) {
    const std::string name = entry.substr(0, entry.find('=') + 1);
    for (auto& e : env)
        if (e.rfind(name, 0) == 0) e = entry;
    if (std::find(env.begin(), env.end(), entry) == env.end()) env.push_back(entry);
    return env;
}

// The debug lines of frames before `end`.
std::vector<std::string> lines_before(const std::string& err, int end) {
    std::vector<std::string> out;
    for (auto& l : omx_test::debug_lines(err))
        if (std::stoi(l.substr(2, 5)) < end) out.push_back(l);
    return out;
}

}  // namespace

TEST(Window, SizedToEightyPercentOfTheScreenInWholeScales) {
    if (!have_xvfb()) GTEST_SKIP() << "Xvfb is not installed";
    const struct {
        const char* screen;
        const char* report;
    } cases[] = {
        {"1920x1080x24", "window(pts)=960x720  output(px)=960x720  scale=3x  shown=960x720"},
        {"2560x1440x24", "window(pts)=1280x960  output(px)=1280x960  scale=4x  shown=1280x960"},
        {"1366x768x24", "window(pts)=640x480  output(px)=640x480  scale=2x  shown=640x480"},
        {"640x480x24", "window(pts)=320x240  output(px)=320x240  scale=1x  shown=320x240"},
    };
    for (auto c : cases) {
        xserver x(c.screen);
        ASSERT_TRUE(x.ready()) << c.screen << ": " << x.error();
        const auto r = omx_test::run_ombrix({"--present-info"}, x.env());
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, std::string(c.report) +
                             "\noutput matches the window in points: no HiDPI scaling in play\n")
            << c.screen;
    }
}

TEST(Window, LauncherRunEndsWithPlayerOnesB) {
    if (!have_xvfb()) GTEST_SKIP() << "Xvfb is not installed";
    xserver x("1280x1024x24");
    ASSERT_TRUE(x.ready()) << x.error();
    const auto r = omx_test::run_ombrix({"--script", "30:b"}, x.env());
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

TEST(Window, AGameRunsWindowedWithScriptAndDebugLines) {
    if (!have_xvfb()) GTEST_SKIP() << "Xvfb is not installed";
    xserver x("1280x1024x24");
    ASSERT_TRUE(x.ready()) << x.error();
    // Into the first game from the launcher, out again through the overlay's
    // QUIT TO MENU (START, UP, A), then B on the launcher ends the run.
    const auto r = omx_test::run_ombrix(
        {"--script", "10:a,40:start,45:up,50:a,60:b", "--debug", "10", "--no-scanlines"}, x.env());
    EXPECT_EQ(r.code, 0) << r.err;
    const auto lines = omx_test::debug_lines(r.err);
    // The game is running from frame 10, where it was chosen, to frame 49;
    // on frame 50 the overlay has already left it when the line is due.
    ASSERT_EQ(lines.size(), 4u) << r.err;
    EXPECT_EQ(lines[0].substr(0, 9), "[f00010] ");
    EXPECT_EQ(lines[3].substr(0, 9), "[f00040] ");
}

// The same seed and script give a windowed run the debug lines of the
// headless run, whatever the display's rate and the machine's load.
TEST(Window, DebugLinesMatchTheHeadlessRun) {
    if (!have_xvfb()) GTEST_SKIP() << "Xvfb is not installed";
    xserver x("640x480x24");
    ASSERT_TRUE(x.ready()) << x.error();
    const struct {
        const char* what;
        std::vector<std::string> args;
        int end;
    } runs[] = {
        {"a runner course",
         {"--game", "runner", "--seed", "31", "--debug", "5", "--script",
          "10-165:right,140-170:a,200:down,210-300:right,230-236:a,260-275:a,280-290:left"},
         320},
        {"a drop game for two",
         {"--game", "drop", "--players", "2", "--seed", "32", "--debug", "5", "--script",
          "5-9:left,12:a,20-60:down,70:b,75-80:right@1,90:a@1,100-170:down@1,180-250:down,"
          "200:a,230:right,260-300:down@1"},
         320},
    };
    for (const auto& run : runs) {
        auto windowed = run.args;
        windowed.back() += "," + quit_at(run.end);
        const auto w = omx_test::run_ombrix(windowed, x.env());
        EXPECT_EQ(w.code, 0) << run.what << ": " << w.err;
        auto headless = run.args;
        headless.insert(headless.end(), {"--frames", std::to_string(run.end)});
        const auto h = omx_test::run_ombrix(headless);
        ASSERT_EQ(h.code, 0) << run.what;
        const auto want = omx_test::debug_lines(h.err);
        ASSERT_EQ(want.size(), static_cast<size_t>(run.end / 5)) << run.what;
        EXPECT_EQ(lines_before(w.err, run.end), want) << run.what;
    }
}

// Without vertical sync the loop sleeps between steps: about 60 steps a
// second of wall time, and far less than a busy core.
TEST(Window, PacedToSixtyStepsASecondWithoutVsync) {
    if (!have_xvfb()) GTEST_SKIP() << "Xvfb is not installed";
    xserver x("640x480x24");
    ASSERT_TRUE(x.ready()) << x.error();
    const auto env = with(x.env(), "SDL_RENDER_VSYNC=0");
    const int end = 180;
    const auto start = std::chrono::steady_clock::now();
    const auto r = omx_test::run_ombrix(
        {"--game", "drop", "--demo", "--seed", "3", "--debug", "1", "--script", quit_at(end)}, env);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.code, 0) << r.err;
    const auto lines = lines_before(r.err, end);
    ASSERT_EQ(lines.size(), static_cast<size_t>(end));
    // The run has `end` + 20 steps, plus start-up; a machine busy with other
    // suites stretches the wall time, so the bounds are loose.
    const double rate = (end + 20) / wall;
    EXPECT_GT(rate, 45.0) << wall << " s";
    EXPECT_LT(rate, 75.0) << wall << " s";
    EXPECT_LT(r.cpu_seconds / wall, 0.5) << r.cpu_seconds << " s of CPU in " << wall << " s";
    std::printf("%.1f steps/s, %.3f CPU s per wall s\n", rate, r.cpu_seconds / wall);
}

TEST(Window, NoDisplayEndsAtOnceWithOneLine) {
    const auto start = std::chrono::steady_clock::now();
    const auto r =
        omx_test::run_ombrix({"--game", "drop"}, {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"});
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("ombrix: no display found (is DISPLAY set?); use --frames N for a "
                         "headless run\n"),
              std::string::npos)
        << r.err;
    EXPECT_LT(wall, 1.0);

    // Asked for by name, a driver that shows nothing is what the user gets.
    const auto asked = omx_test::run_ombrix(
        {"--script", "3:b"}, {"DISPLAY", "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
                              "ASAN_OPTIONS=detect_leaks=0"});
    EXPECT_EQ(asked.code, 0) << asked.err;
    EXPECT_EQ(asked.err.find("no display found"), std::string::npos) << asked.err;
}

TEST(Window, NoAudioDeviceRunsSilentlyWithOneLine) {
    if (!have_xvfb()) GTEST_SKIP() << "Xvfb is not installed";
    xserver x("640x480x24");
    ASSERT_TRUE(x.ready()) << x.error();
    const auto env = with(x.env(), "SDL_AUDIODRIVER=no-such-driver");
    const auto r = omx_test::run_ombrix({"--script", "30:b"}, env);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "[ombrix] no audio device: running without sound\n");
}
