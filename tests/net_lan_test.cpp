// The local network's announcements: their wire form as a table of what is
// and is not one, and a host and joiners on this machine's loopback
// interface only. Every wait is bounded in time.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "net/lan.h"

namespace {

omx_lan_game sample() {
    omx_lan_game g{};
    g.id = 0x1122334455667788ull;
    std::strcpy(g.name, "kitchen");
    std::strcpy(g.game, "capsule");
    g.players = 1;
    g.port = 7777;
    return g;
}

TEST(LanWire, ReadsBackWhatItWritesAndNothingElse) {
    uint8_t wire[128];
    const size_t n = omx_lan_write(sample(), wire, sizeof wire);
    ASSERT_GT(n, 0u);
    omx_lan_game g;
    ASSERT_TRUE(omx_lan_read(wire, n, &g));
    EXPECT_EQ(g.id, sample().id);
    EXPECT_STREQ(g.name, "kitchen");
    EXPECT_STREQ(g.game, "capsule");
    EXPECT_EQ(g.port, 7777);

    struct bad_case {
        const char* what;
        size_t at;  // the byte changed, or the length when `cut`
        uint8_t value;
        bool cut;
    };
    const bad_case cases[] = {
        {"another magic", 0, 'X', false},
        {"port 0", 18, 0, false},
        {"three players", 20, 3, false},
        {"nine watchers", 21, 9, false},
        {"a name as long as its room", 22, 24, false},
        {"a control character in the name", 23, 0x07, false},
        {"one byte short", n - 1, 0, true},
        {"nothing", 0, 0, true},
    };
    for (const bad_case& c : cases) {
        uint8_t copy[128];
        std::memcpy(copy, wire, n);
        size_t len = n;
        if (c.cut)
            len = c.at;
        else
            copy[c.at] = c.value;
        if (c.at == 18 && !c.cut) copy[19] = 0;
        EXPECT_FALSE(omx_lan_read(copy, len, &g)) << c.what;
    }
}

// A host announcing on loopback is heard by two joiners at once within a
// second, and forgotten a few seconds after it stops; junk on the port is
// counted.
TEST(Lan, JoinersOnThisMachineHearAHostAndForgetItWhenItStops) {
    // A free port of the test's own, in place of the program's.
    const int probe = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in bound{};
    bound.sin_family = AF_INET;
    socklen_t bl = sizeof bound;
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&bound), sizeof bound), 0);
    getsockname(probe, reinterpret_cast<sockaddr*>(&bound), &bl);
    const uint16_t port = ntohs(bound.sin_port);
    close(probe);
    omx_lan host, a, b;
    ASSERT_TRUE(omx_lan_open(&a, false, "127.0.0.1", port));
    ASSERT_TRUE(omx_lan_open(&b, false, "127.0.0.1", port));
    ASSERT_TRUE(omx_lan_open(&host, true, "127.0.0.1", port));
    host.me = sample();
    using clock = std::chrono::steady_clock;
    const auto t0 = clock::now();
    auto ms = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - t0).count();
    };
    while (ms() < 1000 && (a.count == 0 || b.count == 0)) {
        omx_lan_announce(&host, ms());
        omx_lan_poll(&a, ms());
        omx_lan_poll(&b, ms());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(a.count, 1);
    ASSERT_EQ(b.count, 1);
    EXPECT_STREQ(a.games[0].game, "capsule");
    EXPECT_EQ(a.games[0].address, htonl(INADDR_LOOPBACK));

    // Junk sent straight to the port, from loopback.
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const char junk[] = "OMBRIXLAN1 and then nonsense";
    sendto(fd, junk, sizeof junk, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    close(fd);

    // Unicast to a port two sockets share reaches one of them, either one.
    const int64_t last = a.games[0].heard_ms;
    for (int k = 0; k < 100 && a.bad + b.bad == 0; ++k) {
        omx_lan_poll(&a, last + 10);
        omx_lan_poll(&b, last + 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(a.bad + b.bad, 1u);
    // The host stops; past LAN_FORGET_MS of the poll's clock it is gone.
    omx_lan_close(&host);
    omx_lan_poll(&a, last + LAN_FORGET_MS + 1);
    EXPECT_EQ(a.count, 0);
    omx_lan_close(&a);
    omx_lan_close(&b);
}

}  // namespace
