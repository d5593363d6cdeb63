// The computer opponent through the real binary: it wins against a player who
// does nothing, its levels play differently, rolling back and running again
// sees the same player 2, and online play and unknown levels are refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/harness.h"

using omx_test::debug_lines;
using omx_test::run_ombrix;

namespace {

struct drop_line {
    int lines[2];
    int over[2];
};

// "[fNNNNN] P1 sc=.. ln=.. lv=.. over=.. | P2 ..." read back.
drop_line read_drop(const std::string& l) {
    drop_line d{};
    int score[2], level[2];
    const size_t at = l.find("P1 ");
    EXPECT_EQ(
        std::sscanf(l.c_str() + at, "P1 sc=%d ln=%d lv=%d over=%d | P2 sc=%d ln=%d lv=%d over=%d",
                    &score[0], &d.lines[0], &level[0], &d.over[0], &score[1], &d.lines[1],
                    &level[1], &d.over[1]),
        8)
        << l;
    return d;
}

std::vector<std::string> drop_run(const char* level, const char* seed, int frames) {
    const auto r = run_ombrix({"--game", "drop", "--cpu", level, "--seed", seed, "--frames",
                               std::to_string(frames), "--debug", "60"});
    EXPECT_EQ(r.code, 0) << r.err;
    return debug_lines(r.err);
}

}  // namespace

// Player 1 holds nothing, so its pieces pile up where they enter; the
// computer at hard clears rows and is still playing when player 1 tops out.
TEST(Cpu, HardBeatsAnIdlePlayerOneInDrop) {
    for (const char* seed : {"1", "5", "77"}) {
        bool ended = false;
        for (const auto& l : drop_run("hard", seed, 9000)) {
            const drop_line d = read_drop(l);
            if (!d.over[0] && !d.over[1]) continue;
            EXPECT_EQ(d.over[0], 1) << "seed " << seed << ": " << l;
            EXPECT_EQ(d.over[1], 0) << "seed " << seed << ": " << l;
            EXPECT_GT(d.lines[1], 0) << "seed " << seed << ": " << l;
            ended = true;
            break;
        }
        EXPECT_TRUE(ended) << "seed " << seed << ": the match never ended";
    }
}

// The same well, dealt the same pieces: a quicker, surer computer clears more.
TEST(Cpu, LevelsClearMoreRowsTheHarderTheyAre) {
    int lines[3] = {};
    const char* levels[3] = {"easy", "normal", "hard"};
    for (int i = 0; i < 3; ++i) {
        const auto out = drop_run(levels[i], "5", 6000);
        ASSERT_FALSE(out.empty());
        lines[i] = read_drop(out.back()).lines[1];
    }
    EXPECT_LT(lines[0], lines[1]);
    EXPECT_LT(lines[1], lines[2]);
}

// A rollback runs its steps again with the buttons they had: the computer's
// player 2 is part of the input, not planned again from a rolled-back state.
TEST(Cpu, RollingBackChangesNothing) {
    for (const char* game : {"drop", "capsule", "runner"}) {
        const std::vector<std::string> args = {"--game", game,       "--cpu", "normal",  "--seed",
                                               "9",      "--frames", "1500",  "--debug", "5"};
        const auto plain = run_ombrix(args);
        auto rolled_args = args;
        rolled_args.insert(rolled_args.end(), {"--synctest", "8"});
        const auto rolled = run_ombrix(rolled_args);
        ASSERT_EQ(rolled.code, 0) << game << ": " << rolled.err;
        EXPECT_NE(rolled.out.find(" 0 differences"), std::string::npos) << game << rolled.out;
        EXPECT_EQ(debug_lines(rolled.err), debug_lines(plain.err)) << game;
    }
}

TEST(Cpu, RefusedOnlineAndForAnUnknownLevel) {
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--cpu", "expert", "--frames", "1"},
         "ombrix: --cpu takes easy, normal or hard, not 'expert'\n"},
        {{"--cpu", "off", "--frames", "1"},
         "ombrix: --cpu takes easy, normal or hard, not 'off'\n"},
        {{"--cpu", "hard", "--host", "0"}, "ombrix: an online session takes no --cpu\n"},
        {{"--cpu", "easy", "--join", "127.0.0.1:1"}, "ombrix: an online session takes no --cpu\n"},
        {{"--cpu", "easy", "--watch", "127.0.0.1:1"}, "ombrix: an online session takes no --cpu\n"},
    };
    for (const auto& c : cases) {
        const auto r = run_ombrix(c.args);
        EXPECT_EQ(r.code, 2) << c.args[1];
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(r.out, "");
    }
}
