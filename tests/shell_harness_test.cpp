// The harness through the real binary: run modes, exit codes, screenshots and
// the reports, exactly as scripts and people read them.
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

    // Every option of the README's table has a line of its own.
    const std::string readme = omx_test::slurp(OMBRIX_SOURCE_DIR "/README.md");
    int options = 0;
    for (const auto& row : omx_test::lines_of(readme)) {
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
    r = run_ombrix({"--frames", "2", "--verison", "--game", "drop", "stray"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err,
              "ombrix: unknown option '--verison' (ignored)\n"
              "ombrix: unknown option 'stray' (ignored)\n");
    // A value option given last without its value stays quiet.
    EXPECT_EQ(run_ombrix({"--frames", "2", "--seed"}).err, "");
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
    auto r = run_ombrix({"--frames", "3", "--shot", path});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "[ombrix] wrote " + path + " at frame 0\n");
    const std::string data = omx_test::slurp(path);
    ASSERT_EQ(data.size(), 230415u);
    EXPECT_EQ(data.substr(0, 15), "P6\n320 240\n255\n");
    EXPECT_EQ(read_ppm(path).w, 320);
    std::remove(path.c_str());

    r = run_ombrix({"--frames", "50", "--shot-at", "50", "--shot", path});
    EXPECT_EQ(r.code, 0);
    EXPECT_FALSE(exists(path));
    rmdir(dir.c_str());
}

TEST(Harness, PeriodicShotsAreSilent) {
    const std::string dir = temp_dir();
    auto r = run_ombrix({"--frames", "12", "--shot-dir", dir, "--shot-every", "5"});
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
    auto r = run_ombrix({"--frames", "4", "--shot", missing, "--shot-at", "2", "--script", "3:b"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "[ombrix] FAILED to write " + missing + " at frame 2\n");

    r = run_ombrix({"--frames", "3", "--shot-dir", "/nonexistent-ombrix-dir", "--shot-every", "2"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err,
              "[ombrix] FAILED to write /nonexistent-ombrix-dir/frame-00000.ppm\n"
              "[ombrix] FAILED to write /nonexistent-ombrix-dir/frame-00002.ppm\n");

    // A path longer than the 512-byte buffer is cut to 511 characters.
    const std::string longdir(600, 'd');
    r = run_ombrix({"--frames", "1", "--shot-dir", longdir, "--shot-every", "1"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "[ombrix] FAILED to write " + longdir.substr(0, 511) + "\n");

    // A directory is no file.
    r = run_ombrix({"--frames", "1", "--shot", "/"});
    EXPECT_EQ(r.code, 1);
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
