// Recorded sessions through the real binary: a headless run recorded, then
// replayed, gives every debug line and screenshot again; replaying with
// --record writes the same file; bad files are refused before anything runs;
// a recording that cannot be written fails the run but not the game; a
// session ended by a signal still leaves a file that replays.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness.h"
#include "tests/xserver.h"

using omx_test::debug_lines;
using omx_test::run_ombrix;
using omx_test::running;
using omx_test::scratch;
using omx_test::slurp;
using omx_test::wait_for_lines;
using omx_test::write_file;

namespace {

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The screenshots of a --shot-dir folder, in frame order.
std::vector<std::string> shots_in(const std::string& dir, int every) {
    std::vector<std::string> shots;
    for (int f = 0;; f += every) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame-%05d.ppm", f);
        if (!exists(dir + name)) break;
        shots.push_back(slurp(dir + name));
    }
    return shots;
}

struct session {
    const char* name;
    std::vector<std::string> args;
    int shot_every;
};

// The launcher's players line, the options overlay from the launcher and
// from a game, QUIT TO MENU and B on the launcher, in every game.
std::vector<session> sessions() {
    return {
        {"drop_two_players_from_the_launcher",
         {"--seed", "31", "--frames", "2400", "--script",
          "10:down,20:right,30:up,40:a,60-70:left,80:a,90-140:down,100:a@1,110-130:right@1,"
          "200:start,210:down,220:a,230:b,240:start,250:a,400-900:down,500-900:down@1,"
          "1000:select,1100:start,1110:up,1120:a,1200:right,1210:a,1300-1340:right"},
         200},
        {"capsule_one_player_through_the_overlay",
         {"--seed", "32", "--frames", "3000", "--script",
          "10:right,20:a,50-60:left,70:a,80:b,100-300:down,400:start,410:down,420:down,"
          "430:down,440-460:left,470:b,500-700:down,800:start,810:up,820:a,900:right,910:a"},
         300},
        {"capsule_two_players",
         {"--game", "capsule", "--players", "2", "--seed", "33", "--frames", "2000", "--script",
          "10-40:left,50:a,60-90:right@1,100:a@1,120-800:down,130-900:down@1,1000:start,1010:b"},
         250},
        {"runner_two_players_to_the_launcher_and_out",
         {"--seed", "34", "--players", "2", "--frames", "3000", "--script",
          "10:right,20:right,30:a,40-300:right,100-130:a,200-240:a,400-700:right,500:a,"
          "800:start,810:up,820:a,900:b"},
         250},
        // Player 2 is the computer: its buttons are in the recording, and the
        // replay is given no --cpu.
        {"drop_against_the_computer",
         {"--game", "drop", "--cpu", "normal", "--seed", "36", "--frames", "3000", "--script",
          "10-30:left,40:a,60-400:down,500:start,510:a,600-900:right,700:a,1000-1400:down"},
         250},
        {"capsule_against_the_computer_from_the_launcher",
         {"--cpu", "hard", "--seed", "37", "--frames", "3000", "--script",
          "10:right,20:a,40-60:left,70:a,100-400:down,500:start,510:b,600-900:down"},
         250},
        {"runner_demo_long",
         {"--game", "runner", "--demo", "--level", "2", "--seed", "35", "--frames", "20000",
          "--no-scanlines"},
         2500},
    };
}

class Replay : public testing::TestWithParam<session> {};

}  // namespace

TEST_P(Replay, GivesEveryDebugLineAndScreenshotAgain) {
    const session& s = GetParam();
    scratch tmp;
    const std::string rec = tmp / "session.rec", again = tmp / "again.rec";
    mkdir((tmp / "a").c_str(), 0755);
    mkdir((tmp / "b").c_str(), 0755);
    const std::string every = std::to_string(s.shot_every);

    std::vector<std::string> args = s.args;
    args.insert(args.end(),
                {"--record", rec, "--debug", "1", "--shot-dir", tmp / "a", "--shot-every", every});
    const auto first = run_ombrix(args);
    ASSERT_EQ(first.code, 0) << first.err;

    // The command line's start options and script give way to the
    // recording's; the recording's end ends the run.
    const auto replay =
        run_ombrix({"--seed", "999", "--game", "drop", "--players", "1", "--script", "5:b,6:a",
                    "--replay", rec, "--headless", "--debug", "1", "--shot-dir", tmp / "b",
                    "--shot-every", every, "--record", again});
    ASSERT_EQ(replay.code, 0) << replay.err;

    const auto want = debug_lines(first.err);
    EXPECT_GT(want.size(), 500u);
    EXPECT_EQ(debug_lines(replay.err), want);
    const auto shots = shots_in(tmp / "a", s.shot_every);
    EXPECT_GT(shots.size(), 3u);
    EXPECT_TRUE(shots_in(tmp / "b", s.shot_every) == shots) << "screenshots differ";
    EXPECT_EQ(slurp(again), slurp(rec));
}

