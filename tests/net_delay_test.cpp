// The input delay that follows the path: the rule as a table, and a delay
// changed in the middle of a session on either side, which both sides
// still confirm alike.
#include <gtest/gtest.h>

#include "net/delay.h"
#include "tests/net_fixture.h"

using namespace net_test;

namespace {

TEST(NetDelay, TheRoundTripChoosesTheFirstGamesDelay) {
    const struct {
        int rtt_ms, delay;
    } rows[] = {
        {-1, NET_DEFAULT_DELAY},  // none measured
        {0, 2},
        {34, 2},  // a short path plays as the fixed default does
        {150, 2},
        {170, 3},  // 5 and 6 steps one way, 3 of them predicted
        {300, 6},  // where 2 stalls 6.5 times a second and 6 under 0.5
        {400, 8},
        {2000, 8},  // never past the most the session takes
    };
    for (const auto& r : rows) EXPECT_EQ(omx_delay_for_rtt(r.rtt_ms), r.delay) << r.rtt_ms;
}

TEST(NetDelay, BetweenGamesStallsRaiseItAndQuietGivesBackTowardsTheRoundTrips) {
    const struct {
        int delay, rtt_ms;
        uint32_t stalls, steps;
        int next;
    } rows[] = {
        {2, 300, 390, 3600, 3},  // 6.5 stalls a second: one step more
        {6, 300, 20, 3600, 6},   // under 0.5 a second: stays
        {8, 300, 390, 3600, 8},  // at the most already
        {5, 150, 0, 3600, 4},    // quiet above the round trip's: one step back
        {2, 150, 0, 3600, 2},    // never under the least
        {2, 300, 30, 3600, 3},   // a longer path, and it shows: one step towards it
        {2, 300, 0, 3600, 2},    // a longer path that does not show: stays
        {3, 170, 5, 0, 3},       // no steps: nothing to go by
    };
    for (const auto& r : rows)
        EXPECT_EQ(omx_delay_next(r.delay, r.rtt_ms, r.stalls, r.steps), r.next)
            << r.delay << " " << r.rtt_ms << " " << r.stalls << "/" << r.steps;
}

TEST(NetDelay, ADelayChangedOnEitherSideMidSessionIsConfirmedAlikeOnBoth) {
    omx_sim_net net(2, 11);
    net.faults_both(0, 1, {75, 10, 0.05, 0.0, 0.01});
    side host, join;
    host.start(net, 0, ROLE_HOST, 0, 1800);
    join.start(net, 1, ROLE_PLAYER, 0, 1800);
    bool raised = false, lowered = false, host_raised = false;
    run(net, {&host, &join}, 120000, [&](int64_t) {
        if (!raised && join.s->step >= 600) raised = (omx_net_set_delay(join.s.get(), 5), true);
        if (!host_raised && host.s->step >= 900)
            host_raised = (omx_net_set_delay(host.s.get(), 4), true);
        if (!lowered && join.s->step >= 1200) lowered = (omx_net_set_delay(join.s.get(), 1), true);
        return host.over() && join.over();
    });
    ASSERT_EQ(host.s->state, NET_DONE);
    ASSERT_EQ(join.s->state, NET_DONE);
    ASSERT_GE(host.record.size(), 1800u);
    ASSERT_GE(join.record.size(), 1800u);
    for (uint32_t t = 0; t < 1800; ++t) {
        ASSERT_EQ(host.record[t], join.record[t]) << "step " << t;
        ASSERT_EQ(host.game.after[t], join.game.after[t]) << "step " << t;
    }
    // Each player's buttons land as far ahead as its delay of the moment.
    for (uint32_t t = 700; t < 1100; ++t) ASSERT_EQ(join.record[t][1], buttons(1, t - 5)) << t;
    for (uint32_t t = 1000; t < 1700; ++t) ASSERT_EQ(host.record[t][0], buttons(0, t - 4)) << t;
    for (uint32_t t = 1300; t < 1700; ++t) ASSERT_EQ(join.record[t][1], buttons(1, t - 1)) << t;
    EXPECT_EQ(host.s->stats.parted + join.s->stats.parted, 0u);
}

}  // namespace
