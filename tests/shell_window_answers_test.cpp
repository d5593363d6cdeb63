// The window answers whatever the sound does: under a window manager, with no
// audio driver set (as on a player's machine), one that cannot start, one
// that opens no device or one whose device goes away, Escape ends the run,
// F12 writes a picture and says so in the window, and the close button and a
// window destroyed by another client end the run with exit 0 and the
// recording's end line. Skipped where Xvfb, openbox, xdotool or import is
// missing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/harness.h"
#include "tests/xserver.h"

namespace {

using namespace std::chrono_literals;

const char* XDOTOOL = "/usr/bin/xdotool";
const char* OPENBOX = "/usr/bin/openbox";
const char* XWININFO = "/usr/bin/xwininfo";
const char* IMPORT = "/usr/bin/import";

bool have_tools() {
    return omx_test::have_xvfb() && access(XDOTOOL, X_OK) == 0 && access(OPENBOX, X_OK) == 0 &&
           access(XWININFO, X_OK) == 0 && access("/usr/bin/xprop", X_OK) == 0 &&
           access(IMPORT, X_OK) == 0;
}

// A screen with openbox managing it, and the program in a window on it,
// started with `env` on top of the screen's (a bare "NAME" removes one).
class managed_window {
public:
    managed_window(const std::vector<std::string>& args, const std::vector<std::string>& env)
        : x_("1280x1024x24") {
        if (!x_.ready()) {
            error_ = x_.error();
            return;
        }
        wm_ = fork();
        if (wm_ == 0) {
            setenv("DISPLAY", x_.display().c_str(), 1);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execl(OPENBOX, OPENBOX, static_cast<char*>(nullptr));
            _exit(127);
        }
        // A window mapped before openbox holds the screen is never managed.
        bool managed = false;
        for (int i = 0; i < 300 && !managed; ++i) {
            managed = tool("/usr/bin/xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"})
                          .out.find("window id") != std::string::npos;
            if (!managed) usleep(100000);
        }
        if (!managed) {
            error_ = "the window manager never took the screen";
            return;
        }
        // The screen's own audio driver gives way to the one asked for.
        std::vector<std::string> all;
        for (const auto& e : x_.env()) {
            const std::string name = e.substr(0, e.find('='));
            bool replaced = false;
            for (const auto& mine : env) replaced |= mine.substr(0, mine.find('=')) == name;
            if (!replaced) all.push_back(e);
        }
        all.insert(all.end(), env.begin(), env.end());
        program_ = std::make_unique<omx_test::running>(args, dir_.dir, all);
        const auto found =
            tool(XDOTOOL, {"search", "--sync", "--onlyvisible", "--name", "^ombrix$"});
        if (found.code != 0) {
            error_ = "no window: " + program_->state() + ": " + err();
            return;
        }
        window_ = omx_test::lines_of(found.out).at(0);
        tool(XDOTOOL, {"windowactivate", "--sync", window_});
    }
    ~managed_window() {
        program_.reset();
        if (wm_ > 0) {
            kill(wm_, SIGTERM);
            waitpid(wm_, nullptr, 0);
        }
    }

    const std::string& error() const { return error_; }
    const std::string& window() const { return window_; }
    std::string path(const std::string& name) const { return dir_ / name; }
    std::string err() const { return omx_test::slurp(dir_ / "err"); }
    int wait() { return program_->wait(); }

    // A tool run against this screen, bounded in time.
    omx_test::run_result tool(const char* program, std::vector<std::string> args) {
        args.insert(args.begin(), {"30", program});
        return omx_test::run_program("/usr/bin/timeout", args, {"DISPLAY=" + x_.display()});
    }
    omx_test::run_result xdotool(const std::vector<std::string>& args) {
        return tool(XDOTOOL, args);
    }

    // Clicks the close button in openbox's title bar: at the right end of
    // the frame that holds the window.
    bool click_close() {
        const auto tree = tool(XWININFO, {"-tree", "-id", window_});
        const auto at = tree.out.find("Parent window id: ");
        if (at == std::string::npos) return false;
        const std::string frame = tree.out.substr(at + 18, tree.out.find(' ', at + 18) - at - 18);
        int x = 0, y = 0, w = 0;
        for (const auto& l : omx_test::lines_of(tool(XWININFO, {"-id", frame}).out)) {
            std::sscanf(l.c_str(), "  Absolute upper-left X: %d", &x);
            std::sscanf(l.c_str(), "  Absolute upper-left Y: %d", &y);
            std::sscanf(l.c_str(), "  Width: %d", &w);
        }
        if (w == 0) return false;
        return xdotool(
                   {"mousemove", std::to_string(x + w - 12), std::to_string(y + 10), "click", "1"})
                   .code == 0;
    }

private:
    omx_test::xserver x_;
    omx_test::scratch dir_;
    pid_t wm_ = -1;
    std::unique_ptr<omx_test::running> program_;
    std::string window_;
    std::string error_;
};

