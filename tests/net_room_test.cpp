// Meeting in a room through a real broker: a mosquitto of the test's own on
// a free loopback port, a host, joiners and a stranger on the room's topic.
// Every wait is bounded in time; the broker is stopped at the end.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "net/room.h"
#include "tests/broker_fixture.h"
#include "tests/harness.h"

namespace {

using steady = std::chrono::steady_clock;

// Polls the rooms until `done`, for at most `ms` of real time.
bool until(std::vector<omx_room*> rooms, const std::function<bool()>& done, int ms = 5000) {
    const auto end = steady::now() + std::chrono::milliseconds(ms);
    while (steady::now() < end) {
        for (omx_room* r : rooms) omx_room_poll(r);
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

std::string text_of(const omx_room_message& m) {
    return std::string(m.text, m.size);
}

class Room : public testing::Test {
protected:
    void SetUp() override {
        if (!omx_test::have_broker()) GTEST_SKIP() << "mosquitto is not installed";
        b = std::make_unique<omx_test::broker>();
        ASSERT_GT(b->pid, 0) << "the broker did not start";
    }
    std::unique_ptr<omx_test::broker> b;
    omx_room host, joiner, late, stranger;
    void TearDown() override {
        for (omx_room* r : {&host, &joiner, &late, &stranger}) omx_room_close(r);
    }
};

// The sealing's rules: what the room's key sealed opens to the same message;
// a byte changed anywhere, another code's key, another version or a cut
// message does not open.
TEST(RoomSeal, OpensOnlyWhatTheRoomsKeySealed) {
    omx_room_keys k, other;
    omx_room_derive("7KQ3XW9P", &k);
    omx_room_derive("7KQ3XW9Q", &other);
    EXPECT_STRNE(k.topic, other.topic);
    EXPECT_EQ(std::string(k.topic).find("7KQ3"), std::string::npos);  // the code stays off it
    omx_room_message m{};
    m.kind = ROOM_HELLO;
    m.from = 42;
    m.size = 5;
    std::memcpy(m.text, "a=1:2", 5);
    uint8_t wire[ROOM_PAYLOAD_MAX + 128];
    const size_t n = omx_room_seal(k, m, 7, wire, sizeof wire);
    ASSERT_GT(n, 0u);
    omx_room_message back;
    uint64_t counter = 0;
    ASSERT_TRUE(omx_room_open_message(k, wire, n, &back, &counter));
    EXPECT_EQ(counter, 7u);
    EXPECT_EQ(back.from, 42u);
    EXPECT_EQ(text_of(back), "a=1:2");
    EXPECT_FALSE(omx_room_open_message(other, wire, n, &back, &counter));
    EXPECT_FALSE(omx_room_open_message(k, wire, n - 1, &back, &counter));
    EXPECT_FALSE(omx_room_open_message(k, wire, 0, &back, &counter));
    for (size_t i = 0; i < n; ++i) {
        wire[i] ^= 0x20;
        EXPECT_FALSE(omx_room_open_message(k, wire, n, &back, &counter)) << "byte " << i;
        wire[i] ^= 0x20;
    }
}

// The host offers, a joiner answers the offer, the host replies to that
// hello; one coming later still finds the offer the broker keeps.
TEST_F(Room, AHostAndJoinersMeetByCode) {
    ASSERT_TRUE(omx_room_open(&host, "127.0.0.1", b->port, "7KQ3XW9P", true));
    ASSERT_TRUE(until({&host}, [&] { return omx_room_ready(&host); }));
    ASSERT_TRUE(omx_room_offer(&host, "addr=127.0.0.1:7000"));

    ASSERT_TRUE(omx_room_open(&joiner, "127.0.0.1", b->port, "7KQ3XW9P", false));
    omx_room_message m;
    ASSERT_TRUE(until({&host, &joiner}, [&] { return omx_room_next(&joiner, &m); }));
    EXPECT_EQ(m.kind, ROOM_OFFER);
    EXPECT_EQ(text_of(m), "addr=127.0.0.1:7000");
    ASSERT_TRUE(omx_room_hello(&joiner, "role=join"));
    ASSERT_TRUE(until({&host, &joiner}, [&] { return omx_room_next(&host, &m); }));
    EXPECT_EQ(m.kind, ROOM_HELLO);
    EXPECT_EQ(text_of(m), "role=join");
    ASSERT_TRUE(omx_room_reply(&host, m, "welcome"));
    ASSERT_TRUE(until({&host, &joiner}, [&] { return omx_room_next(&joiner, &m); }));
    EXPECT_EQ(m.kind, ROOM_REPLY);
    EXPECT_EQ(text_of(m), "welcome");

    ASSERT_TRUE(omx_room_open(&late, "127.0.0.1", b->port, "7KQ3XW9P", false));
    ASSERT_TRUE(until({&host, &late}, [&] { return omx_room_next(&late, &m); }));
    EXPECT_EQ(m.kind, ROOM_OFFER);
}

// Another code hears nothing of the room; a stranger's junk, a message
// sealed for another room and a replayed one on the room's topic change
// nothing and are counted.
TEST_F(Room, StrangersAndReplaysAreCountedAndIgnored) {
    ASSERT_TRUE(omx_room_open(&host, "127.0.0.1", b->port, "7KQ3XW9P", true));
    ASSERT_TRUE(omx_room_open(&stranger, "127.0.0.1", b->port, "7KQ3XW9Q", false));
    ASSERT_TRUE(until({&host, &stranger},
                      [&] { return omx_room_ready(&host) && omx_room_ready(&stranger); }));
    ASSERT_TRUE(omx_room_offer(&host, "addr=127.0.0.1:7000"));
    omx_room_message m;
    EXPECT_FALSE(until(
        {&host, &stranger}, [&] { return omx_room_next(&stranger, &m); }, 300));

    // Straight onto the room's topic: junk, another room's sealing, and a
    // joiner's real hello sent twice.
    omx_room_keys k, other;
    omx_room_derive("7KQ3XW9P", &k);
    omx_room_derive("7KQ3XW9Q", &other);
    omx_room_message hello{};
    hello.kind = ROOM_HELLO;
    hello.from = 99;
    std::memcpy(hello.about, host.nonce, ROOM_NONCE);
    uint8_t sealed[ROOM_PAYLOAD_MAX + 128], foreign[ROOM_PAYLOAD_MAX + 128];
    const size_t n = omx_room_seal(k, hello, 1, sealed, sizeof sealed);
    const size_t f = omx_room_seal(other, hello, 1, foreign, sizeof foreign);
    const char junk[] = "not a message";
    mosquitto* raw = stranger.client;
    for (auto [data, size] : std::vector<std::pair<const void*, size_t>>{
             {junk, sizeof junk}, {foreign, f}, {sealed, n}, {sealed, n}}) {
        ASSERT_EQ(mosquitto_publish(raw, nullptr, k.topic, static_cast<int>(size), data, 1, false),
                  MOSQ_ERR_SUCCESS);
    }
    ASSERT_TRUE(
        until({&host, &stranger}, [&] { return host.stats.forged + host.stats.replayed >= 3; }));
    EXPECT_EQ(host.stats.forged, 2u);
    EXPECT_EQ(host.stats.replayed, 1u);
    ASSERT_TRUE(omx_room_next(&host, &m));  // the one real hello
    EXPECT_EQ(m.from, 99u);
    EXPECT_FALSE(omx_room_next(&host, &m));
}

// The broker is needed only to meet: once it is gone, the room goes on
// polling without failing, and a room opened against no broker fails to
// become ready, never to return.
TEST_F(Room, ABrokerThatGoesAwayEndsNothing) {
    ASSERT_TRUE(omx_room_open(&host, "127.0.0.1", b->port, "7KQ3XW9P", true));
    ASSERT_TRUE(until({&host}, [&] { return omx_room_ready(&host); }));
    b->stop();
    EXPECT_FALSE(until(
        {&host}, [&] { return !omx_room_poll(&host); }, 300));
    EXPECT_FALSE(omx_room_ready(&host));
}

}  // namespace
