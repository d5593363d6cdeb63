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

#include "shell/meet.h"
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

// What a window does with it: polled once a frame, never waiting, and left
// at any step.
TEST_F(Rooms, AJoinIsPolledAFrameAtATimeAndCanBeLeftAtAnyStep) {
    static omx_app app{};  // large
    app.broker = where.c_str();
    static omx_meet_rtc host_rtc, join_rtc;
    static omx_meet host;
    host.rtc = &host_rtc;
    ASSERT_TRUE(omx_meet_host(&host, &app, "7KQ3XW9P", 4242));
    static omx_meet_join j;
    j.rtc = &join_rtc;
    ASSERT_TRUE(omx_meet_join_begin(&j, &app, "7kq3-xw9p", false));
    using clock = std::chrono::steady_clock;
    const auto t0 = clock::now();
    auto ms = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - t0).count();
    };
    omx_meet_stage stage = omx_meet_stage::looking;
    int64_t longest = 0;
    while (stage != omx_meet_stage::connected && stage != omx_meet_stage::failed && ms() < 10000) {
        omx_meet_poll(&host);
        const int64_t before = ms();
        stage = omx_meet_join_poll(&j, before);
        longest = std::max(longest, ms() - before);
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    ASSERT_EQ(stage, omx_meet_stage::connected) << omx_meet_join_line(&j);
    EXPECT_LT(longest, 100);  // a frame's poll sends and reads what is there, no more
    EXPECT_STREQ(omx_meet_join_line(&j), "");
    // On one machine the joiner goes to the host's port over loopback.
    EXPECT_STREQ(j.address, "127.0.0.1");
    EXPECT_EQ(j.port, 4242);
    EXPECT_EQ(omx_meet_join_path(&j), omx_ice_path::lan);
    omx_meet_join_cancel(&j);
    omx_meet_join_cancel(&j);

    // Left while still looking: nothing is held and nothing is said.
    ASSERT_TRUE(omx_meet_join_begin(&j, &app, "AAAABBBB", true));
    EXPECT_EQ(omx_meet_join_poll(&j, 0), omx_meet_stage::looking);
    omx_meet_join_cancel(&j);
    EXPECT_EQ(omx_meet_join_poll(&j, 20000), omx_meet_stage::failed);
    EXPECT_STREQ(omx_meet_join_line(&j), "");
    // A code that cannot be one is said at once.
    EXPECT_FALSE(omx_meet_join_begin(&j, &app, "--", false));
    EXPECT_NE(std::string(j.line).find("is no room code"), std::string::npos) << j.line;
    omx_meet_close(&host);
}

}  // namespace
