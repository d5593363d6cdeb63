// What the program leaves on the disk, through the real binary: a picture or
// clip is whole or not there, a good file at its name survives a failed
// rewrite, a kill leaves no temporary file, a link at an output's name is
// replaced and never written through, no two outputs (nor an output and the
// replayed recording) are one file, links to files not made yet included, a
// signal or a closed pipe still finishes the files, and a recording killed
// at any moment replays up to its last line.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/harness.h"
#include "tests/xserver.h"

using omx_test::debug_lines;
using omx_test::run_ombrix;
using omx_test::running;
using omx_test::scratch;
using omx_test::slurp;
using omx_test::write_file;

namespace {

bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The names in a folder, sorted.
std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Waits (at most a minute) until a run started with --debug 1 has printed
// the line of `frame`: every frame before it, and what it wrote, is done.
bool reached(const running& run, int frame) {
    char want[16];
    std::snprintf(want, sizeof want, "[f%05d]", frame);
    for (int i = 0; i < 6000; ++i) {
        if (slurp(run.err_path).find(want) != std::string::npos) return true;
        usleep(10000);
    }
    return false;
}

// A 64 kB file system of the test's own; mounting needs root, so without it
// the tests that need one are skipped.
struct small_disk {
    scratch tmp;
    std::string dir = tmp / "disk";
    bool mounted = false;
    small_disk() {
        mkdir(dir.c_str(), 0755);
        mounted = mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") == 0;
    }
    ~small_disk() {
        if (mounted) umount2(dir.c_str(), MNT_DETACH);
    }
    std::string operator/(const std::string& name) const { return dir + "/" + name; }
    // Fills what is left with one file, so that the next write fails.
    void fill() {
        FILE* f = std::fopen((dir + "/filler").c_str(), "wb");
        const std::string block(4096, 'f');
        while (f && std::fwrite(block.data(), 1, block.size(), f) == block.size()) {
        }
        if (f) std::fclose(f);
    }
    bool read_only() {
        return mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, "size=64k") == 0;
    }
};

const std::vector<std::string> RUN = {"--game", "drop", "--demo", "--seed", "3", "--frames", "12"};

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Each kind of output onto a disk that cannot take it: the good file at the
// name is kept byte for byte, nothing else is left, and the line says why.
TEST(Files, AFailedWriteKeepsTheGoodFileAndLeavesNothing) {
    const struct {
        const char* name;  // the output's file on the disk
        std::vector<std::string> (*args)(const small_disk&);
    } outputs[] = {
        {"s.ppm",
         [](const small_disk& d) {
             return std::vector<std::string>{"--shot", d / "s.ppm"};
         }},
        {"s.png",
         [](const small_disk& d) {
             return std::vector<std::string>{"--shot", d / "s.png"};
         }},
        {"c.gif",
         [](const small_disk& d) {
             return std::vector<std::string>{"--gif", d / "c.gif"};
         }},
        {"r.rec",
         [](const small_disk& d) {
             return std::vector<std::string>{"--record", d / "r.rec"};
         }},
        {"frame-00000.ppm",
         [](const small_disk& d) {
             return std::vector<std::string>{"--shot-dir", d.dir, "--shot-every", "100"};
         }},
        {"frame-00000.png",
         [](const small_disk& d) {
             return std::vector<std::string>{"--shot-dir", d.dir,           "--shot-every",
                                             "100",        "--shot-format", "png"};
         }},
    };
    const struct {
        const char* how;
        const char* why;
    } disks[] = {{"full", "No space left on device"}, {"read-only", "Read-only file system"}};
    for (const auto& disk_case : disks) {
        for (const auto& o : outputs) {
            small_disk disk;
            if (!disk.mounted) GTEST_SKIP() << "a tmpfs cannot be mounted here (needs root)";
            write_file(disk / o.name, "a good file from an earlier run\n");
            const std::string kind = disk_case.how;
            if (kind == "full") disk.fill();
            if (kind == "read-only") {
                ASSERT_TRUE(disk.read_only());
            }
            const auto before = names_in(disk.dir);
            const auto r = run_ombrix(with(RUN, o.args(disk)));
            EXPECT_EQ(r.code, 1) << kind << " " << o.name << ": " << r.err;
            // The one picture of --shot names its frame.
            const std::string frame = o.name[0] == 's' ? " at frame 0" : "";
            const std::string line =
                "[ombrix] FAILED to write " + (disk / o.name) + frame + ": " + disk_case.why + "\n";
            EXPECT_NE(r.err.find(line), std::string::npos) << r.err;
            EXPECT_EQ(slurp(disk / o.name), "a good file from an earlier run\n")
                << kind << " " << o.name;
            EXPECT_EQ(names_in(disk.dir), before) << kind << " " << o.name;
        }
    }
}

