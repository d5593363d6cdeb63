// The harness through the real binary: run modes, exit codes, screenshots and
// the reports, exactly as scripts and people read them.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/harness.h"

using omx_test::read_ppm;
using omx_test::run_ombrix;
using omx_test::temp_dir;

namespace {

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The frames of a headless run, seen through one screenshot per frame.
int frames_run(const std::vector<std::string>& args) {
    const std::string dir = temp_dir();
    std::vector<std::string> all = args;
    all.insert(all.end(), {"--shot-dir", dir, "--shot-every", "1"});
    const auto r = run_ombrix(all);
    EXPECT_EQ(r.code, 0) << r.err;
    int n = 0;
    char name[64];
    for (;; ++n) {
        std::snprintf(name, sizeof name, "/frame-%05d.ppm", n);
        if (!exists(dir + name)) break;
        std::remove((dir + name).c_str());
    }
    rmdir(dir.c_str());
    return n;
}

// Makes the folder `base` + "/xxx.../xxx..." whose path is exactly `length`
// characters long, one level at a time so that it may be longer than the
// system lets a single call name; "" when it cannot.
std::string deep_dir(const std::string& base, size_t length) {
    std::string path = base;
    int fd = open(base.c_str(), O_RDONLY | O_DIRECTORY);
    while (fd >= 0 && path.size() < length) {
        size_t part = length - path.size() - 1;  // the slash
        if (part > 200) part = part - 200 < 2 ? 150 : 200;
        const std::string name(part, 'x');
        const int next = mkdirat(fd, name.c_str(), 0755) == 0
                             ? openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY)
                             : -1;
        close(fd);
        fd = next;
        path += "/" + name;
    }
    if (fd < 0) return "";
    close(fd);
    return path;
}

// Counts the files (not folders) under the folder open as `fd`, then removes
// everything under it; closes `fd`.
int count_and_clear(int fd) {
    int files = 0;
    DIR* d = fdopendir(fd);
    if (!d) return -1;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st;
        if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            files += count_and_clear(openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY));
            unlinkat(fd, name.c_str(), AT_REMOVEDIR);
        } else {
            ++files;
            unlinkat(fd, name.c_str(), 0);
        }
    }
    closedir(d);
    return files;
}

}  // namespace

