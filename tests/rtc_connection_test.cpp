// The data-channel connection, two of them in this process on loopback:
// the texts the room would carry go from one to the other as they come,
// both channels open, packets cross both ways on both, and a rollback
// session plays over them. The page's side of the same connection is tested
// against headless Chromium (tests/web/rtc-desktop.test.mjs). Skips with a
// line where GStreamer's WebRTC elements are not installed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "net/rtc.h"
#include "tests/net_fixture.h"

#ifdef __SANITIZE_ADDRESS__
// GLib's constructor makes its first table of quarks, and GLib leaks it on
// purpose once a program has more quarks than it holds, as GStreamer's make
// it: what a library's constructor allocated is not this program's leak.
// Only a full stack shows where an allocation came from; this program is
// small enough to afford it.
extern "C" const char* __asan_default_options() {
    return "fast_unwind_on_malloc=0";
}
extern "C" const char* __lsan_default_suppressions() {
    return "leak:_dl_init\n";
}
#endif

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

bool wait_until(const std::function<bool()>& done, milliseconds limit) {
    const auto end = steady_clock::now() + limit;
    while (!done()) {
        if (steady_clock::now() > end) return false;
        std::this_thread::sleep_for(milliseconds(2));
    }
    return true;
}

#define SKIP_WITHOUT_GSTREAMER()                                                     \
    do {                                                                             \
        char why[320];                                                               \
        if (!omx_rtc_available(why, sizeof why)) GTEST_SKIP() << "skipped: " << why; \
    } while (0)

omx_rtc* on_loopback(bool offer) {
    omx_ice_config c;
    c.local_addresses = "127.0.0.1";
    return omx_rtc_open(c, offer);
}

// Carries every text waiting on one side to the other; false when one is
// refused.
bool carry(omx_rtc* from, omx_rtc* to, int* texts) {
    char text[OMX_RTC_TEXT];
    for (size_t n; (n = omx_rtc_next_text(from, text, sizeof text)) > 0;) {
        if (!omx_rtc_is_text(text, n) || !omx_rtc_take_text(to, text, n)) return false;
        ++*texts;
    }
    return true;
}

struct pair_of_ends {
    omx_rtc* offerer = on_loopback(true);
    omx_rtc* answerer = on_loopback(false);
    int texts = 0;
    ~pair_of_ends() {
        omx_rtc_close(offerer);
        omx_rtc_close(answerer);
    }
    bool open() {
        bool carried = true;
        wait_until(
            [&] {
                carried =
                    carried && carry(offerer, answerer, &texts) && carry(answerer, offerer, &texts);
                return !carried ||
                       (omx_rtc_status(offerer) == omx_rtc_state::open &&
                        omx_rtc_status(answerer) == omx_rtc_state::open) ||
                       omx_rtc_status(offerer) == omx_rtc_state::failed ||
                       omx_rtc_status(answerer) == omx_rtc_state::failed;
            },
            milliseconds(15000));
        return carried && omx_rtc_status(offerer) == omx_rtc_state::open &&
               omx_rtc_status(answerer) == omx_rtc_state::open;
    }
};

TEST(NetRtc, TwoEndsOpenBothChannelsAndCarryPacketsBothWays) {
    SKIP_WITHOUT_GSTREAMER();
    pair_of_ends p;
    ASSERT_TRUE(p.open()) << omx_rtc_error(p.offerer) << " / " << omx_rtc_error(p.answerer);
    EXPECT_GE(p.texts, 3);  // a description each way and a candidate at least

    // Reliable packets arrive all, in order; unreliable ones over loopback
    // arrive too, though the channel promises neither.
    constexpr int COUNT = 400;
    for (int i = 0; i < COUNT; ++i) {
        uint8_t packet[OMX_RTC_MTU];
        const size_t n = 2 + static_cast<size_t>(i * 37) % (OMX_RTC_MTU - 1);
        for (size_t k = 0; k < n; ++k) packet[k] = static_cast<uint8_t>(i + k);
        packet[0] = static_cast<uint8_t>(i);
        packet[n - 1] = static_cast<uint8_t>(i >> 8);
        ASSERT_TRUE(omx_rtc_send(p.offerer, packet, n, true));
        ASSERT_TRUE(omx_rtc_send(p.answerer, packet, n, i % 2 == 0));
        if (i % 50 == 49) std::this_thread::sleep_for(milliseconds(20));
    }
    std::vector<int> at_answerer, at_offerer;
    int wrong = 0;
    auto drain = [&](omx_rtc* r, std::vector<int>* seen) {
        uint8_t buf[OMX_RTC_MTU];
        for (int n; (n = omx_rtc_receive(r, buf, sizeof buf)) >= 0;) {
            const int i = buf[0] | (n > 1 ? buf[n - 1] << 8 : 0);
            if (static_cast<size_t>(n) != 2 + static_cast<size_t>(i * 37) % (OMX_RTC_MTU - 1))
                ++wrong;
            seen->push_back(i);
        }
    };
    wait_until(
        [&] {
            drain(p.answerer, &at_answerer);
            drain(p.offerer, &at_offerer);
            return at_answerer.size() == COUNT && at_offerer.size() == COUNT;
        },
        milliseconds(10000));
    EXPECT_EQ(wrong, 0);
    ASSERT_EQ(at_answerer.size(), size_t{COUNT});
    for (int i = 0; i < COUNT; ++i) EXPECT_EQ(at_answerer[static_cast<size_t>(i)], i);
    EXPECT_EQ(at_offerer.size(), size_t{COUNT});
    const omx_rtc_counts c = omx_rtc_traffic(p.offerer);
    EXPECT_EQ(c.sent, uint64_t{COUNT});
    EXPECT_EQ(c.dropped_in + c.dropped_out, 0u);

    // The transport has one peer, the other end.
    omx_transport t = omx_rtc_transport(p.answerer);
    EXPECT_FALSE(t.send(t.ctx, 1, reinterpret_cast<const uint8_t*>("x"), 1, true));
    EXPECT_TRUE(t.send(t.ctx, 0, reinterpret_cast<const uint8_t*>("x"), 1, true));
}