// A folder removed while its clip is being written: the clip cannot take its
// name, and the run says so instead of "wrote".
TEST(Files, AFolderThatDisappearsIsReported) {
    scratch tmp;
    const std::string dir = tmp / "clips", gif = dir + "/c.gif";
    mkdir(dir.c_str(), 0755);
    running run({"--game", "drop", "--demo", "--frames", "100000000", "--debug", "1", "--gif", gif},
                tmp.dir);
    ASSERT_GT(run.pid, 0);
    ASSERT_TRUE(reached(run, 2)) << "the clip never started";
    ASSERT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
    kill(run.pid, SIGTERM);
    EXPECT_EQ(run.wait(), 128 + SIGTERM);
    const std::string err = slurp(run.err_path);
    EXPECT_NE(err.find("[ombrix] FAILED to write " + gif + ": No such file or directory\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("wrote"), std::string::npos) << err;
}

// Killed while a clip is open and frames are being written, at frames the
// test has seen the run reach: what is in the folder is whole frames and
// nothing else, no clip and no temporary file of one.
TEST(Files, AKilledRunLeavesNoTemporaryFile) {
    for (const int frame : {1, 8, 29, 70, 141, 300}) {
        scratch tmp;
        const std::string dir = tmp / "out";
        mkdir(dir.c_str(), 0755);
        running run(
            {"--game", "drop", "--demo", "--seed", "5", "--frames", "100000000", "--debug", "1",
             "--gif", dir + "/c.gif", "--gif-scale", "3", "--shot-dir", dir, "--shot-every", "1"},
            tmp.dir);
        ASSERT_GT(run.pid, 0);
        ASSERT_TRUE(reached(run, frame)) << frame << ": " << run.state();
        kill(run.pid, SIGKILL);
        EXPECT_EQ(run.wait(), -1);
        const auto names = names_in(dir);
        EXPECT_GE(names.size(), static_cast<size_t>(frame)) << frame;
        for (const auto& name : names) {
            EXPECT_EQ(name.rfind("frame-", 0), 0u)
                << "killed after frame " << frame << ": " << name;
            EXPECT_EQ(slurp(dir + "/" + name).size(), 230415u) << frame << " " << name;
        }
    }
}

// Whatever is at an output's name, a link or another name of a file, is
// replaced: the output is a file of its own there, and what the link or the
// other name leads to is untouched.
TEST(Files, AnOutputReplacesALinkAtItsNameAndNeverWritesThroughIt) {
    const struct {
        const char* option;
        const char* name;
        const char* starts;  // the output's first bytes
    } outputs[] = {
        {"--record", "out.rec", "ombrix-recording 1\n"},
        {"--gif", "out.gif", "GIF89a"},
        {"--shot", "out.ppm", "P6\n"},
    };
    enum planted { SOFT, DANGLING, HARD };
    for (const auto& o : outputs) {
        for (const planted kind : {SOFT, DANGLING, HARD}) {
            scratch tmp;
            const std::string out = tmp / o.name, victim = tmp / "victim";
            const std::string where = std::string(o.option) + " over a " +
                                      (kind == SOFT       ? "link"
                                       : kind == DANGLING ? "dangling link"
                                                          : "hard link");
            if (kind != DANGLING) write_file(victim, "not yours\n");
            if (kind == HARD) {
                ASSERT_EQ(link(victim.c_str(), out.c_str()), 0);
            } else {
                ASSERT_EQ(symlink("victim", out.c_str()), 0);
            }
            const auto r = run_ombrix(with(RUN, {o.option, out}));
            EXPECT_EQ(r.code, 0) << where << ": " << r.err;
            struct stat st;
            ASSERT_EQ(lstat(out.c_str(), &st), 0) << where;
            EXPECT_TRUE(S_ISREG(st.st_mode)) << where;
            EXPECT_EQ(st.st_nlink, 1u) << where;
            EXPECT_EQ(slurp(out).rfind(o.starts, 0), 0u) << where;
            if (kind == DANGLING) {
                EXPECT_FALSE(exists(victim)) << where;
            } else {
                EXPECT_EQ(slurp(victim), "not yours\n") << where;
            }
            EXPECT_EQ(names_in(tmp.dir).size(), kind == DANGLING ? 1u : 2u) << where;
        }
    }
    // The recording made so replays.
    scratch tmp;
    ASSERT_EQ(symlink("victim", (tmp / "r.rec").c_str()), 0);
    ASSERT_EQ(run_ombrix(with(RUN, {"--record", tmp / "r.rec"})).code, 0);
    EXPECT_EQ(run_ombrix({"--replay", tmp / "r.rec", "--headless"}).code, 0);
}

// Outputs that are one file with each other or with the replayed recording:
// one line, exit code 1, nothing run, nothing written, the recording as it was.
TEST(Files, OnePathIsOneOutput) {
    scratch tmp;
    const std::string src = tmp / "src.rec", frames = tmp / "frames";
    mkdir(frames.c_str(), 0755);
    ASSERT_EQ(
        run_ombrix({"--game", "drop", "--demo", "--seed", "4", "--frames", "90", "--record", src})
            .code,
        0);
    // Comments and CRLF line ends, which a rewrite would drop.
    std::string text = slurp(src);
    text.insert(text.find("0-"), "# the piece goes through here\r\n");
    write_file(src, text);
    ASSERT_EQ(link(src.c_str(), (tmp / "hard.rec").c_str()), 0);
    ASSERT_EQ(symlink(src.c_str(), (tmp / "soft.rec").c_str()), 0);
    const std::vector<std::string> headless = {"--frames", "30", "--debug", "1"};
    const struct {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{"--replay", src, "--record", src},
         "ombrix: --record would overwrite the recording it replays (" + src +
             "); write it elsewhere, then move it; nothing was run\n"},
        {{"--replay", src, "--headless", "--record", tmp / "hard.rec"},
         "ombrix: --record would overwrite the recording it replays (" + (tmp / "hard.rec") +
             "); write it elsewhere, then move it; nothing was run\n"},
        {{"--replay", src, "--frames", "30", "--shot", tmp / "soft.rec"},
         "ombrix: --shot would overwrite the recording it replays (" + (tmp / "soft.rec") +
             "); write it elsewhere, then move it; nothing was run\n"},
        {with(headless, {"--record", tmp / "same", "--gif", tmp / "same"}),
         "ombrix: --record and --gif name the same file (" + (tmp / "same") +
             "); nothing was run\n"},
        {with(headless, {"--gif", tmp / "x.gif", "--shot", tmp / "frames/../x.gif"}),
         "ombrix: --gif and --shot name the same file (" + (tmp / "frames/../x.gif") +
             "); nothing was run\n"},
        {with(headless,
              {"--shot-dir", frames, "--shot-every", "5", "--shot", frames + "/frame-00010.ppm"}),
         "ombrix: --shot names a frame file of --shot-dir (" + frames +
             "/frame-00010.ppm); nothing was run\n"},
        // Without --frames the run would open a window: refused before that.
        {{"--replay", src, "--record", tmp / "soft.rec"},
         "ombrix: --record would overwrite the recording it replays (" + (tmp / "soft.rec") +
             "); write it elsewhere, then move it; nothing was run\n"},
    };
    for (const auto& c : cases) {
        const auto r = run_ombrix(c.args, {"DISPLAY"});
        EXPECT_EQ(r.code, 1) << c.line;
        EXPECT_EQ(r.err, c.line);
        EXPECT_EQ(slurp(src), text) << c.line;
        EXPECT_EQ(names_in(tmp.dir),
                  (std::vector<std::string>{"frames", "hard.rec", "soft.rec", "src.rec"}))
            << c.line;
        EXPECT_TRUE(names_in(frames).empty()) << c.line;
    }
    // A frame the folder never gets is free, and so is another name.
    const auto r =
        run_ombrix(with(headless, {"--shot-dir", frames, "--shot-every", "5", "--shot",
                                   frames + "/frame-00011.ppm", "--record", tmp / "again.rec"}));
    EXPECT_EQ(r.code, 0) << r.err;
}

// A link to a file not made yet names that file: writing through it would
// make it, so two outputs through such links, or one through a link and one
// by name, are one output; the chain is followed link by link, each relative
// one from its own folder.
TEST(Files, ALinkToAFileNotMadeYetIsThatFile) {
    scratch tmp;
    const std::string sub = tmp / "sub", real = tmp / "real";
    mkdir(sub.c_str(), 0755);
    mkdir(real.c_str(), 0755);
    ASSERT_EQ(symlink("s3.rec", (tmp / "alias3.rec").c_str()), 0);
    ASSERT_EQ(symlink("../c.gif", (sub + "/to-c").c_str()), 0);
    ASSERT_EQ(symlink("sub/to-c", (tmp / "chain").c_str()), 0);
    ASSERT_EQ(symlink(real.c_str(), (tmp / "folder").c_str()), 0);
    ASSERT_EQ(symlink((tmp / "folder/x.ppm").c_str(), (sub + "/abs").c_str()), 0);
    ASSERT_EQ(symlink("../folder/frame-00010.ppm", (sub + "/frame").c_str()), 0);
    const std::vector<std::string> run = {"--frames", "120"};
    const struct {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {with(run, {"--record", tmp / "alias3.rec", "--gif", tmp / "s3.rec"}),
         "ombrix: --record and --gif name the same file (" + (tmp / "s3.rec") +
             "); nothing was run\n"},
        {with(run, {"--record", tmp / "s3.rec", "--gif", tmp / "alias3.rec"}),
         "ombrix: --record and --gif name the same file (" + (tmp / "alias3.rec") +
             "); nothing was run\n"},
        {with(run, {"--gif", tmp / "c.gif", "--shot", tmp / "chain"}),
         "ombrix: --gif and --shot name the same file (" + (tmp / "chain") +
             "); nothing was run\n"},
        {with(run, {"--record", sub + "/abs", "--shot", real + "/x.ppm"}),
         "ombrix: --record and --shot name the same file (" + real + "/x.ppm); nothing was run\n"},
        {with(run, {"--shot-dir", real, "--shot-every", "5", "--shot", sub + "/frame"}),
         "ombrix: --shot names a frame file of --shot-dir (" + sub + "/frame); nothing was run\n"},
    };
    const auto before = names_in(tmp.dir);
    for (const auto& c : cases) {
        const auto r = run_ombrix(c.args);
        EXPECT_EQ(r.code, 1) << c.line;
        EXPECT_EQ(r.err, c.line);
        EXPECT_EQ(names_in(tmp.dir), before) << c.line;
        EXPECT_TRUE(names_in(real).empty()) << c.line;
    }
}

TEST(Files, OptionsThatNameNoFileOrFormat) {
    scratch tmp;
    const struct {
        std::vector<std::string> args;
        int code;
        std::string err;
    } cases[] = {
        // An unset shell variable: the frames would go to /.
        {{"--shot-dir", "", "--shot-every", "1"},
         1,
         "[ombrix] --shot-dir names no folder; nothing was run\n"},
        {{"--shot-dir", tmp.dir, "--shot-every", "5", "--shot-format", "jpg"},
         1,
         "ombrix: --shot-format takes png or ppm, not jpg; nothing was run\n"},
        {{"--shot-dir", tmp.dir, "--shot-every", "5", "--shot-format", "PNG"}, 0, ""},
    };
    for (const auto& c : cases) {
        const auto r = run_ombrix(with({"--frames", "6", "--seed", "2"}, c.args));
        EXPECT_EQ(r.code, c.code) << c.err;
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(names_in(tmp.dir), (std::vector<std::string>{"frame-00000.png", "frame-00005.png"}));
    EXPECT_EQ(slurp(tmp / "frame-00005.png").substr(1, 3), "PNG");
}

// A closed pipe on standard error ends the run as a signal does, and the
// recording and the clip are still finished.
TEST(Files, AClosedPipeStillFinishesTheFiles) {
    scratch tmp;
    const std::string rec = tmp / "r.rec", gif = tmp / "c.gif";
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    running run({"--game", "drop", "--demo", "--frames", "100000000", "--debug", "1", "--record",
                 rec, "--gif", gif},
                tmp.dir, {}, fds[1]);
    ASSERT_GT(run.pid, 0);
    close(fds[1]);
    // Read a few lines, as `| head` would, then go away.
    char buf[4096];
    size_t got = 0;
    while (got < 2000) {
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    close(fds[0]);
    EXPECT_EQ(run.wait(), 128 + SIGPIPE) << run.state();
    const auto lines = omx_test::lines_of(slurp(rec));
    ASSERT_GT(lines.size(), 8u);
    EXPECT_EQ(lines.back().rfind("end ", 0), 0u) << lines.back();
    const std::string clip = slurp(gif);
    ASSERT_GT(clip.size(), 33u);
    EXPECT_EQ(clip.substr(0, 6), "GIF89a");
    EXPECT_EQ(clip.back(), ';');  // the trailer
    EXPECT_EQ(run_ombrix({"--replay", rec, "--headless"}).code, 0);
}

// Killed at random moments, a run leaves a recording that replays up to its
// last full line, giving the very debug lines the run printed, frame files
// that are whole, and nothing else.
void kill_at_random(const std::vector<std::string>& env, int runs, int from_ms, int to_ms) {
    std::mt19937 pick(20261);
    std::uniform_int_distribution<int> delay(from_ms, to_ms);
    for (int i = 0; i < runs; ++i) {
        scratch tmp;
        const std::string rec = tmp / "r.rec", shots = tmp / "shots";
        mkdir(shots.c_str(), 0755);
        const int ms = delay(pick);
        std::vector<std::string> args = {
            "--game", "drop",     "--demo", "--players",  "2",   "--seed",       "20261", "--debug",
            "1",      "--record", rec,      "--shot-dir", shots, "--shot-every", "7"};
        if (env.empty()) args.insert(args.begin(), {"--frames", "100000000"});
        running run(args, tmp.dir, env);
        ASSERT_GT(run.pid, 0);
        usleep(static_cast<useconds_t>(ms) * 1000);
        kill(run.pid, SIGKILL);
        EXPECT_EQ(run.wait(), -1);
        const std::string where = "killed after " + std::to_string(ms) + " ms";
        // Killed before the recording opened: nothing to replay.
        if (!exists(rec)) continue;
        const auto replay = run_ombrix({"--replay", rec, "--headless", "--debug", "1"});
        EXPECT_EQ(replay.code, 0) << where << ": " << replay.err;
        const auto replayed = debug_lines(replay.err);
        const auto printed = debug_lines(slurp(run.err_path));
        ASSERT_LE(replayed.size(), printed.size()) << where;
        EXPECT_TRUE(std::equal(replayed.begin(), replayed.end(), printed.begin())) << where;
        for (const auto& name : names_in(shots)) {
            EXPECT_EQ(name.rfind("frame-", 0), 0u) << where << ": " << name;
            EXPECT_EQ(slurp(shots + "/" + name).size(), 230415u) << where << " " << name;
        }
        EXPECT_EQ(names_in(tmp.dir), (std::vector<std::string>{"err", "r.rec", "shots"})) << where;
    }
}

TEST(Files, ARecordingKilledAtAnyMomentReplays) {
    kill_at_random({}, 16, 20, 1500);
}

TEST(Files, AWindowedRecordingKilledAtAnyMomentReplays) {
    if (!omx_test::have_xvfb()) GTEST_SKIP() << "Xvfb is not installed";
    omx_test::xserver x("640x480x24");
    ASSERT_TRUE(x.ready()) << x.error();
    kill_at_random(x.env(), 4, 300, 2500);
}

}  // namespace
