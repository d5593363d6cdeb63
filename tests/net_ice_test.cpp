// The ICE pipe: two agents in this process meet on loopback, directly and
// through a TURN server (coturn) the test starts itself, and across NATs in
// network namespaces the test makes (each agent opened on a thread inside
// its home's namespace), and carry datagrams both ways without loss. Every
// wait is bounded; the relay tests skip with a line where coturn is not
// installed, the NAT tests also when not root or a tool is missing.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/ice.h"
#include "tests/harness.h"
#include "tests/nat_fixture.h"

namespace {

using omx_test::free_port;
using omx_test::in_namespace;
using omx_test::internet;
using omx_test::turn_server;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Polls `done` until it holds or `limit` passes.
bool wait_until(const std::function<bool()>& done, milliseconds limit) {
    const auto end = steady_clock::now() + limit;
    while (!done()) {
        if (steady_clock::now() > end) return false;
        std::this_thread::sleep_for(milliseconds(2));
    }
    return true;
}

std::string local_of(omx_ice_agent* a) {
    char text[OMX_ICE_TEXT];
    return omx_ice_local(a, text, sizeof text) ? std::string(text) : std::string();
}

// Two agents, the first controlling, whose descriptions the test carries.
struct pair_of_agents {
    omx_ice_agent* a = nullptr;
    omx_ice_agent* b = nullptr;
    std::string text_a, text_b;