TEST(NetRtc, AClosedPeerIsSeenAndClosingIsBounded) {
    SKIP_WITHOUT_GSTREAMER();
    pair_of_ends p;
    ASSERT_TRUE(p.open());
    const auto start = steady_clock::now();
    omx_rtc_close(p.answerer);
    p.answerer = nullptr;
    EXPECT_LT(steady_clock::now() - start, milliseconds(4000));
    EXPECT_TRUE(wait_until([&] { return omx_rtc_status(p.offerer) != omx_rtc_state::open; },
                           milliseconds(10000)));
    EXPECT_FALSE(omx_rtc_send(p.offerer, reinterpret_cast<const uint8_t*>("x"), 1, false));
}

// What the room brings is checked before it reaches webrtcbin: a text of
// another kind, a part out of place, one's own kind of description.
TEST(NetRtc, TextsOutOfPlaceAreRefused) {
    SKIP_WITHOUT_GSTREAMER();
    omx_rtc* r = on_loopback(false);
    auto take = [&](const std::string& t) { return omx_rtc_take_text(r, t.data(), t.size()); };
    struct {
        const char* text;
        bool taken;
    } cases[] = {
        {"role=join\nrtc=1\n", false},                        // the room's own hello
        {"rtc=sdp\ntype=answer\npart=1/1\n.\nv=0\n", false},  // an answerer wants an offer
        {"rtc=sdp\ntype=offer\npart=2/2\n.\nb\n", false},     // part 2 before part 1
        {"rtc=sdp\ntype=offer\npart=1/9\n.\nv=0\n", false},   // more parts than allowed
        {"rtc=sdp\ntype=offer\npart=1/2\nv=0\n", false},      // no body
        {"rtc=cand\nmid=0\n.\nnot a candidate", false},
        {"rtc=cand\nmid=0\n.\n", true},  // the end of the candidates
        {"rtc=cand\nmid=0\n.\ncandidate:1 1 UDP 2015363327 127.0.0.1 40000 typ host", true},
        {"rtc=cand\nmline=0\n.\ncandidate:1 1 UDP 2015363327 127.0.0.1 40001 typ host", true},
        {"rtc=sdp\ntype=offer\npart=1/2\n.\nv=0\r\n", true},
        {"rtc=sdp\ntype=offer\npart=1/3\n.\nv=0\r\n", true},  // a new part 1 starts again
        {"rtc=sdp\ntype=offer\npart=3/3\n.\nx\r\n", false},   // 2 missing
    };
    for (const auto& c : cases) EXPECT_EQ(take(c.text), c.taken) << c.text;
    const std::string control = "rtc=cand\nmid=0\n.\ncandidate:\x01";
    EXPECT_FALSE(take(control));
    omx_rtc_close(r);
}

}  // namespace

namespace {

// The rollback session itself over the channels, both ends in this
// process on loopback, on the real clock: the same records on both sides,
// nothing parted, every step shown once.
TEST(RtcSession, ASessionPlaysToItsLastStepOverTheChannels) {
    SKIP_WITHOUT_GSTREAMER();
    pair_of_ends p;  // the joiner offers, the host answers
    ASSERT_TRUE(p.open());
    constexpr uint32_t LAST = 240;
    net_test::side host, join;
    for (net_test::side* s : {&host, &join}) {
        omx_net_config c;
        c.role = s == &host ? ROLE_HOST : ROLE_PLAYER;
        c.host_peer = 0;
        std::strncpy(c.version, "1.0.0", NET_VERSION_LEN);
        c.last_step = LAST;
        omx_net_start(s->s.get(), c, s->game.sim(),
                      omx_rtc_transport(s == &host ? p.answerer : p.offerer), 0);
    }
    const auto start = steady_clock::now();
    wait_until(
        [&] {
            const int64_t us =
                std::chrono::duration_cast<std::chrono::microseconds>(steady_clock::now() - start)
                    .count();
            host.tick(us);
            join.tick(us);
            return host.over() && join.over();
        },
        milliseconds(30000));
    EXPECT_EQ(host.s->state, NET_DONE);
    EXPECT_EQ(join.s->state, NET_DONE);
    EXPECT_EQ(host.record.size(), size_t{LAST});
    EXPECT_EQ(host.record, join.record);
    EXPECT_EQ(host.s->stats.parted + join.s->stats.parted, 0u);
    EXPECT_EQ(net_test::toy::hash(host.game.now), net_test::toy::hash(join.game.now));
    for (const net_test::side* s : {&host, &join})
        for (uint32_t step = 0; step < LAST; ++step) EXPECT_EQ(s->game.shown[step], 1) << step;
}

}  // namespace
