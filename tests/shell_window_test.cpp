// The windowed program in a real window: an X server of its own (Xvfb) with a
// known screen size, the real binary, and what a player sees of it: the
// sizing rule, the fixed step and the pacing, the debug lines matching the
// headless run, and the start-up messages. Skipped where Xvfb is not
// installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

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

// A run of the real binary whose standard error is read as it comes, each
// line with the wall time it arrived at.
struct timed_run {
    int code = -1;
    double cpu_seconds = 0;
    std::vector<std::pair<double, std::string>> lines;
};

timed_run run_timed(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    timed_run r;
    std::vector<std::string> argv_s{OMBRIX_BIN};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    auto env_s = omx_test::environment_with(env);
    std::vector<char*> envp;
    for (auto& e : env_s) envp.push_back(e.data());
    envp.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) return r;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, OMBRIX_BIN, &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    const auto start = std::chrono::steady_clock::now();
    std::string partial;
    char buf[4096];
    for (ssize_t n; spawned == 0 && (n = read(fds[0], buf, sizeof buf)) > 0;) {
        const double t =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        partial.append(buf, static_cast<size_t>(n));
        for (size_t nl; (nl = partial.find('\n')) != std::string::npos; partial.erase(0, nl + 1))
            r.lines.emplace_back(t, partial.substr(0, nl));
    }
    close(fds[0]);
    if (spawned != 0) return r;
    int status = 0;
    rusage use{};
    if (wait4(pid, &status, 0, &use) == pid && WIFEXITED(status)) r.code = WEXITSTATUS(status);
    r.cpu_seconds = static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
                    static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
    return r;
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
    const auto r = omx_test::run_ombrix({"--script", "30:b", "--seed", "1"}, x.env());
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
    const int end = 240;
    const auto r = run_timed(
        {"--game", "drop", "--demo", "--seed", "3", "--debug", "1", "--script", quit_at(end)}, env);
    EXPECT_EQ(r.code, 0);
    // From the first debug line to the last: start-up is not counted.
    std::vector<std::pair<double, int>> steps;
    for (const auto& [t, line] : r.lines)
        if (line.rfind("[f", 0) == 0) steps.emplace_back(t, std::stoi(line.substr(2, 5)));
    ASSERT_GE(steps.size(), static_cast<size_t>(end));
    const double wall = steps.back().first - steps.front().first;
    const double rate = (steps.back().second - steps.front().second) / wall;
    // A machine busy with other suites may stall a frame, so the bounds are
    // loose.
    EXPECT_GT(rate, 45.0) << wall << " s";
    EXPECT_LT(rate, 75.0) << wall << " s";
    // A loop that waited by spinning would keep a core busy (about 0.93 of
    // one measured so); paced by sleeping it stays well below, though start-up
    // is counted in the CPU time and a sanitizer build on a busy machine
    // comes near 0.55.
    EXPECT_LT(r.cpu_seconds / wall, 0.85) << r.cpu_seconds << " s of CPU in " << wall << " s";
}