INSTANTIATE_TEST_SUITE_P(Sessions, Replay, testing::ValuesIn(sessions()),
                         [](const testing::TestParamInfo<session>& i) {
                             return std::string(i.param.name);
                         });

namespace {

const std::string HEADER =
    "ombrix-recording 1\nprogram 1.0.0\nseed 5\nplayers 1\ndemo 0\ngame drop\nlevel 1\n"
    "scanlines 1\n";

}  // namespace

TEST(ReplayFiles, BadOnesAreRefusedBeforeAnythingRuns) {
    scratch tmp;
    const struct {
        const char* file;
        std::string text;  // not written for "missing"
        const char* what;
    } cases[] = {
        {"missing", "", ":0: cannot be opened: No such file or directory"},
        {"empty", "", ":1: the file is empty: not an ombrix recording"},
        {"picture", "P6\n320 240\n255\n\xff\xff",
         ":1: not an ombrix recording (it starts with "
         "no 'ombrix-recording 1')"},
        {"newer", "ombrix-recording 7\n",
         ":1: format version 7 is newer than this program reads (1)"},
        {"button", HEADER + "0-9 jump -\n", ":9: unknown button 'jump'"},
        {"order", HEADER + "0-9 - -\n3-4 a -\n", ":10: step 3 is out of order"},
        {"range", HEADER + "0-4294967296 - -\n",
         ":9: step number 4294967296 is out of range (0 to 2147483646)"},
        {"binary", HEADER + std::string("0 \0 -\n", 6),
         ":9: binary byte 0x00: not a text "
         "recording"},
        {"long", HEADER + std::string(3 << 20, ' ') + "\n",
         ":9: the line is longer than 4096 "
         "bytes"},
    };
    for (const auto& c : cases) {
        const std::string path = tmp / c.file;
        if (std::string(c.file) != "missing") write_file(path, c.text);
        const auto r = run_ombrix({"--replay", path, "--frames", "10", "--debug", "1", "--shot",
                                   tmp / "shot.ppm", "--record", tmp / "out.rec"});
        EXPECT_EQ(r.code, 2) << c.file;
        EXPECT_EQ(r.err, "ombrix: " + path + c.what + "\n");
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(exists(tmp / "shot.ppm")) << c.file;
        EXPECT_FALSE(exists(tmp / "out.rec")) << c.file;
    }
}

TEST(ReplayFiles, ACutLastLineIsReportedAndTheRestReplays) {
    scratch tmp;
    const std::string rec = tmp / "s.rec";
    const std::string steps = "0-29 - -\n30 a -\n31-80 left -\n";
    write_file(rec, HEADER + steps + "81-90 right+a");
    const auto cut = run_ombrix({"--replay", rec, "--headless", "--debug", "1"});
    EXPECT_EQ(cut.code, 0);
    const auto lines = omx_test::lines_of(cut.err);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "ombrix: " + rec +
                            ":12: the last line is cut short; replaying up to the line before");

    write_file(rec, HEADER + steps);
    const auto whole = run_ombrix({"--replay", rec, "--headless", "--debug", "1"});
    EXPECT_EQ(whole.err.find("ombrix:"), std::string::npos) << whole.err;
    EXPECT_EQ(debug_lines(whole.err).size(), 81u);
    EXPECT_EQ(debug_lines(cut.err), debug_lines(whole.err));
}

TEST(ReplayFiles, AnotherVersionReplaysWithOneWarning) {
    scratch tmp;
    const std::string rec = tmp / "s.rec", old = tmp / "old.rec";
    const auto first =
        run_ombrix({"--game", "drop", "--seed", "8", "--frames", "300", "--debug", "1", "--record",
                    rec, "--script", "10-40:left,50:a,60-200:down"});
    ASSERT_EQ(first.code, 0);
    std::string text = slurp(rec);
    text.replace(text.find("program 1.0.0"), 13, "program 0.9.0");
    write_file(old, text);
    const auto r = run_ombrix({"--replay", old, "--headless", "--debug", "1"});
    EXPECT_EQ(r.code, 0);
    const auto lines = omx_test::lines_of(r.err);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "ombrix: " + old +
                            ":2: recorded by version 0.9.0, this is 1.0.0; it may play "
                            "differently");
    EXPECT_EQ(lines.size(), 301u);
    EXPECT_EQ(debug_lines(r.err), debug_lines(first.err));
}

