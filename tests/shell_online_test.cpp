// Online play end to end: two real processes over loopback UDP, directly
// and through the fault relay. The host picks a free port and names it; every
// wait is bounded in time, and a process that overstays is killed.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <csignal>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/online_fixture.h"

using namespace omx_test;

namespace {

// Host and joiner, the joiner through the relay when `relay` has its options.
// `env` goes to the joiner only. With `watch`, a spectator with those
// options comes in once the host has printed `watch_after`, or before the
// joiner when that is null.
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
    std::vector<std::string> w = {"--watch", "127.0.0.1:" + std::to_string(port)};
    for (const std::string& a : watch) w.push_back(a == "WATCH_REC" ? dir + "/watch.rec" : a);
    if (!watch.empty() && !watch_after) {
        watcher = spawn(OMBRIX_BIN, dir, "watch", w);
        number_after(dir + "/watch.rec", "online watch");  // only waits for it: it is in
    }
    std::vector<std::string> j = {"--join", "127.0.0.1:" + std::to_string(port), "--record",
                                  dir + "/join.rec"};
    j.insert(j.end(), join_args.begin(), join_args.end());
    join = spawn(OMBRIX_BIN, dir, "join", j, env);
    if (!watch.empty()) {
        if (watch_after) {
            number_after(host.err, watch_after);  // only waits for it
            watcher = spawn(OMBRIX_BIN, dir, "watch", w);
        }
        s.watch_code = finish(watcher, 90);
        s.watch_err = slurp(watcher.err);
        s.watch_rec = slurp(dir + "/watch.rec");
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
        // A path of 60 ms each way, far beyond the input delay of one step,
        // faults, and a cut longer than the 2 s after which the connection
        // counts as lost.
        {"runner",
         "1",
         {"--delay", "60", "--jitter", "5", "--loss", "0.05", "--reorder", "0.02", "--cut",
          "2000:4500"}},
    };
    // Buttons that change every few steps on both sides.
    const std::string host_script = busy_script(20, 400, 10, {"left", "a", "right"});
    const std::string join_script = busy_script(25, 400, 10, {"right", "down", "a"});
    for (const scenario& c : cases) {
        SCOPED_TRACE(c.game);
        const session s = play({"--game", c.game, "--seed", "11", "--frames", "420", "--debug",
                                "60", "--input-delay", c.delay, "--script", host_script},
                               {"--frames", "420", "--debug", "60", "--input-delay", c.delay,
                                "--game", "drop", "--script", join_script},
                               c.relay);
        expect_one_game(s, 420, 60);
        EXPECT_NE(s.join_err.find("this side's are ignored"), std::string::npos);
        if (!c.relay.empty()) {
            EXPECT_GT(rollbacks_of(s.host_err, s.join_err), 0) << s.host_err << s.join_err;
        }
    }
}

// Only the host was given --frames: the joiner and a spectator end with it,
// at once and cleanly, and all three record the same steps to the same end.
TEST(Online, TheHostsLastFrameEndsTheSessionForTheJoinerAndTheSpectator) {
    const session s = play({"--game", "drop", "--seed", "6", "--frames", "300", "--debug", "60",
                            "--script", "10-80:left,100-160:a"},
                           {"--headless", "--debug", "60", "--script", "20-90:right"}, {}, {},
                           {"--headless", "--debug", "60", "--record", "WATCH_REC"}, nullptr);
    expect_one_game(s, 300, 60);
    EXPECT_EQ(s.watch_code, 0) << s.watch_err;
    EXPECT_EQ(debug_lines(s.watch_err), debug_lines(s.host_err));
    for (const std::string* rec : {&s.host_rec, &s.join_rec, &s.watch_rec})
        EXPECT_NE(rec->find("\nend 300\n"), std::string::npos) << *rec;
    EXPECT_EQ(without_role(s.watch_rec), without_role(s.host_rec));
    for (const std::string* err : {&s.join_err, &s.watch_err})
        EXPECT_EQ(err->find("the connection was lost"), std::string::npos) << *err;
}

