// F12 and F9 in a real window: an Xvfb server of the test's own, the real
// binary on the launcher, keys sent with xdotool. The pictures land in the
// pictures folder, two in one second keep both, the clip is a valid looping
// GIF of the canvas, and the program goes on until Escape. Skipped where
// Xvfb or xdotool is missing.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/capture_fixture.h"
#include "tests/harness.h"
#include "tests/xserver.h"

namespace {

using namespace std::chrono_literals;

const char* XDOTOOL = "/usr/bin/xdotool";

std::vector<std::string> files_in(const std::string& dir) {
    std::vector<std::string> out;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') out.push_back(dir + "/" + e->d_name);
        closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The windowed program, started in the background with its standard error
// in a file, for the lifetime of the object.
class windowed {
public:
    windowed(const std::vector<std::string>& env, const std::string& err) {
        pid_ = fork();
        if (pid_ == 0) {
            for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
            const int null = open("/dev/null", O_RDWR);
            const int log = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(null, 0);
            dup2(null, 1);
            dup2(log, 2);
            execl(OMBRIX_BIN, OMBRIX_BIN, static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~windowed() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    // The exit code once the program ends within `limit`, else -1.
    int wait_exit(std::chrono::milliseconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(20ms);
        }
        return -1;
    }

private:
    pid_t pid_ = -1;
};

// Waits until `path` holds `text`, at most `limit`.
bool wait_for(const std::string& path, const std::string& text, std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (omx_test::slurp(path).find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

TEST(CaptureWindow, F12WritesPicturesAndF9AClipWhileTheGameGoesOn) {
    if (!omx_test::have_xvfb() || access(XDOTOOL, X_OK) != 0)
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    omx_test::xserver x("1280x1024x24");
    ASSERT_TRUE(x.ready()) << x.error();
    const std::string dir = omx_test::temp_dir(), err = dir + "/err";
    auto env = x.env();
    env.push_back("XDG_PICTURES_DIR=" + dir);
    windowed program(env, err);

    const std::vector<std::string> display = {"DISPLAY=" + x.display()};
    auto xdotool = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"20", XDOTOOL});
        return omx_test::run_program("/usr/bin/timeout", args, display);
    };
    const auto found = xdotool({"search", "--sync", "--onlyvisible", "--name", "^ombrix$"});
    ASSERT_EQ(found.code, 0) << "no window";
    const std::string window = omx_test::lines_of(found.out).at(0);
    ASSERT_EQ(xdotool({"windowfocus", "--sync", window}).code, 0);

    const std::string folder = dir + "/ombrix";
    ASSERT_EQ(xdotool({"key", "F12", "F12"}).code, 0);
    ASSERT_TRUE(wait_for(err, "png\n[ombrix] wrote", 10s)) << omx_test::slurp(err);
    ASSERT_EQ(xdotool({"key", "F9"}).code, 0);
    ASSERT_TRUE(wait_for(err, "[ombrix] recording", 10s)) << omx_test::slurp(err);
    std::this_thread::sleep_for(1s);  // a second of the launcher's animation
    ASSERT_EQ(xdotool({"key", "F9"}).code, 0);
    ASSERT_TRUE(wait_for(err, "gif\n", 10s)) << omx_test::slurp(err);
    ASSERT_EQ(xdotool({"key", "Escape"}).code, 0);
    EXPECT_EQ(program.wait_exit(10s), 0);

    const std::string log = omx_test::slurp(err);
    EXPECT_EQ(log.find("FAILED"), std::string::npos) << log;
    const auto files = files_in(folder);
    ASSERT_EQ(files.size(), 3u) << log;
    int pictures = 0;
    for (const auto& f : files) {
        EXPECT_NE(log.find("[ombrix] wrote " + f + "\n"), std::string::npos) << f;
        EXPECT_EQ(f.rfind(folder + "/ombrix-", 0), 0u) << f;
        if (f.substr(f.size() - 4) == ".png") {
            const auto p = omx_test::read_png(f);
            EXPECT_EQ(p.w, 320);
            EXPECT_EQ(p.h, 240);
            ++pictures;
        } else {
            const auto clip = omx_test::read_gif(f);
            ASSERT_TRUE(clip.ok) << f;
            EXPECT_TRUE(clip.loops);
            EXPECT_GE(clip.frames.size(), 10u);  // about 30 a second
            EXPECT_EQ(clip.frames[0].w, 320);
            // The clip lasts as long as it was recorded, about a second.
            EXPECT_GE(clip.total(), 90);
            EXPECT_LE(clip.total(), 1000);
            EXPECT_NE(clip.frames.front().px, clip.frames.back().px);  // the launcher moves
        }
    }
    EXPECT_EQ(pictures, 2);
    std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