TEST(Harness, ListAndHelp) {
    auto r = run_ombrix({"--list-games"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "drop\tSTACK PIT\ncapsule\tGERM GAUNTLET\nrunner\tLEDGE LEAPER\n");

    r = run_ombrix({"--help", "--list-games"});
    EXPECT_EQ(r.code, 0);
    const std::string synopsis =
        "ombrix [--game <id>] [--frames N] [--shot out.ppm]\n"
        "        [--shot-dir d --shot-every N] [--script \"30:a,60:start\"]\n"
        "        [--no-scanlines] [--list-games]\n";
    EXPECT_EQ(r.out.substr(0, synopsis.size()), synopsis);
    EXPECT_EQ(run_ombrix({"-h"}).out, r.out);
    // The --game line names the program's games, in the list's order.
    std::string ids;
    for (const auto& line : omx_test::lines_of(run_ombrix({"--list-games"}).out))
        ids += (ids.empty() ? "" : ", ") + line.substr(0, line.find('\t'));
    EXPECT_NE(r.out.find("  --game ID               start in that game (" + ids + ")\n"),
              std::string::npos)
        << ids;

    // Every option of the harness document's table has a line of its own.
    const std::string doc = omx_test::slurp(OMBRIX_SOURCE_DIR "/docs/harness.md");
    int options = 0;
    for (const auto& row : omx_test::lines_of(doc)) {
        if (row.rfind("| `--", 0) != 0) continue;
        for (size_t at = row.find("`--"); at != std::string::npos && at < row.find(" |", 2);
             at = row.find("`--", at + 1)) {
            const std::string name = row.substr(at + 1, row.find_first_of(" `", at + 1) - at - 1);
            const size_t line = r.out.find("\n  " + name);
            const char after = line == std::string::npos ? 0 : r.out[line + 3 + name.size()];
            EXPECT_TRUE(after == ' ' || after == ',') << name;
            ++options;
        }
    }
    EXPECT_GE(options, 19);
}

TEST(Harness, VersionAndUnknownOptions) {
    auto r = run_ombrix({"--version"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "ombrix 1.0.0\n");

    // Skipped, as before, but named once each on standard error.
    r = run_ombrix({"--seed", "1", "--frames", "2", "--verison", "--game", "drop", "stray"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err,
              "ombrix: unknown option '--verison' (ignored)\n"
              "ombrix: unknown option 'stray' (ignored)\n");
    // A value option given last without its value stays quiet.
    EXPECT_EQ(run_ombrix({"--seed", "1", "--frames", "2", "--seed"}).err, "");
    // A mistyped game is named too, and the run starts on the launcher.
    r = run_ombrix({"--seed", "1", "--frames", "2", "--game", "runer", "--debug", "1"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1),
              "ombrix: unknown game 'runer' (ignored; see --list-games)\n");
    EXPECT_TRUE(omx_test::debug_lines(r.err).empty()) << r.err;
}

TEST(Harness, AnOverflowingScriptExitsWithTwoUnlessHelpFollows) {
    std::string big;
    for (int i = 0; i < 1025; ++i) big += "1:a,";
    auto r = run_ombrix({"--script", big, "--frames", "1"});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("exceeds 1024 entries"), std::string::npos);

    r = run_ombrix({"--script", big, "--help"});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.err.find("exceeds 1024 entries"), std::string::npos);
    EXPECT_EQ(r.out.rfind("ombrix [--game", 0), 0u);
}

TEST(Harness, FrameCounts) {
    EXPECT_EQ(frames_run({"--frames", "0"}), 1);
    EXPECT_EQ(frames_run({"--frames", "10"}), 10);
    // Player 1's B on the launcher ends the run after that frame.
    EXPECT_EQ(frames_run({"--frames", "100", "--script", "5:b"}), 6);
    // Player 2's B does not.
    EXPECT_EQ(frames_run({"--frames", "12", "--script", "5:b@1"}), 12);
}

TEST(Harness, ShotIsWrittenOnceAtItsFrame) {
    const std::string dir = temp_dir();
    const std::string path = dir + "/a.ppm";
    auto r = run_ombrix({"--frames", "3", "--shot", path, "--seed", "1"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "[ombrix] wrote " + path + " at frame 0\n");
    const std::string data = omx_test::slurp(path);
    ASSERT_EQ(data.size(), 230415u);
    EXPECT_EQ(data.substr(0, 15), "P6\n320 240\n255\n");
    EXPECT_EQ(read_ppm(path).w, 320);
    std::remove(path.c_str());
    rmdir(dir.c_str());
}

// A picture asked for is written or the run says why and exits 1: a frame
// past the end, a negative one, or one that a quit on the launcher cuts off.
TEST(Harness, AShotWhoseFrameNeverComesFailsTheRun) {
    const std::string dir = temp_dir();
    const std::string path = dir + "/s.ppm";
    const struct {
        std::vector<std::string> args;
        const char* frame;
    } cases[] = {
        {{"--game", "drop", "--frames", "20", "--shot-at", "20"}, "20"},
        {{"--frames", "5", "--shot-at", "-1"}, "-1"},
        {{"--frames", "100", "--script", "5:b", "--shot-at", "50"}, "50"},
        {{"--frames", "3", "--shot-at", "99999999999"}, "2147483647"},
    };
    for (const auto& c : cases) {
        auto args = c.args;
        args.insert(args.end(), {"--shot", path, "--seed", "1"});
        const auto r = run_ombrix(args);
        EXPECT_EQ(r.code, 1) << c.frame;
        EXPECT_EQ(r.err,
                  "[ombrix] FAILED to write " + path + ": frame " + c.frame + " was not reached\n");
        EXPECT_FALSE(exists(path)) << c.frame;
    }
    // The last frame of the run and the quitting frame itself still count.
    for (const auto& args :
         {std::vector<std::string>{"--game", "drop", "--frames", "20", "--shot-at", "19"},
          std::vector<std::string>{"--frames", "100", "--script", "5:b", "--shot-at", "5"}}) {
        auto all = args;
        all.insert(all.end(), {"--shot", path, "--seed", "1"});
        const auto r = run_ombrix(all);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(read_ppm(path).w, 320);
        std::remove(path.c_str());
    }
    rmdir(dir.c_str());
}

// Without a period nothing would ever be attempted, so not even a missing
// folder would show: the run does not start.
TEST(Harness, AShotDirWithoutAPositivePeriodStopsBeforeTheRun) {
    const std::string line =
        "[ombrix] --shot-dir needs --shot-every N with N of 1 or more; nothing was run\n";
    for (const std::vector<std::string>& every : {std::vector<std::string>{"--shot-every", "0"},
                                                  {"--shot-every", "-5"},
                                                  {"--shot-every", "x"},
                                                  {},
                                                  {"--shot-every"}}) {
        std::vector<std::string> args = {
            "--game",  "drop", "--frames",   "10",
            "--debug", "1",    "--shot-dir", "/nonexistent-ombrix-dir"};
        args.insert(args.end(), every.begin(), every.end());
        const auto r = run_ombrix(args);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, line);  // no debug line, no seed line: nothing ran
    }
}

TEST(Harness, AWindowedRunSaysFilesAreHeadlessOnlyAndGoesOn) {
    const std::string dir = temp_dir();
    // A video driver asked for by name is the user's choice, even one that shows nothing.
    const std::vector<std::string> env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
    const struct {
        std::vector<std::string> args;
        const char* named;
    } cases[] = {
        {{"--shot", dir + "/a.ppm", "--shot-at", "1"}, "--shot writes"},
        {{"--shot-dir", dir, "--shot-every", "1"}, "--shot-dir writes"},
        {{"--shot", dir + "/a.ppm", "--shot-dir", dir}, "--shot and --shot-dir write"},
        {{"--shot", dir + "/a.ppm", "--shot-dir", dir, "--gif", dir + "/c.gif"},
         "--shot, --shot-dir and --gif write"},
    };
    for (const auto& c : cases) {
        auto args = c.args;
        // Player 1's B on the launcher ends the windowed run.
        args.insert(args.end(), {"--seed", "1", "--script", "3:b", "--debug", "1"});
        const auto r = run_ombrix(args, env);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, std::string("[ombrix] ") + c.named +
                             " files in headless runs (--frames N) only; this run writes none\n");
    }
    EXPECT_EQ(rmdir(dir.c_str()), 0);  // nothing was written
}