// The way between the players goes for good once they play: each side says
// the connection was lost, and then only that the session ended for it.
TEST(Online, ASessionLostForGoodEndsWithoutSayingTheConnectionIsBack) {
    const std::string dir = temp_dir();
    process host, join, relay;
    reaper r{{&host, &join, &relay}};
    host = spawn(OMBRIX_BIN, dir, "host",
                 {"--host", "127.0.0.1:0", "--game", "drop", "--frames", "6000", "--debug", "60"});
    const int port = number_after(host.err, "waiting for a player on port ");
    ASSERT_GT(port, 0);
    relay = spawn(NET_RELAY_BIN, dir, "relay", {"--to", std::to_string(port), "--seconds", "120"});
    const int relayed = number_after(relay.out, "relay ");
    ASSERT_GT(relayed, 0);
    join = spawn(
        OMBRIX_BIN, dir, "join",
        {"--join", "127.0.0.1:" + std::to_string(relayed), "--frames", "6000", "--debug", "60"});
    // Both play (a confirmed line is out), then the relay is gone.
    const auto until = clock_type::now() + std::chrono::seconds(60);
    while (slurp(host.err).find("[f00060]") == std::string::npos && clock_type::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_NE(slurp(host.err).find("[f00060]"), std::string::npos) << slurp(host.err);
    kill(relay.pid, SIGKILL);
    finish(relay, 10);
    const int join_code = finish(join, 90), host_code = finish(host, 30);
    for (const auto& [code, err] :
         {std::pair{host_code, slurp(host.err)}, std::pair{join_code, slurp(join.err)}}) {
        EXPECT_EQ(code, 1) << err;
        const size_t lost = err.rfind("[ombrix] online: the connection was lost at step ");
        ASSERT_NE(lost, std::string::npos) << err;
        EXPECT_EQ(err.find("the connection is back", lost), std::string::npos) << err;
        EXPECT_NE(err.find("[ombrix] online: the session ended: the connection was lost\n", lost),
                  std::string::npos)
            << err;
    }
}

// Each step's held buttons of both players, from a recording's runs.
std::vector<std::array<std::string, 2>> held_of(const std::string& rec) {
    std::vector<std::array<std::string, 2>> steps;
    for (const std::string& l : lines_of(rec)) {
        std::istringstream in(l);
        std::string range, p1, p2, extra;
        if (!(in >> range >> p1 >> p2) || (in >> extra) || p1 == "check" ||
            range.find_first_not_of("0123456789-") != std::string::npos)
            continue;
        const int from = std::atoi(range.c_str());
        const size_t dash = range.find('-');
        const int to = dash == std::string::npos ? from : std::atoi(range.c_str() + dash + 1);
        if (from != static_cast<int>(steps.size()) || to < from) return {};
        for (int i = from; i <= to; ++i) steps.push_back({p1, p2});
    }
    return steps;
}

TEST(Online, ASidesOwnOverlayHoldsNothingWhileTheGameGoesOnUnderIt) {
    // The overlay opens at step 60, moves, and is closed with B at 130 (held
    // to 140); a button pressed after it is sent again from `after`.
    struct scenario {
        const char* what;
        int side;  // the player whose side opens it
        std::vector<std::string> game;
        const char* overlay;
        const char* other;
        int after;
    };
    const scenario cases[] = {
        // In a game START opens it; the host runs on under it.
        {"joiner in runner",
         1,
         {"--game", "runner"},
         "20-40:right,60-70:start,90-95:down,110-115:down,130-140:b,150-170:a",
         "10-300:right",
         150},
        // On the launcher SELECT opens it, and the B that closes it must not
        // reach the launcher, where it would quit.
        {"host on the launcher",
         0,
         {},
         "60-70:select,90-95:down,130-140:b,150-160:right",
         "30-200:down",
         150},
    };
    for (const scenario& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> host = {
            "--seed",  "4",  "--frames", "300",
            "--debug", "30", "--script", c.side == 0 ? c.overlay : c.other};
        host.insert(host.end(), c.game.begin(), c.game.end());
        const session s = play(
            host,
            {"--frames", "300", "--debug", "30", "--script", c.side == 1 ? c.overlay : c.other},
            {});
        const bool in_game = !c.game.empty();
        expect_one_game(s, 300, 30, in_game);
        const auto held = held_of(s.host_rec);
        ASSERT_EQ(held.size(), 300u) << s.host_rec;
        // The first step at which this side held something while its overlay
        // was open, and the first at which the B that closed it was sent.
        int held_open = -1, sent_b = -1;
        bool other_played = false;
        for (int i = 0; i < 300; ++i) {
            const std::string mine = held[i][c.side];
            if (i >= 60 && i < c.after && mine != "-" && held_open < 0) held_open = i;
            if (("+" + mine + "+").find("+b+") != std::string::npos && sent_b < 0) sent_b = i;
            other_played |= i >= 60 && i < c.after && held[i][1 - c.side] != "-";
        }
        EXPECT_EQ(held_open, -1);
        EXPECT_EQ(sent_b, -1);
        EXPECT_TRUE(other_played);
        EXPECT_NE(held[c.after][c.side], "-") << "the overlay stayed open";
        // Not frozen: the shared game moved on while the overlay was open.
        const auto lines = debug_lines(s.host_err);
        if (in_game && lines.size() > 120 / 30) {
            EXPECT_NE(lines[60 / 30], lines[120 / 30]);
        }
    }
}

TEST(Online, QuitToMenuInOneSidesOverlayEndsTheSessionForBoth) {
    // Up from RESUME wraps to QUIT TO MENU.
    const session s = play({"--game", "capsule", "--seed", "3", "--frames", "420", "--debug", "60",
                            "--script", "20-300:left"},
                           {"--frames", "420", "--debug", "60", "--script",
                            "30-50:right,60-65:start,80-85:up,100-105:a"},
                           {});
    EXPECT_EQ(s.join_code, 0) << s.join_err;
    EXPECT_EQ(s.host_code, 1) << s.host_err;
    EXPECT_NE(s.host_err.find("[ombrix] online: the session ended: the other side quit\n"),
              std::string::npos)
        << s.host_err;
    EXPECT_EQ(s.join_err.find("the session ended"), std::string::npos) << s.join_err;
    for (const std::string* err : {&s.host_err, &s.join_err}) {
        EXPECT_NE(summary_of(*err).find("parted=0"), std::string::npos) << *err;
        // It ended there, long before its last step.
        EXPECT_EQ(debug_lines(*err).size(), 2u) << *err;
    }
}

TEST(Online, ASpectatorComingInLateSeesTheGameTheyPlayed) {
    const session s =
        play({"--game", "runner", "--demo", "--seed", "9", "--frames", "480", "--debug", "60"},
             {"--frames", "480", "--debug", "60"}, {}, {},
             {"--frames", "480", "--debug", "60", "--record", "WATCH_REC"}, "[f00180]");
    ASSERT_EQ(s.host_code, 0) << s.host_err;
    ASSERT_EQ(s.watch_code, 0) << s.watch_err;
    const auto host = debug_lines(s.host_err), watch = debug_lines(s.watch_err);
    ASSERT_FALSE(watch.empty()) << s.watch_err;
    // It came in after the players had gone on, and from there saw what they saw.
    EXPECT_GT(watch.front(), host.front());
    EXPECT_EQ(std::vector<std::string>(host.end() - static_cast<long>(watch.size()), host.end()),
              watch);
    // Its steps start where it came in: it records nothing, and says so.
    EXPECT_NE(s.watch_err.find("so --record is ignored"), std::string::npos) << s.watch_err;
    EXPECT_EQ(s.watch_rec, "");
}

TEST(Online, ASpectatorFromTheStartRecordsWhatThePlayersRecord) {
    const session s = play({"--game", "capsule", "--seed", "4", "--frames", "300", "--debug", "60",
                            "--script", "10-80:left,100-160:a"},
                           {"--frames", "300", "--debug", "60", "--script", "20-90:right"}, {}, {},
                           {"--headless", "--debug", "60", "--record", "WATCH_REC"}, nullptr);
    ASSERT_EQ(s.host_code, 0) << s.host_err;
    ASSERT_EQ(s.watch_code, 0) << s.watch_err;
    EXPECT_EQ(debug_lines(s.watch_err), debug_lines(s.host_err));
    EXPECT_NE(s.watch_rec.find("\nonline watch\n"), std::string::npos) << s.watch_rec;
    EXPECT_EQ(without_role(s.watch_rec), without_role(s.host_rec));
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
    // The whole state is put right, not only what the lines show: the last
    // checksum both recorded is the same.
    auto last_check = [](const std::string& rec) {
        std::string last;
        for (const std::string& l : lines_of(rec))
            if (l.find(" check ") != std::string::npos) last = l;
        return last;
    };
    EXPECT_NE(last_check(s.host_rec), "");
    EXPECT_EQ(last_check(s.host_rec), last_check(s.join_rec));
}

// Online each side plays with player 1's keys, so the joiner's legend names
// them for player 2 as well; both sides and a replay of either recording
// draw the same picture.
TEST(Online, BothSidesAndTheReplayDrawPlayerTwosKeysAsPlayerOnes) {
    const scratch dir;
    const std::string at = "40";
    const session s = play({"--game", "drop", "--seed", "5", "--frames", "60", "--shot",
                            dir / "host.ppm", "--shot-at", at},
                           {"--frames", "60", "--shot", dir / "join.ppm", "--shot-at", at}, {});
    ASSERT_EQ(s.host_code, 0) << s.host_err;
    ASSERT_EQ(s.join_code, 0) << s.join_err;
    write_file(dir / "join.rec", s.join_rec);
    const run_result replay = run_ombrix({"--replay", dir / "join.rec", "--headless", "--shot",
                                          dir / "replay.ppm", "--shot-at", at});
    ASSERT_EQ(replay.code, 0) << replay.err;
    const run_result alone =
        run_ombrix({"--game", "drop", "--players", "2", "--seed", "5", "--frames", "41", "--shot",
                    dir / "alone.ppm", "--shot-at", at});
    ASSERT_EQ(alone.code, 0) << alone.err;
    const ppm host = read_ppm(dir / "host.ppm"), join = read_ppm(dir / "join.ppm"),
              again = read_ppm(dir / "replay.ppm"), offline = read_ppm(dir / "alone.ppm");
    ASSERT_EQ(host.w, 320);
    EXPECT_EQ(join.px, host.px);
    EXPECT_EQ(again.px, host.px);
    // Between the wells: player 1's line as offline, player 2's line not.
    auto strip_differs = [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = 100; x < 220; ++x)
                if (host.at(x, y) != offline.at(x, y)) return true;
        return false;
    };
    ASSERT_EQ(offline.w, 320);
    EXPECT_FALSE(strip_differs(150, 158));
    EXPECT_TRUE(strip_differs(162, 170));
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

// Eight spectators and the joiner take every seat: a ninth spectator and a
// third player still reach the host, hear at once that the session is full,
// and exit 1, while the seats play on to the end.
TEST(Online, PeersPastTheSeatsAreToldTheSessionIsFullAndExitOne) {
    const std::string dir = temp_dir();
    std::array<process, 8> watchers;
    process host, join, ninth, third;
    reaper r{{&host, &join, &ninth, &third}};
    for (process& w : watchers) r.all.push_back(&w);
    host = spawn(OMBRIX_BIN, dir, "host", {"--host", "127.0.0.1:0", "--frames", "600"});
    const int port = number_after(host.err, "waiting for a player on port ");
    ASSERT_GT(port, 0);
    const std::string at = "127.0.0.1:" + std::to_string(port);
    for (size_t i = 0; i < watchers.size(); ++i) {
        const std::string name = "watch" + std::to_string(i);
        watchers[i] =
            spawn(OMBRIX_BIN, dir, name,
                  {"--watch", at, "--frames", "600", "--record", dir + "/" + name + ".rec"});
    }
    for (size_t i = 0; i < watchers.size(); ++i)
        number_after(dir + "/watch" + std::to_string(i) + ".rec", "online watch");  // it is in
    join = spawn(OMBRIX_BIN, dir, "join",
                 {"--join", at, "--frames", "600", "--record", dir + "/join.rec"});
    number_after(dir + "/join.rec", "online join");
    const auto asked = clock_type::now();
    ninth = spawn(OMBRIX_BIN, dir, "ninth", {"--watch", at, "--frames", "60"});
    third = spawn(OMBRIX_BIN, dir, "third", {"--join", at, "--frames", "60"});
    EXPECT_EQ(finish(ninth, 20), 1);
    EXPECT_EQ(finish(third, 20), 1);
    // Told within a hello or two; the bound leaves room for a loaded machine.
    EXPECT_LT(clock_type::now() - asked, std::chrono::seconds(8));
    for (const process* p : {&ninth, &third})
        EXPECT_NE(slurp(p->err).find("online: the session ended: the session is full\n"),
                  std::string::npos)
            << slurp(p->err);
    EXPECT_EQ(finish(join, 60), 0) << slurp(join.err);
    EXPECT_EQ(finish(host, 30), 0) << slurp(host.err);
    for (process& w : watchers) EXPECT_EQ(finish(w, 30), 0) << slurp(w.err);
}

}  // namespace

