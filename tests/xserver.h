// An X server of a test's own: Xvfb started with -displayfd, so that it picks
// a free display itself and says so once it is ready. Suites and tests that
// run at the same time never share or race for a display number, and a
// server that fails to start reports why. Used by every window test.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/harness.h"

namespace omx_test {

inline const char* XVFB = "/usr/bin/Xvfb";

inline bool have_xvfb() {
    return access(XVFB, X_OK) == 0;
}

// An Xvfb server with one screen of `screen` ("WxHxD") for the lifetime of
// the object.
class xserver {
public:
    explicit xserver(const std::string& screen) {
        // The socket folder must exist before any server starts: two servers
        // creating it at once leave the loser without a socket.
        mkdir("/tmp/.X11-unix", 01777);
        chmod("/tmp/.X11-unix", 01777);
        log_ = temp_dir() + "/xvfb.log";
        int fds[2];
        if (pipe(fds) != 0) {
            error_ = "pipe failed";
            return;
        }
        const std::string fd = std::to_string(fds[1]);
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            const int null = open("/dev/null", O_WRONLY);
            const int log = open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(null, 0);
            dup2(null, 1);
            dup2(log >= 0 ? log : null, 2);
            execl(XVFB, XVFB, "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
                  "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        if (pid_ < 0) {
            close(fds[0]);
            error_ = "fork failed";
            return;
        }
        wait_ready(fds[0]);
        close(fds[0]);
    }
    ~xserver() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status;
            waitpid(pid_, &status, 0);
        }
        const std::string dir = log_.substr(0, log_.rfind('/'));
        std::remove(log_.c_str());
        rmdir(dir.c_str());
    }
    xserver(const xserver&) = delete;
    xserver& operator=(const xserver&) = delete;

    bool ready() const { return display_ >= 0; }
    // Why the server is not ready, with what it printed.
    const std::string& error() const { return error_; }
    std::string display() const { return ":" + std::to_string(display_); }
    std::vector<std::string> env() const {
        // The display stack (X client libraries, message bus, GL drivers)
        // keeps allocations until exit; those are not this program's leaks.
        return {"DISPLAY=" + display(), "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                "ASAN_OPTIONS=detect_leaks=0"};
    }

private:
    // Reads the display number the server writes once it accepts clients;
    // gives up when it exits first or after a generous limit (a loaded
    // machine starts servers slowly).
    void wait_ready(int fd) {
        std::string got;
        for (int waited_ms = 0; waited_ms < 30000; waited_ms += 100) {
            pollfd p = {fd, POLLIN, 0};
            if (poll(&p, 1, 100) > 0) {
                char buf[32];
                const ssize_t n = read(fd, buf, sizeof buf);
                if (n > 0) got.append(buf, static_cast<size_t>(n));
                if (got.find('\n') != std::string::npos) {
                    display_ = std::atoi(got.c_str());
                    return;
                }
                if (n == 0) break;  // closed without a number
            }
            int status;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
        }
        error_ = "Xvfb did not become ready: " + slurp(log_);
    }

    pid_t pid_ = -1;
    int display_ = -1;
    std::string log_;
    std::string error_;
};

// A test's driver script beside windows, after the waits it uses: `line F
// RE [S]` for a line matching RE in file F within S seconds (a minute by
// default), `ends PID` for the process's exit code within a minute (4 when
// it overstays), `window PID` for its visible window's id.
inline std::string with_window_waits(const char* script) {
    return std::string(R"sh(
line() {
    i=0
    while [ $i -lt $((${3:-60} * 20)) ]; do
        grep -q "$2" "$1" && return 0
        sleep 0.05; i=$((i + 1))
    done
    return 1
}
ends() {
    i=0
    while kill -0 "$1" 2>/dev/null; do
        [ $i -lt 1200 ] || return 4
        sleep 0.05; i=$((i + 1))
    done
    wait "$1"
}
window() {
    timeout 60 xdotool search --sync --all --pid "$1" --onlyvisible --name '^ombrix$' | head -n 1
}
)sh") + script;
}

}  // namespace omx_test
