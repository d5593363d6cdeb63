// Meeting by a room's code through a broker of the test's own: the host gets
// a code and prints it, a joiner and a spectator give it and play the same
// game as the host directly; a code nobody hosts is said to be unknown, and
// a broker that cannot be reached is said so, each with exit code 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/broker_fixture.h"
#include "tests/harness.h"

namespace {

using omx_test::running;

// The room code the host printed, within `ms`, or "".
std::string room_code(const std::string& err_path, int ms) {
    const std::string said = "[ombrix] online: room ";
    for (int waited = 0; waited < ms; waited += 10) {
        const std::string err = omx_test::slurp(err_path);
        const size_t at = err.find(said);
        const size_t end = at == std::string::npos ? at : err.find('\n', at);
        if (end != std::string::npos) return err.substr(at + said.size(), end - at - said.size());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "";
}

class Rooms : public testing::Test {
protected:
    void SetUp() override {
        if (!omx_test::have_broker()) GTEST_SKIP() << "mosquitto is not installed";
        b = std::make_unique<omx_test::broker>();
        ASSERT_GT(b->pid, 0) << "the broker did not start";
        where = "127.0.0.1:" + std::to_string(b->port);
    }
    std::unique_ptr<omx_test::broker> b;
    std::string where;
    omx_test::scratch h, j, w;  // a folder for each program's output
};

TEST_F(Rooms, AJoinerAndASpectatorFindTheHostByItsCode) {
    const std::vector<std::string> common = {"--broker", where, "--frames", "240", "--debug", "60"};
    auto host_args = std::vector<std::string>{"--host", "--game", "capsule", "--seed", "5"};
    host_args.insert(host_args.end(), common.begin(), common.end());
    running host(host_args, h.dir);
    const std::string code = room_code(host.err_path, 20000);
    ASSERT_FALSE(code.empty()) << omx_test::slurp(host.err_path);
    // Typed as a player might: small letters, no dashes.
    std::string typed;
    for (char c : code)
        if (c != '-') typed += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto join_args = std::vector<std::string>{"--join", typed};
    join_args.insert(join_args.end(), common.begin(), common.end());
    running join(join_args, j.dir);
    auto watch_args = std::vector<std::string>{"--watch", code};
    watch_args.insert(watch_args.end(), common.begin(), common.end());
    running watch(watch_args, w.dir);
    EXPECT_EQ(host.wait(), 0) << omx_test::slurp(host.err_path);
    EXPECT_EQ(join.wait(), 0) << omx_test::slurp(join.err_path);
    EXPECT_EQ(watch.wait(), 0) << omx_test::slurp(watch.err_path);
    const auto lines = omx_test::debug_lines(omx_test::slurp(host.err_path));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(omx_test::debug_lines(omx_test::slurp(join.err_path)), lines);
    // The spectator comes in whenever its search ends, so it shows the lines
    // from the step it came in at: the host's last ones.
    const auto watched = omx_test::debug_lines(omx_test::slurp(watch.err_path));
    ASSERT_LE(watched.size(), lines.size());
    EXPECT_TRUE(std::equal(watched.begin(), watched.end(), lines.end() - watched.size()));
    EXPECT_NE(omx_test::slurp(join.err_path).find("parted=0"), std::string::npos);
}

TEST_F(Rooms, ACodeNobodyHostsAndABrokerNobodyRunsAreSaidSo) {
    const auto start = std::chrono::steady_clock::now();
    auto r = omx_test::run_ombrix({"--join", "7KQ-3XW-9PA", "--broker", where, "--frames", "9"});
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err,
              "ombrix: online: no game with the code 7KQ-3XW-9PA: check the code the host shows\n");
    EXPECT_LT(took, std::chrono::seconds(15));  // 10 s of looking, and the start-up
    const std::string nowhere = "127.0.0.1:" + std::to_string(omx_test::free_tcp_port());
    r = omx_test::run_ombrix({"--watch", "7KQ-3XW-9PA", "--broker", nowhere, "--frames", "9"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "ombrix: online: cannot reach the broker " + nowhere +
                         ": check its address, or play on the local network without one\n");
}

}  // namespace
