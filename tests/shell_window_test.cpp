// The windowed program in a real window: an X server of its own (Xvfb) with a
// known screen size, the real binary, and the sizing rule checked against it.
// Skipped where Xvfb is not installed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <string>

#include "tests/harness.h"

namespace {

const char* XVFB = "/usr/bin/Xvfb";

// An Xvfb server for the lifetime of the object.
class xserver {
public:
    xserver(int display, const std::string& screen) : display_(display) {
        const std::string name = ":" + std::to_string(display);
        pid_ = fork();
        if (pid_ == 0) {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execl(XVFB, XVFB, name.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        // Ready once its socket exists.
        const std::string sock = "/tmp/.X11-unix/X" + std::to_string(display);
        struct stat st;
        for (int i = 0; i < 200 && stat(sock.c_str(), &st) != 0; ++i) usleep(25000);
        ready_ = stat(sock.c_str(), &st) == 0;
    }
    ~xserver() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status;
            waitpid(pid_, &status, 0);
        }
    }
    bool ready() const { return ready_; }
    std::vector<std::string> env() const {
        // The display stack (X client libraries, message bus, GL drivers)
        // keeps allocations until exit; those are not this program's leaks.
        return {"DISPLAY=:" + std::to_string(display_), "SDL_VIDEODRIVER=x11",
                "SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0"};
    }

private:
    int display_;
    pid_t pid_ = -1;
    bool ready_ = false;
};

bool have_xvfb() {
    return access(XVFB, X_OK) == 0;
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
    int display = 91;
    for (auto c : cases) {
        xserver x(display++, c.screen);
        ASSERT_TRUE(x.ready()) << c.screen;
        const auto r = omx_test::run_ombrix({"--present-info"}, x.env());
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, std::string(c.report) +
                             "\noutput matches the window in points: no HiDPI scaling in play\n")
            << c.screen;
    }
}

TEST(Window, LauncherRunEndsWithPlayerOnesB) {
    if (!have_xvfb()) GTEST_SKIP() << "Xvfb is not installed";
    xserver x(95, "1280x1024x24");
    ASSERT_TRUE(x.ready());
    const auto r = omx_test::run_ombrix({"--script", "30:b", "--seed", "1"}, x.env());
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

TEST(Window, AGameRunsWindowedWithScriptAndDebugLines) {
    if (!have_xvfb()) GTEST_SKIP() << "Xvfb is not installed";
    xserver x(96, "1280x1024x24");
    ASSERT_TRUE(x.ready());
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