TEST(Harness, PeriodicShotsAreSilent) {
    const std::string dir = temp_dir();
    auto r = run_ombrix({"--frames", "12", "--shot-dir", dir, "--shot-every", "5", "--seed", "1"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    for (const char* f : {"frame-00000.ppm", "frame-00005.ppm", "frame-00010.ppm"}) {
        EXPECT_TRUE(exists(dir + "/" + f)) << f;
        std::remove((dir + "/" + f).c_str());
    }
    EXPECT_EQ(rmdir(dir.c_str()), 0);  // nothing else was written
}

TEST(Harness, FailedWritesReportAndSetTheExitCodeButTheRunGoesOn) {
    const std::string missing = "/nonexistent-ombrix-dir/a.ppm";
    auto r = run_ombrix(
        {"--frames", "4", "--shot", missing, "--shot-at", "2", "--script", "3:b", "--seed", "1"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err,
              "[ombrix] FAILED to write " + missing + " at frame 2: No such file or directory\n");

    r = run_ombrix({"--frames", "3", "--shot-dir", "/nonexistent-ombrix-dir", "--shot-every", "2",
                    "--seed", "1"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err,
              "[ombrix] FAILED to write /nonexistent-ombrix-dir/frame-00000.ppm: No such file or "
              "directory\n"
              "[ombrix] FAILED to write /nonexistent-ombrix-dir/frame-00002.ppm: No such file or "
              "directory\n");

    // A long path is reported whole, never cut.
    const std::string longdir(600, 'd');
    r = run_ombrix({"--frames", "1", "--shot-dir", longdir, "--shot-every", "1", "--seed", "1"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err,
              "[ombrix] FAILED to write " + longdir + "/frame-00000.ppm: File name too long\n");

    // A directory is no file.
    r = run_ombrix({"--frames", "1", "--shot", "/"});
    EXPECT_EQ(r.code, 1);
}

// Whatever the folder's length, the exact files are written into it, or the
// whole path is reported and the run fails: nothing lands anywhere else.
TEST(Harness, PeriodicShotPathsAreBuiltWhole) {
    for (const size_t length : {497u, 500u, 505u, 511u, 512u, 600u, 5000u}) {
        const std::string base = temp_dir();
        const std::string dir = deep_dir(base, length);
        ASSERT_EQ(dir.size(), length);
        const auto r =
            run_ombrix({"--frames", "6", "--shot-dir", dir, "--shot-every", "5", "--seed", "1"});
        int written = 0;
        if (length < 4000) {
            EXPECT_EQ(r.code, 0) << length;
            EXPECT_EQ(r.err, "") << length;
            for (const char* name : {"/frame-00000.ppm", "/frame-00005.ppm"})
                EXPECT_EQ(omx_test::slurp(dir + name).size(), 230415u) << length << name;
            written = 2;
        } else {
            // Longer than any path the system opens.
            EXPECT_EQ(r.code, 1);
            EXPECT_EQ(r.err, "[ombrix] FAILED to write " + dir +
                                 "/frame-00000.ppm: File name too long\n[ombrix] FAILED to "
                                 "write " +
                                 dir + "/frame-00005.ppm: File name too long\n");
        }
        EXPECT_EQ(count_and_clear(open(base.c_str(), O_RDONLY | O_DIRECTORY)), written) << length;
        rmdir(base.c_str());
    }
}

// The clock's seed is printed, and giving it back repeats the run.
TEST(Harness, ASeedFromTheClockIsPrintedAndRepeatsTheRun) {
    const std::vector<std::string> run = {"--game", "drop",    "--demo", "--frames",
                                          "601",    "--debug", "600"};
    for (const std::vector<std::string>& seed : {std::vector<std::string>{},
                                                 {"--seed", "0"},
                                                 {"--seed", "abc"},
                                                 {"--seed", "4294967296"}}) {
        auto args = run;
        args.insert(args.end(), seed.begin(), seed.end());
        const auto first = run_ombrix(args);
        ASSERT_EQ(first.code, 0);
        const auto lines = omx_test::lines_of(first.err);
        ASSERT_EQ(lines.size(), 3u) << first.err;
        unsigned long n = 0;
        char rest[32] = "";
        ASSERT_EQ(std::sscanf(lines[0].c_str(), "[ombrix] seed %lu %31[^\n]", &n, rest), 2)
            << lines[0];
        EXPECT_STREQ(rest, "(from the clock)");
        EXPECT_GT(n, 0u);

        args = run;
        args.insert(args.end(), {"--seed", std::to_string(n)});
        const auto again = run_ombrix(args);
        EXPECT_EQ(again.err, first.err.substr(lines[0].size() + 1));
    }
}

TEST(Harness, SelfcheckAndPresentationReports) {
    auto r = run_ombrix({"--selfcheck", "--frames", "x"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out,
              "  launcher: 0 overflow(s)\n"
              "  scaling: 1920x1440 px -> 6x  (window 960x720 pts on a 2x display)\n"
              "  scaling: 960x720 px -> 3x  (same window, an unscaled display)\n"
              "  scaling: 3840x2160 px -> 9x  (3840x2160 4K panel, fullscreen)\n"
              "selfcheck: ok\n");

    r = run_ombrix({"--frames", "1", "--present-info"});
    EXPECT_EQ(r.code, 0);
    const auto lines = omx_test::lines_of(r.out);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("window(pts)=", 0), 0u);
    EXPECT_EQ(lines[1], "output matches the window in points: no HiDPI scaling in play");
}

TEST(Harness, AudioSelftestReport) {
    auto r = run_ombrix({"--frames", "1", "--audio-selftest"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "audio: samples=48000 non-zero=47940 peak=2422 rms=1233.1 -> ok\n");
}