TEST(Window, NoDisplayEndsAtOnceWithOneLine) {
    const auto start = std::chrono::steady_clock::now();
    // Without a runtime folder too: no library's line comes before ours.
    const auto r = omx_test::run_ombrix(
        {"--game", "drop"}, {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XDG_RUNTIME_DIR"});
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err,
              "ombrix: no display found (is DISPLAY set?); use --frames N for a headless run\n");
    EXPECT_LT(wall, 1.0);

    // Set but not there: the display is named.
    const auto gone = omx_test::run_ombrix({"--game", "drop"},
                                           {"DISPLAY=:4711", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"});
    EXPECT_EQ(gone.code, 1);
    EXPECT_NE(gone.err.find("ombrix: cannot open display :4711; use --frames N for a headless "
                            "run\n"),
              std::string::npos)
        << gone.err;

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
    const auto r = omx_test::run_ombrix({"--script", "30:b", "--seed", "1"}, env);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "[ombrix] no audio device: running without sound\n");
}

namespace {

const char* XDOTOOL = "/usr/bin/xdotool";
const char* IMPORT = "/usr/bin/import";

// A binary PPM of any size read back as 0xRRGGBB words; empty when unreadable.
struct picture {
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    bool operator==(const picture&) const = default;
};

picture read_any_ppm(const std::string& path) {
    picture p;
    const std::string data = omx_test::slurp(path);
    int w = 0, h = 0, max = 0, used = 0;
    if (std::sscanf(data.c_str(), "P6 %d %d %d%n", &w, &h, &max, &used) != 3 || max != 255)
        return p;
    const size_t start = static_cast<size_t>(used) + 1;
    if (data.size() < start + static_cast<size_t>(w) * h * 3) return p;
    p.w = w;
    p.h = h;
    const auto* b = reinterpret_cast<const unsigned char*>(data.data()) + start;
    for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i)
        p.px.push_back(static_cast<uint32_t>(b[3 * i]) << 16 |
                       static_cast<uint32_t>(b[3 * i + 1]) << 8 | b[3 * i + 2]);
    return p;
}

// The window as the canvas shot shows it at `scale`, the first row of every
// canvas row darkened by the renderer's rounding when the scanlines are on.
picture expected_window(const omx_test::ppm& shot, int scale, bool scanlines, bool round_down) {
    auto dark = [&](uint32_t c) {
        const double v = c * (255.0 - 90.0) / 255.0;
        return static_cast<uint32_t>(round_down ? std::floor(v) : std::lround(v));
    };
    picture p{320 * scale, 240 * scale, {}};
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            uint32_t px = shot.at(x / scale, y / scale) & 0xFFFFFFu;
            if (scanlines && scale > 1 && y % scale == 0)
                px = dark(px >> 16) << 16 | dark((px >> 8) & 0xFF) << 8 | dark(px & 0xFF);
            p.px.push_back(px);
        }
    return p;
}

}  // namespace

// What reaches the real window, read back from the X server, against the
// headless shot of the same frame: the canvas at each scale, with and
// without scanlines, the same whether it is written into the window's pixels
// or drawn by the renderer, in the rounding of the renderer in use. The
// options overlay holds the picture still while it is read.
TEST(Window, ThePixelsOfBothWaysOfPresentingAreTheCanvasScaled) {
    if (!have_xvfb() || access(XDOTOOL, X_OK) != 0 || access(IMPORT, X_OK) != 0)
        GTEST_SKIP() << "Xvfb, xdotool or import is not installed";
    omx_test::scratch dir;
    const std::vector<std::string> script = {"--seed", "5", "--script", "2:select"};
    // The overlay names the scanlines' setting, so each setting has its shot.
    omx_test::ppm shots[2];
    for (bool on : {false, true}) {
        const std::string path = dir / (on ? "on.ppm" : "off.ppm");
        auto args = script;
        args.insert(args.end(), {"--frames", "30", "--shot", path, "--shot-at", "29"});
        if (!on) args.push_back("--no-scanlines");
        ASSERT_EQ(omx_test::run_ombrix(args).code, 0);
        shots[on] = omx_test::read_ppm(path);
        ASSERT_EQ(shots[on].w, 320);
    }
    const struct {
        const char* screen;
        int scale;
        const char* driver;  // SDL's renderer, and so the scanlines' rounding
        bool scanlines;
    } cases[] = {
        {"640x480x24", 1, "opengl", true},      {"1366x768x24", 2, "opengl", true},
        {"1920x1080x24", 3, "software", true},  {"1920x1080x24", 3, "opengl", false},
        {"2560x1440x24", 4, "software", false}, {"2560x1440x24", 4, "opengl", true},
    };
    for (const auto& c : cases) {
        xserver x(c.screen);
        ASSERT_TRUE(x.ready()) << x.error();
        const bool down = std::string(c.driver) == "software";
        const auto want = expected_window(shots[c.scanlines], c.scale, c.scanlines, down);
        for (const char* way : {"surface", "renderer"}) {
            SCOPED_TRACE(testing::Message() << c.screen << " " << c.driver << " " << way
                                            << (c.scanlines ? "" : " --no-scanlines"));
            auto env = x.env();
            env.insert(env.end(),
                       {std::string("OMBRIX_PRESENT=") + way,
                        std::string("SDL_RENDER_DRIVER=") + c.driver, "SDL_AUDIODRIVER=dummy"});
            auto run_args = script;
            if (!c.scanlines) run_args.push_back("--no-scanlines");
            omx_test::running program(run_args, dir.dir, env);
            const auto found = omx_test::run_program(
                "/usr/bin/timeout",
                {"20", XDOTOOL, "search", "--sync", "--onlyvisible", "--name", "^ombrix$"},
                {"DISPLAY=" + x.display()});
            ASSERT_EQ(found.code, 0) << "no window: " << program.state();
            const std::string window = omx_test::lines_of(found.out).at(0);
            // Read until two reads agree: the window is shown and holds still.
            picture got, last;
            for (int i = 0; i < 50 && !(got.w > 0 && got == last && got == want); ++i) {
                last = got;
                usleep(100000);
                omx_test::run_program(
                    IMPORT, {"-window", window, "-depth", "8", "ppm:" + (dir / "window.ppm")},
                    {"DISPLAY=" + x.display()});
                got = read_any_ppm(dir / "window.ppm");
            }
            ASSERT_EQ(got.w, want.w);
            ASSERT_EQ(got.h, want.h);
            size_t wrong = 0;
            for (size_t i = 0; i < want.px.size(); ++i) wrong += got.px[i] != want.px[i];
            EXPECT_EQ(wrong, 0u);
            kill(program.pid, SIGTERM);
            EXPECT_EQ(program.wait(), 128 + SIGTERM);
        }
    }
}

