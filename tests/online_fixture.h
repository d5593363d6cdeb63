// Two copies of the program as an online session's peers, for the end-to-end
// tests: spawning them with bounded waits, and the checks every two-process
// session must pass.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/harness.h"

namespace omx_test {

using clock_type = std::chrono::steady_clock;

struct process {
    pid_t pid = -1;
    std::string out, err;  // the files its streams go to
};

inline process spawn(const char* program, const std::string& dir, const std::string& name,
                     const std::vector<std::string>& args,
                     const std::vector<std::string>& env = {}) {
    process p;
    p.out = dir + "/" + name + ".out";
    p.err = dir + "/" + name + ".err";
    p.pid = spawn_program(program, args, env, p.out, p.err);
    return p;
}

// The exit code, or -1 when it had to be killed after `seconds`.
inline int finish(process& p, int seconds) {
    if (p.pid <= 0) return -1;
    const auto end = clock_type::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (waitpid(p.pid, &status, WNOHANG) == 0) {
        if (clock_type::now() > end) {
            kill(p.pid, SIGKILL);
            waitpid(p.pid, &status, 0);
            p.pid = -1;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    p.pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Kills what a failed assertion leaves running.
struct reaper {
    std::vector<process*> all;
    ~reaper() {
        for (process* p : all)
            if (p->pid > 0) finish(*p, 0);
    }
};

// The number after `marker` in the file, once it shows there (10 s at most).
inline int number_after(const std::string& path, const char* marker) {
    const auto end = clock_type::now() + std::chrono::seconds(10);
    while (clock_type::now() < end) {
        const std::string text = slurp(path);
        const size_t at = text.find(marker);
        if (at != std::string::npos && text.find('\n', at) != std::string::npos)
            return std::atoi(text.c_str() + at + std::strlen(marker));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}

inline std::string summary_of(const std::string& err) {
    for (const std::string& l : lines_of(err))
        if (l.rfind("[ombrix] online: steps=", 0) == 0) return l;
    return "";
}

// The rollbacks of both players' summary lines together. Over a path much
// slower than the input delay a change of either player's buttons reaches
// the other too late, whichever of the two runs ahead, so with buttons that
// change often the sum is never 0; one side's count alone can be, when it
// runs behind.
inline int rollbacks_of(const std::string& host_err, const std::string& join_err) {
    int sum = 0;
    for (const std::string* err : {&host_err, &join_err}) {
        const std::string line = summary_of(*err);
        const size_t at = line.find(" rollbacks=");
        sum += at == std::string::npos ? 0 : std::atoi(line.c_str() + at + 11);
    }
    return sum;
}

// A script that changes the local player's buttons every `every` steps from
// `from` to `to`, going through `buttons` in turn.
inline std::string busy_script(int from, int to, int every,
                               const std::vector<std::string>& buttons) {
    std::string out;
    for (int f = from, k = 0; f + every / 2 < to; f += every, ++k)
        out += (out.empty() ? "" : ",") + std::to_string(f) + "-" + std::to_string(f + every / 2) +
               ":" + buttons[static_cast<size_t>(k) % buttons.size()];
    return out;
}

// The recording without its role line.
inline std::string without_role(const std::string& text) {
    std::string out;
    for (const std::string& l : lines_of(text))
        if (l.rfind("online ", 0) != 0) out += l + "\n";
    return out;
}

struct session {
    int host_code = -1, join_code = -1, watch_code = -1;
    std::string host_err, join_err, host_rec, join_rec, watch_err, watch_rec;
};

// Waits for both players (the joiner first: the host ends after it) and
// reads what they left in `dir`.
inline void finish_players(session& s, process& host, process& join, const std::string& dir) {
    s.join_code = finish(join, 90);
    s.host_code = finish(host, 30);
    s.host_err = slurp(host.err);
    s.join_err = slurp(join.err);
    s.host_rec = slurp(dir + "/host.rec");
    s.join_rec = slurp(dir + "/join.rec");
}

// Both sides printed the same confirmed lines, nothing parted, the two
// recordings agree, and each replays to the last line both sides saw. A
// session on the launcher prints no lines.
inline void expect_one_game(const session& s, int frames, int debug, bool in_game = true) {
    ASSERT_EQ(s.host_code, 0) << s.host_err;
    ASSERT_EQ(s.join_code, 0) << s.join_err;
    const auto lines = debug_lines(s.host_err);
    ASSERT_EQ(static_cast<int>(lines.size()), in_game ? (frames + debug - 1) / debug : 0)
        << s.host_err;
    EXPECT_EQ(lines, debug_lines(s.join_err));
    EXPECT_NE(summary_of(s.host_err).find("parted=0"), std::string::npos) << s.host_err;
    EXPECT_NE(summary_of(s.join_err).find("parted=0"), std::string::npos) << s.join_err;
    EXPECT_NE(s.host_rec.find("\nonline host\n"), std::string::npos);
    EXPECT_NE(s.join_rec.find("\nonline join\n"), std::string::npos);
    EXPECT_EQ(without_role(s.host_rec), without_role(s.join_rec));
    const scratch dir;
    write_file(dir / "s.rec", s.join_rec);
    const run_result replay =
        run_ombrix({"--replay", dir / "s.rec", "--frames", std::to_string(frames), "--debug",
                    std::to_string(debug)});
    EXPECT_EQ(replay.code, 0) << replay.err;
    EXPECT_EQ(debug_lines(replay.err), lines);
}

}  // namespace omx_test