// Audio set-ups a player's machine may have: none named (each of SDL's
// drivers tried in turn, and on this machine none opens), a driver whose
// start fails, one that starts but opens no device (the disk driver pointed
// at a folder), and a device that goes away while it plays (the disk driver
// writing to a full disk, which SDL takes for a device unplugged).
const struct {
    const char* what;
    std::vector<std::string> env;
} AUDIO[] = {
    {"no audio driver set", {"SDL_AUDIODRIVER"}},
    {"a driver that cannot start", {"SDL_AUDIODRIVER=no-such-driver"}},
    {"a driver that opens no device", {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=/"}},
    {"a device that goes away while playing",
     {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=/dev/full"}},
};

// How often `what` occurs in `text`.
size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

TEST(WindowAnswers, EscapeEndsTheRunWhateverTheSound) {
    if (!have_tools()) GTEST_SKIP() << "Xvfb, openbox, xdotool, x11-utils or import is missing";
    for (const auto& a : AUDIO) {
        SCOPED_TRACE(a.what);
        managed_window w({}, a.env);
        ASSERT_EQ(w.error(), "");
        ASSERT_EQ(w.xdotool({"key", "Escape"}).code, 0);
        EXPECT_EQ(w.wait(), 0) << w.err();
    }
}

TEST(WindowAnswers, TheCloseButtonAndADestroyedWindowEndTheRunAndItsRecording) {
    if (!have_tools()) GTEST_SKIP() << "Xvfb, openbox, xdotool, x11-utils or import is missing";
    for (const bool button : {true, false}) {
        SCOPED_TRACE(button ? "the close button" : "destroyed by another client");
        omx_test::scratch dir;
        managed_window w({"--record", dir / "run.omxr"}, {"SDL_AUDIODRIVER"});
        ASSERT_EQ(w.error(), "");
        std::this_thread::sleep_for(300ms);  // a few frames into the recording
        if (button)
            ASSERT_TRUE(w.click_close());
        else
            ASSERT_EQ(w.xdotool({"windowclose", w.window()}).code, 0);
        EXPECT_EQ(w.wait(), 0) << w.err();
        EXPECT_EQ(w.err().find("X Error"), std::string::npos) << w.err();
        const auto lines = omx_test::lines_of(omx_test::slurp(dir / "run.omxr"));
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().rfind("end ", 0), 0u) << lines.back();
    }
}

// The note is the window's alone: the picture is the canvas, the window
// shows "SAVED" and the name in green in its corner.
TEST(WindowAnswers, F12WritesAPictureAndShowsSaved) {
    if (!have_tools()) GTEST_SKIP() << "Xvfb, openbox, xdotool, x11-utils or import is missing";
    omx_test::scratch pictures;
    managed_window w({"--seed", "1"}, {"SDL_AUDIODRIVER", "XDG_PICTURES_DIR=" + pictures.dir});
    ASSERT_EQ(w.error(), "");
    // Read back while the note shows (it lasts 2.5 s): green in the first
    // nine canvas rows, the ones the launcher keeps free, at the window's
    // scale of 3. A loaded machine may take longer than the note to write
    // and read back the picture, so F12 is pressed again, a few times at
    // most, until a read-back catches the note.
    int green = 0;
    for (int attempt = 0; attempt < 5 && green <= 100; ++attempt) {
        const size_t before = count_of(w.err(), ".png\n");
        ASSERT_EQ(w.xdotool({"key", "F12"}).code, 0);
        std::string err = w.err();
        for (int i = 0; i < 3000 && count_of(err, ".png\n") == before; ++i) {
            usleep(10000);
            err = w.err();
        }
        const auto at = err.rfind("[ombrix] wrote " + pictures.dir + "/ombrix/ombrix-");
        ASSERT_NE(at, std::string::npos) << err;
        const std::string path = err.substr(at + 15, err.find('\n', at) - at - 15);
        EXPECT_GT(omx_test::slurp(path).size(), 0u) << path;
        ASSERT_EQ(
            w.tool(IMPORT, {"-window", w.window(), "-depth", "8", "rgb:" + w.path("w.rgb")}).code,
            0);
        const std::string rgb = omx_test::slurp(w.path("w.rgb"));
        ASSERT_EQ(rgb.size(), 960u * 720u * 3u);
        green = 0;
        for (size_t y = 0; y < 27; ++y)
            for (size_t x = 0; x < 960; ++x) {
                const auto* p =
                    reinterpret_cast<const unsigned char*>(rgb.data()) + (y * 960 + x) * 3;
                green += p[0] == 0x5c && p[1] == 0xc9 && p[2] == 0x6e;
            }
    }
    EXPECT_GT(green, 100);
    ASSERT_EQ(w.xdotool({"key", "Escape"}).code, 0);
    EXPECT_EQ(w.wait(), 0) << w.err();
}
