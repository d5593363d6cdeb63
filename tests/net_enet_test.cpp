// The session over real UDP: two ENet endpoints and a spectator in one
// process on loopback, directly and through the fault relay. Ports are
// picked free; every run is bounded in frames and in time.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "net/enet_link.h"
#include "net/seal.h"
#include "tests/net_fixture.h"

using namespace net_test;

namespace {

constexpr uint32_t STEPS = 600;

struct endpoint {
    omx_enet_link link;
    omx_net_session* s = nullptr;
    std::unique_ptr<omx_net_session> owned = std::make_unique<omx_net_session>();
    toy game;
    ~endpoint() { omx_enet_close(&link); }
    void start(uint8_t role, int host_peer) {
        omx_net_config c;
        c.role = role;
        c.host_peer = host_peer;
        std::strcpy(c.version, "1.0.0");
        c.last_step = role == ROLE_WATCH ? 0 : STEPS;
        s = owned.get();
        omx_net_start(s, c, game.sim(), omx_enet_transport(&link), 0);
    }
};

// Frames every 4 ms of real time, on the real clock, for at most 30 s.
// True when a player saw the connection lost on the way.
bool play(std::vector<endpoint*> players, endpoint* watcher) {
    bool lost = false;
    using clock = std::chrono::steady_clock;
    const auto t0 = clock::now();
    for (int frame = 0; frame < 7500; ++frame) {
        const int64_t ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - t0).count();
        bool done = true;
        for (endpoint* e : players) {
            lost |= omx_net_frame(e->s, buttons(e->s->me, e->s->step), ms) == NET_LOST;
            done = done && e->s->state == NET_DONE;
        }
        if (watcher) omx_net_frame(watcher->s, 0, ms);
        if (done && (!watcher || watcher->s->step >= STEPS)) return lost;
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    return lost;
}

void expect_same_game(const endpoint& a, const endpoint& b, uint32_t from, uint32_t to) {
    ASSERT_GE(a.game.after.size(), to);
    ASSERT_GE(b.game.after.size(), to);
    for (uint32_t t = from; t < to; ++t) ASSERT_EQ(a.game.after[t], b.game.after[t]) << t;
}

// Starts the relay in front of `port`; returns its pid and listening port.
// With `inject`, the relay's --inject kinds at 100 a second each way.
pid_t start_relay(uint16_t port, const char* cut, uint16_t* relay_port,
                  const char* inject = nullptr) {
    int out[2];
    if (pipe(out) != 0) return -1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    const std::string to = std::to_string(port);
    const char* argv[] = {NET_RELAY_BIN, "--to",        to.c_str(), "--delay",   "15",
                          "--jitter",    "5",           "--loss",   "0.05",      "--reorder",
                          "0.02",        "--duplicate", "0.02",     "--seconds", "40",
                          "--cut",       cut,           "--inject", inject,      nullptr};
    if (!inject) argv[17] = nullptr;
    pid_t pid = -1;
    if (posix_spawn(&pid, NET_RELAY_BIN, &fa, nullptr, const_cast<char**>(argv), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    char line[64] = {};
    FILE* f = fdopen(out[0], "r");
    int p = 0;
    if (pid > 0 &&
        (!f || !std::fgets(line, sizeof line, f) || std::sscanf(line, "relay %d", &p) != 1))
        p = 0;
    if (f) std::fclose(f);
    *relay_port = static_cast<uint16_t>(p);
    return pid;
}

// Stops the relay however the test leaves (it would stop by itself anyway).
struct relay_guard {
    pid_t pid = -1;
    ~relay_guard() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

// Host, joiner and spectator, directly or (with `cut`, relay time in ms as
// FROM:TO) through the relay.
void play_over_udp(const char* cut, const char* inject = nullptr) {
    const bool relayed = cut != nullptr;
    endpoint host, join, watcher;
    ASSERT_TRUE(omx_enet_listen(&host.link, "127.0.0.1", 0, 1 + NET_MAX_SPECTATORS + 1));
    uint16_t port = omx_enet_port(&host.link);
    ASSERT_NE(port, 0);
    relay_guard relay;
    if (relayed) {
        relay.pid = start_relay(port, cut, &port, inject);
        ASSERT_GT(relay.pid, 0);
        ASSERT_NE(port, 0);
    }
    ASSERT_TRUE(omx_enet_connect(&join.link, "127.0.0.1", port));
    ASSERT_TRUE(omx_enet_connect(&watcher.link, "127.0.0.1", port));
    host.start(ROLE_HOST, 0);
    join.start(ROLE_PLAYER, join.link.server);
    watcher.start(ROLE_WATCH, watcher.link.server);
    const bool lost = play({&host, &join}, &watcher);
    EXPECT_EQ(lost, relayed && std::strcmp(cut, "0:0") != 0);
    ASSERT_EQ(host.s->state, NET_DONE);
    ASSERT_EQ(join.s->state, NET_DONE);
    EXPECT_EQ(host.s->stats.parted + join.s->stats.parted, 0u);
    EXPECT_EQ(host.s->stats.bad + join.s->stats.bad + watcher.s->stats.bad, 0u);
    expect_same_game(host, join, 0, STEPS);
    EXPECT_GE(watcher.s->step, STEPS);
    expect_same_game(host, watcher, watcher.s->base, STEPS);
    // ENet's round trip: the relay adds 15 ms each way. Whether its delay
    // causes rollbacks depends on how fast this loop's frames come on the
    // machine, so they are not counted here; the simulated link's tests pin
    // them exactly.
    EXPECT_GE(host.s->stats.rtt_ms, relayed ? 20 : 0);
    if (inject) {
        // and every injected datagram was dropped beneath ENet, on each side
        for (const endpoint* e : {&host, &join, &watcher}) {
            const omx_enet_traffic t = omx_enet_counts(&e->link);
            EXPECT_GT(t.forged, 0u);
            EXPECT_GT(t.replayed, 0u);
            EXPECT_GT(t.junk, 0u);
        }
    }
}

TEST(NetEnet, TwoPeersAndASpectatorSeeTheSameGameOverLoopback) {
    play_over_udp(nullptr);
}

TEST(NetEnet, TwoPeersAndASpectatorSeeTheSameGameThroughTheFaultRelay) {
    play_over_udp("0:0");
}

TEST(NetEnet, AFiveSecondCutFreezesTheGameWhichThenPlaysOn) {
    play_over_udp("1000:6000");
}

// The joiner and eight spectators take every seat; a ninth spectator and a
// third player still reach the host, on its spare connections, and hear at
// once that the session is full, while the seats play on.
TEST(NetEnet, PeersPastTheSeatsHearAtOnceThatTheSessionIsFull) {
    endpoint host, join, watchers[NET_MAX_SPECTATORS], ninth, third;
    ASSERT_TRUE(omx_enet_listen(&host.link, "127.0.0.1", 0, NET_HOST_PEERS));
    const uint16_t port = omx_enet_port(&host.link);
    std::vector<endpoint*> seated = {&join};
    for (endpoint& w : watchers) seated.push_back(&w);
    for (endpoint* e : seated) ASSERT_TRUE(omx_enet_connect(&e->link, "127.0.0.1", port));
    host.start(ROLE_HOST, 0);
    host.s->cfg.last_step = 0;
    join.start(ROLE_PLAYER, join.link.server);
    join.s->cfg.last_step = 0;
    for (endpoint& w : watchers) w.start(ROLE_WATCH, w.link.server);
    using clock = std::chrono::steady_clock;
    const auto t0 = clock::now();
    auto ms_now = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - t0).count();
    };
    auto frame_all = [&](std::vector<endpoint*> more) {
        const int64_t ms = ms_now();
        omx_net_frame(host.s, buttons(0, host.s->step), ms);
        for (endpoint* e : seated) omx_net_frame(e->s, buttons(1, e->s->step), ms);
        for (endpoint* e : more) omx_net_frame(e->s, 0, ms);
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    };
    auto all_in = [&] {
        for (endpoint* e : seated)
            if (e->s->state != NET_RUNNING) return false;
        return true;
    };
    while (!all_in() && ms_now() < 10000) frame_all({});
    ASSERT_TRUE(all_in());
    ASSERT_TRUE(omx_enet_connect(&ninth.link, "127.0.0.1", port));
    ASSERT_TRUE(omx_enet_connect(&third.link, "127.0.0.1", port));
    ninth.start(ROLE_WATCH, ninth.link.server);
    third.start(ROLE_PLAYER, third.link.server);
    const int64_t asked = ms_now();
    while ((ninth.s->state != NET_ENDED || third.s->state != NET_ENDED) && ms_now() < asked + 10000)
        frame_all({&ninth, &third});
    EXPECT_EQ(ninth.s->end, NET_END_FULL);
    EXPECT_EQ(third.s->end, NET_END_FULL);
    // Told within a hello or two; the bound leaves room for a loaded machine,
    // and without a spare connection nothing is told at all.
    EXPECT_LT(ms_now() - asked, 5000);
    EXPECT_TRUE(all_in());
}

TEST(NetEnet, ForgedFlippedReplayedEmptyAndOversizeDatagramsFromThePeersAddressChangeNothing) {
    play_over_udp("0:0", "empty,oversize,random,flipped,replayed");
}

// Frames both links until `done` (5 s at most).
template <class F>
bool pump_until(omx_transport& a, omx_transport& b, F done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        for (omx_transport* t : {&a, &b}) t->flush(t->ctx);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

TEST(NetEnet, EmptyAndOversizeDatagramsAndPacketsAreRefusedBeforeAnyCopy) {
    omx_enet_link host, join;
    ASSERT_TRUE(omx_enet_listen(&host, "127.0.0.1", 0, 2));
    ASSERT_TRUE(omx_enet_connect(&join, "127.0.0.1", omx_enet_port(&host)));
    omx_transport th = omx_enet_transport(&host), tj = omx_enet_transport(&join);
    uint8_t buf[64];
    int from = -1, host_n = -1;
    ASSERT_TRUE(pump_until(th, tj, [&] {
        th.receive(th.ctx, &from, buf, sizeof buf);
        tj.receive(tj.ctx, &from, buf, sizeof buf);
        return th.rtt_ms(th.ctx, 0) >= 0 && tj.rtt_ms(tj.ctx, join.server) >= 0;
    }));
    // Empty and oversize datagrams from anywhere, then an empty packet and
    // a real one from the peer, in order.
    const int raw = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(raw, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(omx_enet_port(&host));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    static uint8_t big[65507];
    for (const size_t n : {size_t{0}, size_t{5000}, sizeof big})
        sendto(raw, big, n, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    close(raw);
    ASSERT_TRUE(tj.send(tj.ctx, join.server, nullptr, 0, true));
    ASSERT_TRUE(tj.send(tj.ctx, join.server, reinterpret_cast<const uint8_t*>("abc"), 3, true));
    ASSERT_TRUE(pump_until(th, tj, [&] {
        tj.receive(tj.ctx, &from, buf, sizeof buf);
        const int n = th.receive(th.ctx, &from, buf, sizeof buf);
        if (n >= 0 && host_n < 0) host_n = n;
        return host_n >= 0 && omx_enet_counts(&host).junk >= 3;
    }));
    EXPECT_EQ(host_n, 3);  // the empty packet never came out
    EXPECT_EQ(std::memcmp(buf, "abc", 3), 0);
    omx_enet_close(&join);
    omx_enet_close(&host);
}

TEST(NetEnet, BeforeAKeyTheHostAnswersWithNoMoreBytesThanItWasSent) {
    omx_enet_link host;
    ASSERT_TRUE(omx_enet_listen(&host, "127.0.0.1", 0, 2, "CODE"));
    omx_transport th = omx_enet_transport(&host);
    const int raw = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(raw, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(omx_enet_port(&host));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    uint8_t right[SEAL_KEY], wrong[SEAL_KEY], secret[SEAL_KEY], hello[SEAL_HELLO];
    omx_seal_code_key("CODE", right);
    omx_seal_code_key("EDOC", wrong);
    size_t answered = 0;
    int answers = 0;
    auto say = [&](const uint8_t* p, size_t n) {
        sendto(raw, p, n, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    };
    // Until `want` answers came: the host takes datagrams in order, so all
    // sent before the one that is answered last have been looked at.
    auto hear = [&](int want) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        uint8_t buf[2048];
        int peer = -1;
        while (answers < want && std::chrono::steady_clock::now() < end) {
            th.receive(th.ctx, &peer, buf, sizeof buf);
            const ssize_t n = recv(raw, buf, sizeof buf, 0);
            if (n >= 0) {
                answered += static_cast<size_t>(n);
                ++answers;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    };
    // Sealed-looking data, oversize and empty datagrams get nothing back
    uint8_t junk[3000] = {SEAL_KIND_DATA};
    for (const size_t n : {size_t{0}, size_t{40}, size_t{1400}, sizeof junk}) say(junk, n);
    // a hello with another code gets the small refusal,
    omx_seal_hello(wrong, secret, hello);
    say(hello, sizeof hello);
    hear(1);
    EXPECT_EQ(answers, 1);
    // and one with the code its welcome, as often as it comes.
    omx_seal_hello(right, secret, hello);
    for (int k = 0; k < 3; ++k) say(hello, sizeof hello);
    hear(4);
    EXPECT_EQ(answers, 4);
    EXPECT_EQ(answered, SEAL_REFUSAL + 3 * SEAL_WELCOME);  // nothing for the junk
    close(raw);
    omx_enet_close(&host);
}

}  // namespace