TEST(ReplayFiles, FramesRunsThatManyStepsPastTheEndOrShortOfIt) {
    scratch tmp;
    const std::string rec = tmp / "s.rec";
    write_file(rec, HEADER + "0-9 - -\n10-19 right -\nend 20\n");
    for (const int frames : {5, 20, 50}) {
        const auto r =
            run_ombrix({"--replay", rec, "--frames", std::to_string(frames), "--debug", "1"});
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(debug_lines(r.err).size(), static_cast<size_t>(frames));
    }
    // Without a limit, a replay of the launcher that quits on its own ends
    // there, whatever its end line says.
    const std::string launcher = std::string(HEADER).replace(HEADER.find("game drop"), 9, "game -");
    write_file(rec, launcher + "0-9 - -\n10 b -\n11-99 - -\n");
    const auto r = run_ombrix({"--replay", rec, "--headless", "--record", tmp / "again.rec"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(slurp(tmp / "again.rec"), launcher + "0-9 - -\n10 b -\nend 11\n");
}

TEST(RecordFiles, OneThatCannotBeWrittenFailsTheRunButNotTheGame) {
    const struct {
        const char* path;
        const char* why;
    } cases[] = {{"/dev/full", "No space left on device"},
                 {"/nonexistent/folder/s.rec", "No such file or directory"}};
    for (const auto& [path, why] : cases) {
        const auto r = run_ombrix({"--game", "drop", "--demo", "--seed", "3", "--frames", "400",
                                   "--debug", "100", "--record", path});
        EXPECT_EQ(r.code, 1) << path;
        EXPECT_EQ(debug_lines(r.err).size(), 4u) << path;
        const std::string line =
            std::string("[ombrix] FAILED to write ") + path + ": " + why + "\n";
        const size_t at = r.err.find(line);
        EXPECT_NE(at, std::string::npos) << r.err;
        EXPECT_EQ(r.err.find(line, at + 1), std::string::npos) << "more than once: " << r.err;
    }
}

TEST(RecordFiles, ASessionEndedByASignalReplays) {
    // Each ends the run as a quit does; the exit code says which cut it.
    for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE}) {
        scratch tmp;
        const std::string rec = tmp / "s.rec";
        // With no limit the run goes on until the signal; the flush once a
        // second brings the first steps to the file while it runs.
        running run({"--headless", "--game", "capsule", "--demo", "--players", "2", "--debug", "50",
                     "--record", rec},
                    tmp.dir);
        ASSERT_GT(run.pid, 0);
        ASSERT_TRUE(wait_for_lines(rec, 12)) << slurp(rec);
        kill(run.pid, sig);
        EXPECT_EQ(run.wait(), 128 + sig) << sig;
        const std::string text = slurp(rec);
        const auto lines = omx_test::lines_of(text);
        ASSERT_GT(lines.size(), 10u);
        EXPECT_EQ(lines.back().rfind("end ", 0), 0u) << lines.back();
        const auto replay = run_ombrix({"--replay", rec, "--headless", "--debug", "50"});
        EXPECT_EQ(replay.code, 0) << replay.err;
        EXPECT_EQ(debug_lines(replay.err), debug_lines(slurp(run.err_path)));
    }
}

TEST(ReplayFiles, WindowEventsActBeforeTheirStep) {
    // F3 before the overlay opens shows in its SCANLINES line, focus loss
    // opens it, Escape leaves the game: the debug lines stop at step 60.
    scratch tmp;
    const std::string tail = "60 escape\n60-69 - -\nend 70\n";
    const struct {
        const char* name;
        std::string steps;
    } cases[] = {
        {"none", "0-59 - -\n"},
        {"focus", "0-49 - -\n50 focus\n50-59 - -\n"},
        {"f3", "0-49 - -\n50 f3\n50 focus\n50-59 - -\n"},
    };
    std::vector<std::string> shots;
    for (const auto& c : cases) {
        const std::string rec = tmp / c.name;
        write_file(rec, HEADER + c.steps + tail);
        const std::string shot = tmp / (std::string(c.name) + ".ppm");
        const auto r = run_ombrix({"--replay", rec, "--headless", "--debug", "1", "--shot", shot,
                                   "--shot-at", "55", "--record", tmp / "again"});
        EXPECT_EQ(r.code, 0) << r.err;
        const auto lines = debug_lines(r.err);
        ASSERT_EQ(lines.size(), 60u) << c.name;
        EXPECT_EQ(lines.back().substr(0, 8), "[f00059]");
        // The new recording adds its checksum lines; the rest is the old one.
        std::string again;
        for (const auto& line : omx_test::lines_of(slurp(tmp / "again")))
            if (line.find(" check ") == std::string::npos) again += line + "\n";
        EXPECT_EQ(again, slurp(rec)) << c.name;
        shots.push_back(slurp(shot));
        EXPECT_EQ(shots.back().size(), 230415u);
    }
    EXPECT_NE(shots[0], shots[1]);
    EXPECT_NE(shots[1], shots[2]);
}

