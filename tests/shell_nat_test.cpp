// Meeting by a room's code across a simulated internet: a broker and a TURN
// server on it, homes behind NATs whose lines delay (150 ms round trip
// between two homes) and lose (about 5 % each way). Two cone homes play
// directly, watched from a third; two symmetric ones, and a cone one and a
// symmetric one, between which no direct path exists, play through the
// relay. The sessions run at once, and the broker goes away in the middle
// of them. Needs root and the tools (nat_fixture.h); skips with
// a line otherwise.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/nat_fixture.h"
#include "tests/online_fixture.h"

using namespace omx_test;

namespace {

constexpr int FRAMES = 3600;
constexpr int DEBUG_EVERY = 300;

// The room code the host printed, within 20 s, or "".
std::string room_code(const std::string& err_path) {
    const std::string said = "[ombrix] online: room ";
    const auto end = clock_type::now() + std::chrono::seconds(20);
    while (clock_type::now() < end) {
        const std::string err = slurp(err_path);
        const size_t at = err.find(said);
        const size_t nl = at == std::string::npos ? at : err.find('\n', at);
        if (nl != std::string::npos) return err.substr(at + said.size(), nl - at - said.size());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return "";
}

// A figure of the OMBRIX_NET_STATS line: "udp=N" after "sent:" or "received:".
int udp_rate(const std::string& err, const char* way) {
    for (const std::string& l : lines_of(err)) {
        if (l.rfind("[ombrix] online figures:", 0) != 0) continue;
        const size_t at = l.find(way);
        const size_t udp = at == std::string::npos ? at : l.find("udp=", at);
        if (udp != std::string::npos) return std::atoi(l.c_str() + udp + 4);
    }
    return -1;
}

std::string path_of(const std::string& err) {
    const std::string line = summary_of(err);
    const size_t at = line.find(" path=");
    return at == std::string::npos ? "" : line.substr(at + 6);
}

struct pair_run {
    std::string name, host_home, join_home, game, want_path;
    std::string watch_home;  // a spectator's, or ""
    int max_rate = 0;
    process host, join, watch;
    session s;
};

class OnlineNat : public ::testing::Test {
protected:
    static std::unique_ptr<internet> net;
    static std::string cone_a, cone_b, sym_b, sym_c, cone_d, sym_e, cone_f;
    static void SetUpTestSuite() {
        net = std::make_unique<internet>();
        if (!net->skip.empty()) return;
        for (const char* tool : {"vde_switch", "wirefilter", "mosquitto"})
            if (internet::program(tool).empty()) {
                net->skip = std::string("no ") + tool + " here";
                return;
            }
        net->start_broker();
        // 37 and 38 ms each way on the two lines of a pair: 150 ms between
        // them; 2.5 % lost on each line, about 5 % each way between two homes.
        cone_a = net->home(1, false, "37", "2.5");
        cone_b = net->home(2, false, "38", "2.5");
        sym_b = net->home(3, true, "37", "2.5");
        sym_c = net->home(4, true, "38", "2.5");
        cone_d = net->home(5, false, "37", "2.5");
        sym_e = net->home(6, true, "38", "2.5");
        cone_f = net->home(7, false, "38", "2.5");
    }
    static void TearDownTestSuite() { net.reset(); }
    void SetUp() override {
        if (!net->skip.empty()) GTEST_SKIP() << net->skip;
        if (net->turn && !net->turn->skip.empty()) GTEST_SKIP() << net->turn->skip;
        ASSERT_EQ(net->failed, "");
        ASSERT_TRUE(net->turn->ready()) << "coturn did not start:\n" << net->turn->log();
    }

    // Starts the host of `p` and, once it shows its code, the joiner.
    void start(pair_run& p) {
        const std::string& dir = net->dir.dir;
        const std::vector<std::string> env = {"OMBRIX_TURN_PASSWORD=secret-word",
                                              "OMBRIX_NET_STATS=1"};
        const std::vector<std::string> common = {"--broker",    "198.18.0.1",
                                                 "--turn",      "198.18.0.1",
                                                 "--turn-user", "player",
                                                 "--frames",    std::to_string(FRAMES),
                                                 "--debug",     std::to_string(DEBUG_EVERY)};
        std::vector<std::string> h = {"netns",
                                      "exec",
                                      p.host_home,
                                      OMBRIX_BIN,
                                      "--host",
                                      "--record",
                                      dir + "/" + p.name + "-host.rec",
                                      "--game",
                                      p.game,
                                      "--seed",
                                      "7",
                                      "--script",
                                      busy_script(20, FRAMES, 10, {"left", "a", "right"})};
        h.insert(h.end(), common.begin(), common.end());
        p.host = spawn(internet::program("ip").c_str(), dir, p.name + "-host", h, env);
        const std::string code = room_code(p.host.err);
        ASSERT_FALSE(code.empty()) << slurp(p.host.err);
        std::vector<std::string> j = {
            "netns",     "exec",
            p.join_home, OMBRIX_BIN,
            "--join",    code,
            "--record",  dir + "/" + p.name + "-join.rec",
            "--script",  busy_script(25, FRAMES, 10, {"right", "down", "a"})};
        j.insert(j.end(), common.begin(), common.end());
        p.join = spawn(internet::program("ip").c_str(), dir, p.name + "-join", j, env);
        if (p.watch_home.empty()) return;
        std::vector<std::string> w = {"netns", "exec", p.watch_home, OMBRIX_BIN, "--watch", code};
        w.insert(w.end(), common.begin(), common.end());
        p.watch = spawn(internet::program("ip").c_str(), dir, p.name + "-watch", w, env);
    }

    void finish_pair(pair_run& p) {
        session& s = p.s;
        s.join_code = finish(p.join, 180);
        s.host_code = finish(p.host, 30);
        if (!p.watch_home.empty()) {
            s.watch_code = finish(p.watch, 30);
            s.watch_err = slurp(p.watch.err);
        }
        s.host_err = slurp(p.host.err);
        s.join_err = slurp(p.join.err);
        s.host_rec = slurp(net->dir / (p.name + "-host.rec"));
        s.join_rec = slurp(net->dir / (p.name + "-join.rec"));
    }
};
std::unique_ptr<internet> OnlineNat::net;
std::string OnlineNat::cone_a, OnlineNat::cone_b, OnlineNat::sym_b, OnlineNat::sym_c,
    OnlineNat::cone_d, OnlineNat::sym_e, OnlineNat::cone_f;

TEST_F(OnlineNat, ConeHomesPlayDirectlyAndTheOthersThroughTheRelayWithoutTheBroker) {
    pair_run pairs[3];
    pairs[0].name = "direct";
    pairs[0].host_home = cone_a;
    pairs[0].join_home = cone_b;
    pairs[0].watch_home = cone_f;
    pairs[0].game = "capsule";
    pairs[0].want_path = "direct";
    pairs[0].max_rate = 2048;
    pairs[1].name = "relay";
    pairs[1].host_home = sym_b;
    pairs[1].join_home = sym_c;
    pairs[1].game = "runner";
    pairs[1].want_path = "relay";
    pairs[1].max_rate = 2560;
    pairs[2].name = "mixed";
    pairs[2].host_home = cone_d;
    pairs[2].join_home = sym_e;
    pairs[2].game = "drop";
    pairs[2].want_path = "relay";
    pairs[2].max_rate = 2560;
    reaper r{{&pairs[0].host, &pairs[0].join, &pairs[0].watch, &pairs[1].host, &pairs[1].join,
              &pairs[2].host, &pairs[2].join}};
    for (pair_run& p : pairs) {
        start(p);
        if (HasFatalFailure()) return;
    }
    // Once both sessions run, the broker goes: it was needed only to meet.
    for (pair_run& p : pairs) number_after(p.host.err, "[f00600]");
    net->stop_broker();
    for (pair_run& p : pairs) finish_pair(p);
    for (pair_run& p : pairs) {
        SCOPED_TRACE(p.name);
        // The figures, for the log.
        for (const std::string* err : {&p.s.host_err, &p.s.join_err})
            for (const std::string& l : lines_of(*err))
                if (l.rfind("[ombrix] online", 0) == 0 && l.find(" at step ") == std::string::npos)
                    std::printf("%s: %s\n", p.name.c_str(), l.c_str());
        expect_one_game(p.s, FRAMES, DEBUG_EVERY);
        EXPECT_EQ(path_of(p.s.host_err), p.want_path) << summary_of(p.s.host_err);
        EXPECT_EQ(path_of(p.s.join_err), p.want_path) << summary_of(p.s.join_err);
        if (!p.watch_home.empty()) {
            // The spectator came through the room and a path of its own.
            EXPECT_EQ(p.s.watch_code, 0) << p.s.watch_err;
            // It comes in whenever its own path is found, which a loaded
            // machine decides: what it saw is the end of the game.
            const auto seen = debug_lines(p.s.watch_err), all = debug_lines(p.s.host_err);
            ASSERT_LE(seen.size(), all.size()) << p.s.watch_err;
            EXPECT_TRUE(std::equal(seen.rbegin(), seen.rend(), all.rbegin())) << p.s.watch_err;
        }
        // Each way between the two players: as the joiner counts it, and as
        // the host does when no spectator's traffic is in its figures.
        std::vector<const std::string*> sides = {&p.s.join_err};
        if (p.watch_home.empty()) sides.push_back(&p.s.host_err);
        for (const std::string* err : sides)
            for (const char* way : {"sent:", "received:"}) {
                const int rate = udp_rate(*err, way);
                EXPECT_GT(rate, 0) << *err;
                EXPECT_LE(rate, p.max_rate) << way << "\n" << *err;
            }
    }
}

}  // namespace

namespace {

// Without a relay a cone home and a symmetric one have no path: the joiner
// tries twice, with new agents on both sides, then says what to do.
TEST_F(OnlineNat, WithoutARelayAConeAndASymmetricHomeAreToldToNameOne) {
    // The suite shares one internet, and the sessions' test stops its broker.
    if (net->broker <= 0) {
        ASSERT_TRUE(net->start_broker()) << net->failed;
    }
    const std::string& dir = net->dir.dir;
    const std::vector<std::string> common = {"--broker",   "198.18.0.1", "--stun",
                                             "198.18.0.1", "--frames",   "60"};
    std::vector<std::string> h = {"netns", "exec", cone_d, OMBRIX_BIN, "--host"};
    h.insert(h.end(), common.begin(), common.end());
    process host = spawn(internet::program("ip").c_str(), dir, "norelay-host", h);
    reaper r{{&host}};
    const std::string code = room_code(host.err);
    ASSERT_FALSE(code.empty()) << slurp(host.err);
    std::vector<std::string> j = {"netns", "exec", sym_e, OMBRIX_BIN, "--join", code};
    j.insert(j.end(), common.begin(), common.end());
    const auto t0 = clock_type::now();
    process join = spawn(internet::program("ip").c_str(), dir, "norelay-join", j);
    EXPECT_EQ(finish(join, 60), 1) << slurp(join.err);
    EXPECT_LT(clock_type::now() - t0, std::chrono::seconds(40));
    EXPECT_EQ(slurp(join.err),
              "ombrix: online: no path to the host through the routers: name a TURN server "
              "with --turn\n");
}

}  // namespace