    // Each agent opened inside the network namespace named, or here for "".
    pair_of_agents(omx_ice_config ca, omx_ice_config cb, const std::string& ns_a = "",
                   const std::string& ns_b = "") {
        ca.controlling = true;
        cb.controlling = false;
        in_namespace(ns_a, [&] { a = omx_ice_open(ca); });
        in_namespace(ns_b, [&] { b = omx_ice_open(cb); });
    }
    ~pair_of_agents() {
        omx_ice_close(a);
        omx_ice_close(b);
    }
    // Gathers, swaps the descriptions and waits for both ends to connect, or
    // for one to fail. The limits are generous: a loaded machine's TURN
    // server and checks can be slow, and a pair that fails says so at once.
    bool connect() {
        if (!wait_until([&] { return !local_of(a).empty() && !local_of(b).empty(); },
                        milliseconds(30000)))
            return false;
        text_a = local_of(a);
        text_b = local_of(b);
        if (!omx_ice_remote(a, text_b.c_str()) || !omx_ice_remote(b, text_a.c_str())) return false;
        const auto up = [&] {
            return omx_ice_status(a) == omx_ice_state::connected &&
                   omx_ice_status(b) == omx_ice_state::connected &&
                   omx_ice_selected(a) != omx_ice_path::none &&
                   omx_ice_selected(b) != omx_ice_path::none;
        };
        const auto failed = [&] {
            return omx_ice_status(a) == omx_ice_state::failed ||
                   omx_ice_status(b) == omx_ice_state::failed;
        };
        wait_until([&] { return up() || failed(); }, milliseconds(30000));
        return up();
    }
};

// A datagram that says which it is: its number, then bytes derived from it,
// its length running through 1..OMX_ICE_MTU.
size_t make(int seq, uint8_t* buf) {
    const size_t n = 4 + static_cast<size_t>(seq * 97) % (OMX_ICE_MTU - 3);
    std::memcpy(buf, &seq, 4);
    for (size_t i = 4; i < n; ++i) buf[i] = static_cast<uint8_t>(seq * 31 + i);
    return n;
}

struct tally {
    std::vector<int> seen;
    int wrong = 0;
    explicit tally(int count) : seen(static_cast<size_t>(count)) {}
    void take(const uint8_t* buf, int n) {
        int seq = -1;
        uint8_t want[OMX_ICE_MTU];
        if (n >= 4) std::memcpy(&seq, buf, 4);
        if (seq < 0 || seq >= static_cast<int>(seen.size()) || make(seq, want) != size_t(n) ||
            std::memcmp(want, buf, static_cast<size_t>(n)) != 0) {
            ++wrong;
            return;
        }
        seen[static_cast<size_t>(seq)]++;
    }
    int once() const {
        int k = 0;
        for (int s : seen) k += s == 1;
        return k;
    }
};

// Sends `count` datagrams each way, at most `window` unanswered at a time
// so that no queue on the way overflows, for 10 s at most.
void exchange(omx_ice_agent* a, omx_ice_agent* b, int count) {
    tally at_a(count), at_b(count);
    int sent_a = 0, sent_b = 0, got_a = 0, got_b = 0;
    const int window = 16;
    uint8_t buf[OMX_ICE_MTU];
    const auto end = steady_clock::now() + milliseconds(10000);
    while ((got_a < count || got_b < count) && steady_clock::now() < end) {
        if (sent_a < count && sent_a - got_b < window && omx_ice_send(a, buf, make(sent_a, buf)))
            ++sent_a;
        if (sent_b < count && sent_b - got_a < window && omx_ice_send(b, buf, make(sent_b, buf)))
            ++sent_b;
        for (int n; (n = omx_ice_receive(b, buf, sizeof buf)) >= 0; ++got_b) at_b.take(buf, n);
        for (int n; (n = omx_ice_receive(a, buf, sizeof buf)) >= 0; ++got_a) at_a.take(buf, n);
        std::this_thread::yield();
    }
    EXPECT_EQ(at_b.once(), count) << "datagrams from a that reached b once";
    EXPECT_EQ(at_a.once(), count) << "datagrams from b that reached a once";
    EXPECT_EQ(at_a.wrong + at_b.wrong, 0);
    // The counts are the agents' threads', which may be a moment behind.
    EXPECT_TRUE(wait_until(
        [&] {
            return omx_ice_traffic(a).sent == uint64_t(count) &&
                   omx_ice_traffic(b).received == uint64_t(count);
        },
        milliseconds(2000)))
        << omx_ice_traffic(a).sent << " sent, " << omx_ice_traffic(b).received << " received";
}

omx_ice_config on_loopback() {
    omx_ice_config c;
    c.local_addresses = "127.0.0.1";
    return c;
}

TEST(IcePath, TheCornerLineFollowsTheEndsOfThePair) {
    struct row {
        const char *lt, *la, *rt, *ra;
        omx_ice_path want;
    };
    const row rows[] = {
        {"host", "127.0.0.1", "host", "127.0.0.1", omx_ice_path::lan},
        {"host", "192.168.1.20", "prflx", "192.168.1.31", omx_ice_path::lan},
        {"host", "10.1.2.3", "host", "172.20.0.9", omx_ice_path::lan},
        {"host", "fd00::5", "host", "fe80::1", omx_ice_path::lan},
        {"srflx", "198.18.0.2", "srflx", "198.18.0.3", omx_ice_path::direct},
        {"host", "192.168.1.20", "prflx", "198.18.0.3", omx_ice_path::direct},
        {"host", "172.32.0.1", "host", "172.15.0.1", omx_ice_path::direct},
        {"host", "2001:db8::1", "host", "::1", omx_ice_path::direct},
        {"relay", "127.0.0.1", "host", "127.0.0.1", omx_ice_path::relay},
        {"srflx", "198.18.0.2", "relay", "198.18.0.1", omx_ice_path::relay},
    };
    for (const row& r : rows)
        EXPECT_EQ(omx_ice_path_of(r.lt, r.la, r.rt, r.ra), r.want)
            << r.lt << " " << r.la << " <-> " << r.rt << " " << r.ra;
    EXPECT_STREQ(omx_ice_path_name(omx_ice_path::relay), "relay");
}

TEST(IceDescription, OnlyAWholeDescriptionIsTakenAndOnlyOnce) {
    omx_ice_agent* a = omx_ice_open(on_loopback());
    const std::string pwd = "pwd abcdefghijklmnopqrstuv\n";
    const std::string cand = "cand 1 1 UDP 2013266431 127.0.0.1 40000 typ host\n";
    const char* const bad[] = {
        "",
        "ufrag abcd\n",                                     // no password, no candidate
        "ufrag abcd\npwd abcdefghijklmnopqrstuv\n",         // no candidate
        "ufrag abc\npwd abcdefghijklmnopqrstuv\ncand 1\n",  // ufrag too short
        "ufrag abcd\npwd short\ncand 1\n",
        "ufrag ab d\npwd abcdefghijklmnopqrstuv\ncand 1\n",  // not an ICE character
        "ufrag abcd\nufrag efgh\npwd abcdefghijklmnopqrstuv\ncand 1\n",
        "ufrag abcd\npwd abcdefghijklmnopqrstuv\ncand 1\x01\n",
    };
    for (const char* text : bad) EXPECT_FALSE(omx_ice_remote(a, text)) << text;
    EXPECT_FALSE(
        omx_ice_remote(a, ("ufrag abcd\n" + pwd + std::string(OMX_ICE_TEXT, 'c')).c_str()));
    const std::string good = "ufrag abcd\n" + pwd + cand;
    EXPECT_TRUE(omx_ice_remote(a, good.c_str()));
    EXPECT_FALSE(omx_ice_remote(a, good.c_str())) << "a second description";
    omx_ice_close(a);
}

TEST(IceLoopback, TwoAgentsConnectOnTheLanPathAndCarryDatagramsBothWays) {
    omx_ice_config ranged = on_loopback();
    ranged.min_port = free_port();
    ranged.max_port = static_cast<uint16_t>(ranged.min_port + 20);
    pair_of_agents p(ranged, on_loopback());
    uint8_t big[OMX_ICE_MTU + 1] = {};
    EXPECT_FALSE(omx_ice_send(p.a, big, 1)) << "sent before connecting";
    ASSERT_TRUE(p.connect()) << omx_ice_error(p.a) << " / " << omx_ice_error(p.b);
    EXPECT_LT(p.text_a.size(), 256u) << p.text_a;
    int port = 0;
    const size_t cand = p.text_a.find("\ncand ");
    ASSERT_NE(cand, std::string::npos) << p.text_a;
    ASSERT_EQ(
        std::sscanf(p.text_a.c_str() + cand, "\ncand %*s %*s UDP %*s 127.0.0.1 %d typ host", &port),
        1)
        << p.text_a;
    EXPECT_GE(port, ranged.min_port);
    EXPECT_LE(port, ranged.max_port);
    EXPECT_EQ(omx_ice_selected(p.a), omx_ice_path::lan);
    EXPECT_EQ(omx_ice_selected(p.b), omx_ice_path::lan);
    EXPECT_FALSE(omx_ice_send(p.a, big, sizeof big)) << "longer than the pipe carries";
    EXPECT_FALSE(omx_ice_send(p.a, big, 0));
    exchange(p.a, p.b, 600);
}

TEST(IceLoopback, AFullQueueDropsAndCountsInsteadOfWaiting) {
    pair_of_agents p(on_loopback(), on_loopback());
    ASSERT_TRUE(p.connect());
    // Nobody reads b: its queue fills, and what comes after is dropped.
    uint8_t buf[OMX_ICE_MTU];
    for (int i = 0; i < 400; ++i) {
        omx_ice_send(p.a, buf, make(i, buf));
        if (i % 16 == 15) std::this_thread::sleep_for(milliseconds(1));
    }
    ASSERT_TRUE(wait_until(
        [&] {
            const omx_ice_counts c = omx_ice_traffic(p.b);
            return c.received + c.dropped_in >= 300;
        },
        milliseconds(5000)));
    const omx_ice_counts in = omx_ice_traffic(p.b);
    EXPECT_GT(in.dropped_in, 0u);
    uint64_t queued = 0;
    while (omx_ice_receive(p.b, buf, sizeof buf) >= 0) ++queued;
    EXPECT_EQ(queued, in.received);
}

class IceRelay : public ::testing::Test {
protected:
    static std::unique_ptr<turn_server> server;
    static void SetUpTestSuite() {
        // Loopback peers are refused by default; this server serves this test alone.
        server = std::make_unique<turn_server>("127.0.0.1", "", "allow-loopback-peers\n");
    }
    static void TearDownTestSuite() { server.reset(); }
    void SetUp() override {
        if (!server->skip.empty()) GTEST_SKIP() << server->skip;
        ASSERT_TRUE(server->ready())
            << "coturn did not start:\n"
            << omx_test::slurp(server->dir / "err") << omx_test::slurp(server->dir / "turn.log");
    }
    omx_ice_config through_relay(const char* password = "secret-word") const {
        omx_ice_config c = on_loopback();
        c.turn_host = "127.0.0.1";
        c.turn_port = server->port;
        c.turn_user = "player";
        c.turn_password = password;
        c.force_relay = true;
        return c;
    }
};
std::unique_ptr<turn_server> IceRelay::server;

TEST_F(IceRelay, ForcedRelayCarriesTheDatagramsThroughTheServer) {
    pair_of_agents p(through_relay(), through_relay());
    ASSERT_TRUE(p.connect()) << omx_ice_error(p.a) << " / " << omx_ice_error(p.b);
    EXPECT_NE(p.text_a.find("typ relay"), std::string::npos) << p.text_a;
    EXPECT_EQ(p.text_a.find("typ host"), std::string::npos) << p.text_a;
    EXPECT_EQ(omx_ice_selected(p.a), omx_ice_path::relay);
    EXPECT_EQ(omx_ice_selected(p.b), omx_ice_path::relay);
    exchange(p.a, p.b, 600);
}

TEST_F(IceRelay, AWrongPasswordFailsWithALineThatSaysSo) {
    omx_ice_agent* a = omx_ice_open(through_relay("not-the-word"));
    EXPECT_TRUE(wait_until([&] { return omx_ice_status(a) == omx_ice_state::failed; },
                           milliseconds(20000)));
    EXPECT_STREQ(omx_ice_error(a), "the TURN server gave no relay");
    EXPECT_EQ(local_of(a), "");
    omx_ice_close(a);
}

class IceNat : public ::testing::Test {
protected:
    static std::unique_ptr<internet> net;
    static std::string cone, other_cone, symmetric;
    static void SetUpTestSuite() {
        net = std::make_unique<internet>();
        if (!net->skip.empty()) return;
        cone = net->home(1, false);
        other_cone = net->home(2, false);
        symmetric = net->home(3, true);
    }
    static void TearDownTestSuite() { net.reset(); }
    void SetUp() override {
        if (!net->skip.empty()) GTEST_SKIP() << net->skip;
        if (net->turn && !net->turn->skip.empty()) GTEST_SKIP() << net->turn->skip;
        ASSERT_EQ(net->failed, "");
        ASSERT_TRUE(net->turn->ready()) << "coturn did not start:\n" << net->turn->log();
    }
    void cones_meet(const omx_ice_config& c);
    // Every interface of the home, the TURN server on the internet.
    static omx_ice_config at_home() {
        omx_ice_config c;
        c.turn_host = "198.18.0.1";
        c.turn_port = 3478;
        c.turn_user = "player";
        c.turn_password = "secret-word";
        return c;
    }
};
std::unique_ptr<internet> IceNat::net;
std::string IceNat::cone, IceNat::other_cone, IceNat::symmetric;

TEST_F(IceNat, TwoConeHomesMeetDirectly) {
    // With TURN (STUN named as the same server), and with STUN alone.
    for (const bool relay : {true, false}) {
        SCOPED_TRACE(relay ? "STUN and TURN" : "STUN alone");
        omx_ice_config c = at_home();
        c.stun_host = "198.18.0.1";
        if (!relay) c.turn_host = "";
        cones_meet(c);
    }
}

void IceNat::cones_meet(const omx_ice_config& c) {
    pair_of_agents p(c, c, cone, other_cone);
    ASSERT_TRUE(p.connect()) << omx_ice_error(p.a) << " / " << omx_ice_error(p.b);
    EXPECT_NE(p.text_a.find(" typ srflx"), std::string::npos) << p.text_a;
    // A relayed pair may answer first; ICE settles on the best pair that works.
    EXPECT_TRUE(wait_until(
        [&] {
            return omx_ice_selected(p.a) == omx_ice_path::direct &&
                   omx_ice_selected(p.b) == omx_ice_path::direct;
        },
        milliseconds(10000)))
        << omx_ice_path_name(omx_ice_selected(p.a)) << " "
        << omx_ice_path_name(omx_ice_selected(p.b));
    exchange(p.a, p.b, 600);
}

TEST_F(IceNat, AConeHomeAndASymmetricOneMeetThroughTheRelay) {
    pair_of_agents p(at_home(), at_home(), cone, symmetric);
    ASSERT_TRUE(p.connect()) << omx_ice_error(p.a) << " / " << omx_ice_error(p.b);
    EXPECT_EQ(omx_ice_selected(p.a), omx_ice_path::relay);
    EXPECT_EQ(omx_ice_selected(p.b), omx_ice_path::relay);
    exchange(p.a, p.b, 600);
}

TEST_F(IceNat, WithoutARelayAConeHomeAndASymmetricOneFailWithALine) {
    omx_ice_config c = at_home();
    c.stun_host = "198.18.0.1";
    c.turn_host = "";
    pair_of_agents p(c, c, cone, symmetric);
    ASSERT_FALSE(p.connect());
    EXPECT_TRUE(wait_until(
        [&] {
            return omx_ice_status(p.a) == omx_ice_state::failed &&
                   omx_ice_status(p.b) == omx_ice_state::failed;
        },
        milliseconds(30000)));
    EXPECT_STREQ(omx_ice_error(p.a), "no path to the peer: every ICE check failed");
    EXPECT_EQ(omx_ice_selected(p.a), omx_ice_path::none);
}

}  // namespace
