// Online play end to end: two real processes over loopback UDP, directly
// and through the fault relay. The host picks a free port and names it; every
// wait is bounded in time, and a process that overstays is killed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/online_fixture.h"

using namespace omx_test;

namespace {

// Host and joiner, the joiner through the relay when `relay` has its options.
// `env` goes to the joiner only. With `watch`, a spectator with those
// options comes in once the host has printed `watch_after`.
session play(const std::vector<std::string>& host_args, const std::vector<std::string>& join_args,
             const std::vector<std::string>& relay, const std::vector<std::string>& env = {},
             const std::vector<std::string>& watch = {}, const char* watch_after = "") {
    session s;
    const std::string dir = temp_dir();
    process host, join, relay_p, watcher;
    reaper r{{&host, &join, &relay_p, &watcher}};
    std::vector<std::string> h = {"--host", "127.0.0.1:0", "--record", dir + "/host.rec"};
    h.insert(h.end(), host_args.begin(), host_args.end());
    host = spawn(OMBRIX_BIN, dir, "host", h);
    int port = number_after(host.err, "waiting for a player on port ");
    EXPECT_GT(port, 0);
    if (port <= 0) return s;
    if (!relay.empty()) {
        std::vector<std::string> a = {"--to", std::to_string(port), "--seconds", "60"};
        a.insert(a.end(), relay.begin(), relay.end());
        relay_p = spawn(NET_RELAY_BIN, dir, "relay", a);
        port = number_after(relay_p.out, "relay ");
        EXPECT_GT(port, 0);
        if (port <= 0) return s;
    }
    std::vector<std::string> j = {"--join", "127.0.0.1:" + std::to_string(port), "--record",
                                  dir + "/join.rec"};
    j.insert(j.end(), join_args.begin(), join_args.end());
    join = spawn(OMBRIX_BIN, dir, "join", j, env);
    if (!watch.empty()) {
        number_after(host.err, watch_after);  // only waits for it
        std::vector<std::string> w = {"--watch", "127.0.0.1:" + std::to_string(port)};
        w.insert(w.end(), watch.begin(), watch.end());
        watcher = spawn(OMBRIX_BIN, dir, "watch", w);
        s.watch_code = finish(watcher, 90);
        s.watch_err = slurp(watcher.err);
    }
    finish_players(s, host, join, dir);
    return s;
}

TEST(Online, TwoProcessesPlayOneGameDirectlyAndThroughTheFaultRelay) {
    struct scenario {
        const char* game;
        const char* delay;
        std::vector<std::string> relay;
    };
    const scenario cases[] = {
        {"capsule", "2", {}},
        // Delay beyond the input delay (rollbacks), faults, and a cut longer
        // than the 2 s after which the connection counts as lost.
        {"runner",
         "1",
         {"--delay", "25", "--jitter", "5", "--loss", "0.05", "--reorder", "0.02", "--cut",
          "2000:4500"}},
    };
    for (const scenario& c : cases) {
        SCOPED_TRACE(c.game);
        const session s = play({"--game", c.game, "--seed", "11", "--frames", "420", "--debug",
                                "60", "--input-delay", c.delay, "--script", "20-90:left,100-200:a"},
                               {"--frames", "420", "--debug", "60", "--input-delay", c.delay,
                                "--game", "drop", "--script", "30-120:right,150-260:down"},
                               c.relay);
        expect_one_game(s, 420, 60);
        EXPECT_NE(s.join_err.find("this side's are ignored"), std::string::npos);
        if (!c.relay.empty()) {
            EXPECT_EQ(summary_of(s.host_err).find("rollbacks=0 "), std::string::npos) << s.host_err;
        }
    }
}

TEST(Online, ASpectatorComingInLateSeesTheGameTheyPlayed) {
    const session s =
        play({"--game", "runner", "--demo", "--seed", "9", "--frames", "480", "--debug", "60"},
             {"--frames", "480", "--debug", "60"}, {}, {}, {"--frames", "480", "--debug", "60"},
             "[f00180]");
    ASSERT_EQ(s.host_code, 0) << s.host_err;
    ASSERT_EQ(s.watch_code, 0) << s.watch_err;
    const auto host = debug_lines(s.host_err), watch = debug_lines(s.watch_err);
    ASSERT_FALSE(watch.empty()) << s.watch_err;
    // It came in after the players had gone on, and from there saw what they saw.
    EXPECT_GT(watch.front(), host.front());
    EXPECT_EQ(std::vector<std::string>(host.end() - static_cast<long>(watch.size()), host.end()),
              watch);
}

TEST(Online, ACorruptedSideIsFoundAndPutRightByTheHostsState) {
    const session s =
        play({"--game", "drop", "--demo", "--seed", "5", "--frames", "360", "--debug", "60"},
             {"--frames", "360", "--debug", "60"}, {}, {"OMBRIX_TEST_CORRUPT_AT=100"});
    ASSERT_EQ(s.host_code, 0) << s.host_err;
    ASSERT_EQ(s.join_code, 0) << s.join_err;
    for (const std::string* err : {&s.host_err, &s.join_err}) {
        EXPECT_NE(err->find("[ombrix] online: the peers parted at step 110\n"), std::string::npos)
            << *err;
        EXPECT_NE(summary_of(*err).find("parted=1 "), std::string::npos) << *err;
    }
    const auto host = debug_lines(s.host_err), join = debug_lines(s.join_err);
    ASSERT_FALSE(host.empty());
    EXPECT_EQ(host.back(), join.back());
}

TEST(Online, DifferentVersionsRefuseEachOtherOnBothSides) {
    const session s = play({"--game", "drop", "--frames", "60"}, {"--frames", "60"}, {},
                           {"OMBRIX_TEST_VERSION=0.0.1-other"});
    EXPECT_EQ(s.host_code, 1);
    EXPECT_EQ(s.join_code, 1);
    for (const std::string* err : {&s.host_err, &s.join_err}) {
        EXPECT_NE(err->find("ombrix: online: this side runs version "), std::string::npos) << *err;
        EXPECT_NE(err->find("0.0.1-other"), std::string::npos) << *err;
        EXPECT_TRUE(summary_of(*err).empty()) << *err;
    }
}

}  // namespace