// The minimum size is the real window's: a hint the window manager holds it
// to, so a resize below the canvas is refused.
TEST(Window, TheWindowManagerHoldsTheMinimumSize) {
    const char* WM = "/usr/bin/openbox";
    if (!have_xvfb() || access(XDOTOOL, X_OK) != 0 || access(WM, X_OK) != 0 ||
        access("/usr/bin/xprop", X_OK) != 0 || access("/usr/bin/xwininfo", X_OK) != 0)
        GTEST_SKIP() << "Xvfb, openbox, xdotool, xprop or xwininfo is not installed";
    xserver x("1920x1080x24");
    ASSERT_TRUE(x.ready()) << x.error();
    omx_test::scratch dir;
    const std::vector<std::string> display = {"DISPLAY=" + x.display()};
    pid_t wm = fork();
    if (wm == 0) {
        setenv("DISPLAY", x.display().c_str(), 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execl(WM, WM, static_cast<char*>(nullptr));
        _exit(127);
    }
    auto run = [&](const char* tool, std::vector<std::string> args) {
        // Bounded, with room for a sanitizer build on a busy machine.
        args.insert(args.begin(), {"60", tool});
        return omx_test::run_program("/usr/bin/timeout", args, display);
    };
    // The window manager first: a window mapped before it manages the
    // screen may never be taken over, and then never shows as visible.
    bool managed = false;
    for (int i = 0; i < 300 && !managed; ++i) {
        managed =
            run("/usr/bin/xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).out.find("window id") !=
            std::string::npos;
        if (!managed) usleep(100000);
    }
    ASSERT_TRUE(managed) << "the window manager never took the screen";
    auto env = x.env();
    env.push_back("SDL_AUDIODRIVER=dummy");
    omx_test::running program({}, dir.dir, env);
    const auto found = run(XDOTOOL, {"search", "--sync", "--onlyvisible", "--name", "^ombrix$"});
    ASSERT_EQ(found.code, 0) << "no window: " << program.state() << ": "
                             << omx_test::slurp(program.err_path);
    const std::string window = omx_test::lines_of(found.out).at(0);
    const auto hints = run("/usr/bin/xprop", {"-id", window, "WM_NORMAL_HINTS"});
    EXPECT_NE(hints.out.find("program specified minimum size: 320 by 240"), std::string::npos)
        << hints.out;
    // Without --sync: a resize the window manager refuses never comes.
    run(XDOTOOL, {"windowsize", window, "200", "150"});
    int w = 0, h = 0;
    omx_test::run_result info;
    for (int i = 0; i < 150 && w != 320; ++i) {
        usleep(100000);
        info = run("/usr/bin/xwininfo", {"-id", window});
        for (const auto& l : omx_test::lines_of(info.out)) {
            std::sscanf(l.c_str(), "  Width: %d", &w);
            std::sscanf(l.c_str(), "  Height: %d", &h);
        }
    }
    EXPECT_EQ(w, 320) << info.out;
    EXPECT_EQ(h, 240) << info.out;
    kill(program.pid, SIGTERM);
    EXPECT_EQ(program.wait(), 128 + SIGTERM);
    kill(wm, SIGTERM);
    waitpid(wm, nullptr, 0);
}