namespace {

TEST(Online, APeerWithoutTheHostsCodeGetsNoSeatAndSaysWhatToGive) {
    const std::string dir = temp_dir();
    process host, peer;
    reaper r{{&host, &peer}};
    host = spawn(OMBRIX_BIN, dir, "host",
                 {"--host", "127.0.0.1:0", "--code", "new", "--frames", "120", "--debug", "60"});
    const int port = number_after(host.err, "waiting for a player on port ");
    ASSERT_GT(port, 0);
    const std::string text = slurp(host.err), marker = "[ombrix] online: code ";
    const size_t at = text.find(marker);
    ASSERT_NE(at, std::string::npos) << text;
    const std::string code = text.substr(at + marker.size(), 11);
    const std::string addr = "127.0.0.1:" + std::to_string(port);
    struct row {
        const char* name;
        std::vector<std::string> args;
        const char* says;
    } const rows[] = {
        {"a wrong code", {"--join", addr, "--code", "ABC-DEF-GHJ"}, "takes another code, or none"},
        {"no code", {"--join", addr}, "asks for a session code: give it with --code"},
        {"a spectator's wrong code", {"--watch", addr, "--code", "abc"}, "takes another code"},
    };
    for (const row& w : rows) {
        SCOPED_TRACE(w.name);
        std::vector<std::string> a = w.args;
        a.insert(a.end(), {"--frames", "120"});
        peer = spawn(OMBRIX_BIN, dir, "peer", a);
        EXPECT_EQ(finish(peer, 10), 1);
        const std::string err = slurp(peer.err);
        EXPECT_NE(err.find(w.says), std::string::npos) << err;
        EXPECT_EQ(summary_of(err), "") << err;
    }
    // The seat is still free for the code, typed in small letters without dashes.
    std::string typed;
    for (const char c : code)
        if (c != '-') typed += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    peer = spawn(OMBRIX_BIN, dir, "peer",
                 {"--join", addr, "--code", typed, "--frames", "120", "--debug", "60"});
    EXPECT_EQ(finish(peer, 30), 0) << slurp(peer.err);
    EXPECT_EQ(finish(host, 30), 0) << slurp(host.err);
    EXPECT_NE(summary_of(slurp(host.err)).find("parted=0"), std::string::npos);
    EXPECT_EQ(debug_lines(slurp(host.err)), debug_lines(slurp(peer.err)));
}

}  // namespace