namespace {

const char* XDOTOOL = "/usr/bin/xdotool";

// The program's window on the test's X server, by its title; empty when none
// shows within half a minute or the program ends first.
std::string find_window(const omx_test::xserver& x, running& run) {
    for (int i = 0; i < 300; ++i) {
        const auto r = omx_test::run_program(
            XDOTOOL, {"search", "--onlyvisible", "--name", "^ombrix$"}, x.env());
        if (r.code == 0 && !r.out.empty()) return r.out.substr(0, r.out.find('\n'));
        if (run.state() != "the program is running") return "";
        usleep(100000);
    }
    return "";
}

}  // namespace

// Real key presses in a real window, then the recording replayed headless:
// the same debug lines, line for line.
TEST(RecordWindow, KeyPressesInAWindowReplayHeadless) {
    if (!omx_test::have_xvfb() || access(XDOTOOL, X_OK) != 0)
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    scratch tmp;
    const std::string rec = tmp / "s.rec";
    // On a machine loaded with other window tests a fresh server has once in
    // a while refused the program ("x11 not available"): that is the test's
    // display failing, not the program, so it gets one more server.
    std::optional<omx_test::xserver> x;
    std::optional<running> run;
    std::string win, why;
    for (int attempt = 0; attempt < 2 && win.empty(); ++attempt) {
        run.reset();
        x.reset();
        x.emplace("1280x1024x24");
        ASSERT_TRUE(x->ready()) << x->error();
        run.emplace(std::vector<std::string>{"--record", rec, "--debug", "1", "--seed", "41"},
                    tmp.dir, x->env());
        ASSERT_GT(run->pid, 0);
        win = find_window(*x, *run);
        if (win.empty()) why += run->state() + ": " + slurp(run->err_path) + "\n";
    }
    ASSERT_FALSE(win.empty()) << why;
    // Right and X start the second game; in it a held left, a held down, an
    // F3, Return into the options, Escape back to the launcher and Escape
    // again to quit.
    std::vector<std::string> script{"windowfocus", "--sync", win};
    std::istringstream words(
        "sleep 0.5 keydown Right sleep 0.2 keyup Right sleep 0.3 keydown x sleep 0.1 keyup x "
        "sleep 0.5 keydown Left sleep 0.3 keyup Left keydown Down sleep 0.5 keyup Down "
        "key F3 sleep 0.3 key Return sleep 0.3 key Down sleep 0.3 key x sleep 0.3 "
        "key Escape sleep 0.5 key Escape");
    for (std::string w; words >> w;) script.push_back(w);
    const auto keys = omx_test::run_program(XDOTOOL, script, x->env());
    EXPECT_EQ(keys.code, 0) << keys.err;
    ASSERT_EQ(run->wait(), 0) << slurp(run->err_path);

    const std::string text = slurp(rec);
    for (const char* seen : {" right -\n", " left -\n", " down -\n", " f3\n", " escape\n"})
        EXPECT_NE(text.find(seen), std::string::npos) << seen << " not in\n" << text;
    const auto windowed = debug_lines(slurp(run->err_path));
    EXPECT_GT(windowed.size(), 50u);
    const auto replay = run_ombrix({"--replay", rec, "--headless", "--debug", "1"});
    EXPECT_EQ(replay.code, 0) << replay.err;
    EXPECT_EQ(debug_lines(replay.err), windowed);
}

TEST(RecordWindow, AWindowEndedBySigtermReplays) {
    if (!omx_test::have_xvfb()) GTEST_SKIP() << "Xvfb is not installed";
    omx_test::xserver x("640x480x24");
    ASSERT_TRUE(x.ready()) << x.error();
    scratch tmp;
    const std::string rec = tmp / "s.rec";
    running run({"--game", "drop", "--players", "2", "--demo", "--debug", "10", "--record", rec},
                tmp.dir, x.env());
    ASSERT_GT(run.pid, 0);
    // Two seconds of steps reach the file through the flush once a second.
    ASSERT_TRUE(wait_for_lines(rec, 10)) << slurp(rec);
    kill(run.pid, SIGTERM);
    ASSERT_EQ(run.wait(), 128 + SIGTERM) << slurp(run.err_path);
    const std::string text = slurp(rec);
    EXPECT_NE(text.find(" quit\nend "), std::string::npos) << text;
    const auto windowed = debug_lines(slurp(run.err_path));
    EXPECT_GT(windowed.size(), 6u);
    const auto replay = run_ombrix({"--replay", rec, "--headless", "--debug", "10"});
    EXPECT_EQ(replay.code, 0) << replay.err;
    EXPECT_EQ(debug_lines(replay.err), windowed);
}
