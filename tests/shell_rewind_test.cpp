// Rewind in a real window: Backspace held under Xvfb through xdotool plays
// the last steps backwards, release plays on, and the session's recording
// replays headless to the same debug lines. Skipped without Xvfb or xdotool.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness.h"
#include "tests/xserver.h"

namespace {

const char* XDOTOOL = "/usr/bin/xdotool";

// The debug line's text after its "[f%05d] " prefix, by step.
std::map<int, std::string> by_step(const std::vector<std::string>& lines) {
    std::map<int, std::string> out;
    for (const auto& l : lines) out[std::stoi(l.substr(2, 5))] = l.substr(8);
    return out;
}

TEST(RewindWindow, HeldBackspacePlaysBackAndTheRecordingReplays) {
    if (!omx_test::have_xvfb() || access(XDOTOOL, X_OK) != 0)
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    omx_test::xserver x("640x480x24");
    ASSERT_TRUE(x.ready()) << x.error();
    const std::string dir = omx_test::temp_dir();
    const std::string rec = dir + "/s.rec", err = dir + "/err";
    // The program in the background, the keys from a shell beside it: the
    // window is found by its title, then Backspace is held for a second.
    const std::string script =
        "\"$1\" --game runner --demo --seed 41 --debug 1 --record \"$2\" 2>\"$3\" & "
        "w=$(timeout 30 " +
        std::string(XDOTOOL) +
        " search --sync --onlyvisible --name '^ombrix$' | head -n 1); "
        "if [ -z \"$w\" ]; then kill $!; wait; exit 3; fi; "
        "xdotool windowfocus --sync $w sleep 2 keydown BackSpace sleep 1 keyup BackSpace "
        "sleep 1 key Escape sleep 0.5 key Escape; wait $!";
    const auto r =
        omx_test::run_program("/bin/sh", {"-c", script, "sh", OMBRIX_BIN, rec, err}, x.env());
    const std::string windowed_err = omx_test::slurp(err);
    ASSERT_EQ(r.code, 0) << r.err << windowed_err;

    // The held key is in the recording as one rewind per step.
    std::vector<int> rewinds;
    for (const auto& line : omx_test::lines_of(omx_test::slurp(rec))) {
        std::istringstream words(line);
        int step = 0;
        std::string what;
        if (words >> step >> what && what == "rewind") rewinds.push_back(step);
    }
    ASSERT_GE(rewinds.size(), 20u) << omx_test::slurp(rec);
    // The first held run: its last rewound step shows the state as many
    // steps before the run began as the run is long.
    size_t n = 1;
    while (n < rewinds.size() && rewinds[n] == rewinds[0] + static_cast<int>(n)) ++n;
    const int first = rewinds[0], last = rewinds[n - 1];
    const auto windowed = omx_test::debug_lines(windowed_err);
    auto text = by_step(windowed);
    ASSERT_TRUE(text.count(last) && text.count(2 * first - last - 2)) << first << " " << last;
    EXPECT_EQ(text[last], text[2 * first - last - 2]);
    EXPECT_NE(text[last], text[first - 1]);
    // Released, it plays on from there.
    ASSERT_TRUE(text.count(last + 1));
    EXPECT_NE(text[last + 1], text[last]);

    const auto replay = omx_test::run_ombrix({"--replay", rec, "--headless", "--debug", "1"});
    EXPECT_EQ(replay.code, 0) << replay.err;
    const auto replayed = omx_test::debug_lines(replay.err);
    ASSERT_FALSE(replayed.empty());
    EXPECT_EQ(replayed.back(), windowed.back());
    EXPECT_EQ(replayed, windowed);
    std::remove(rec.c_str());
    std::remove(err.c_str());
    rmdir(dir.c_str());
}

}  // namespace
