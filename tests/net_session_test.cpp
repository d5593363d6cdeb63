// The rollback session over the simulated link: what both sides confirm,
// how deep they roll back, how a parting is found and repaired, spectators,
// silence and quitting. Every run is on a simulated clock, so each is exact
// and repeatable.
#include <gtest/gtest.h>

#include "tests/net_fixture.h"

using namespace net_test;

namespace {

// Each test puts two or more sides on one simulated network, sets the faults before starting them,
// and steps them together through run, whose callback sees the simulated milliseconds and returns
// true to stop. That callback is also where a test acts in mid-session: it corrupts a state,
// quits, starts a spectator or sends forged packets. Afterwards the sides' recorded inputs,
// per-step states and counters are compared, mostly through expect_agree. The constants below are
// endpoint numbers on the network, and some loops also use them to pick a side.
constexpr int HOST = 0, JOIN = 1, WATCH = 2;

// The network is declared first, so it is built before the two sides and destroyed after them. A
// test that needs a spectator or a stranger's address must ask for a third endpoint.
struct session_pair {
    omx_sim_net net;
    side host, join;
    explicit session_pair(uint64_t seed, int endpoints = 2) : net(endpoints, seed) {}
    // A last_step of 0 sets no end: the quitting test passes it and plays on until someone quits.
    void start(uint32_t last_step, int delay = NET_DEFAULT_DELAY) {
        host.start(net, HOST, ROLE_HOST, 0, last_step, delay);
        join.start(net, JOIN, ROLE_PLAYER, HOST, last_step, delay);
    }
    // Stops when both players are over. Sides passed in `more` are run along with them but not
    // waited for.
    int64_t play(int64_t limit_ms, std::vector<side*> more = {}) {
        std::vector<side*> all = {&host, &join};
        all.insert(all.end(), more.begin(), more.end());
        return run(net, all, limit_ms, [&](int64_t) { return host.over() && join.over(); });
    }
};

// Both sides confirmed the same inputs, each player's being the ones that
// player pressed, and every step ended in the same state on both.
void expect_agree(const side& a, const side& b, uint32_t steps) {
    // A failed ASSERT leaves only this function, so the calling test carries on with its next
    // statement.
    ASSERT_EQ(a.s->state, NET_DONE);
    ASSERT_EQ(b.s->state, NET_DONE);
    // The lengths are checked first because the loop indexes both records up to `steps`.
    ASSERT_GE(a.record.size(), steps);
    ASSERT_GE(b.record.size(), steps);
    for (uint32_t t = 0; t < steps; ++t) {
        ASSERT_EQ(a.record[t], b.record[t]) << "step " << t;
        // A press takes effect input_delay steps later. With a delay of 2, steps 0 and 1 must hold
        // 0 and step 2 holds the pattern's value for step 0. The comparison also keeps the
        // unsigned subtraction from wrapping.
        const uint16_t p1 = t < static_cast<uint32_t>(a.s->cfg.input_delay)
                                ? 0
                                : a.pattern(0, t - a.s->cfg.input_delay);
        ASSERT_EQ(a.record[t][0], p1) << "step " << t;
        ASSERT_EQ(a.game.after[t], b.game.after[t]) << "step " << t;
        // This must be 1 even for a step that a rollback ran again.
        ASSERT_EQ(a.game.shown[t], 1) << "step " << t;
        ASSERT_EQ(b.game.shown[t], 1) << "step " << t;
    }
    EXPECT_EQ(a.game.now.step, steps);
    EXPECT_EQ(b.game.now.step, steps);
    EXPECT_EQ(a.s->stats.parted, 0u);
    EXPECT_EQ(b.s->stats.parted, 0u);
    // One malformed packet on either side fails this, which is why the test that forges packets
    // clears the host's count before calling.
    EXPECT_EQ(a.s->stats.bad + b.s->stats.bad, 0u);
}

struct network_case {
    const char* name;
    // In order: one-way latency and jitter in milliseconds, then the chances of loss, duplication
    // and reordering. A latency of 75 makes the 150 ms round trip of the case's name.
    omx_link_faults faults;
    int delay;
    uint32_t deepest;   // at most
    double mean_depth;  // steps re-run per rollback, at most
    uint32_t longest_stall;
};

TEST(NetSession, BothSidesConfirmTheSameInputsAndStatesOverEveryNetwork) {
    const network_case cases[] = {
        // Without latency the input delay hides the peer's input entirely;
        // with none, a step runs before the peer's input of the same frame.
        {"loopback", {}, 2, 0, 0.0, 0},
        {"loopback, no delay", {}, 0, 1, 1.0, 0},
        // A 75 ms path is 4.5 steps: 3 of them past a delay of 2 on average.
        {"150 ms, 5% loss, 1% reordering", {75, 10, 0.05, 0.0, 0.01}, 2, 8, 3.5, 30},
        {"jitter, duplicates and reordering", {30, 25, 0.1, 0.2, 0.2}, 1, 8, 3.0, 30},
        {"30% loss", {20, 10, 0.3, 0.05, 0.05}, 4, 8, 3.0, 30},
    };
    for (const network_case& c : cases) {
        SCOPED_TRACE(c.name);
        session_pair p(7);
        p.net.faults_both(HOST, JOIN, c.faults);
        // 1800 steps are 30 seconds at 60 a second; the limit of 120000 ms leaves four times that
        // for stalls.
        p.start(1800, c.delay);
        p.play(120000);
        expect_agree(p.host, p.join, 1800);
        uint64_t rollbacks = 0, rerun = 0;
        for (const side* s : {&p.host, &p.join}) {
            const omx_net_stats& t = s->s->stats;
            EXPECT_LE(t.deepest, c.deepest);
            EXPECT_LE(t.longest_stall, c.longest_stall);
            // at most 2 KB/s each way: a frame's packet is a few dozen bytes
            EXPECT_LE(t.sent * 60 / 1800, 2048u);
            rollbacks += t.rollbacks;
            rerun += t.rerun;
        }
        // A case whose deepest is 0 demands no rollback at all, and has no mean to work out.
        if (c.deepest == 0) {
            EXPECT_EQ(rollbacks, 0u);
        } else {
            // Guards the division below, and shows that the faults really made the sides predict
            // wrongly.
            ASSERT_GT(rollbacks, 0u);
            // The mean is taken over both sides together: 350 steps re-run in 100 rollbacks give
            // 3.5, just within the limit of the 150 ms case.
            EXPECT_LE(static_cast<double>(rerun) / static_cast<double>(rollbacks), c.mean_depth);
        }
    }
}

// Buttons held for a second and a half at a time.
uint16_t held(int player, uint32_t step) {
    // Steps 0 to 89 give player 0 the value 0, the next 90 give 0x011, the next 0x022, and step
    // 270 starts over. Player 1 is one stage ahead, so the two never hold the same value at the
    // same step.
    return static_cast<uint16_t>((step / 90 + static_cast<uint32_t>(player)) % 3 * 0x011);
}

// Sends through to the simulated link, noting the frame of each input packet.
struct tap {
    omx_transport inner;
    const omx_net_session* s;
    uint32_t packets = 0, last_frame = 0;
    static bool send(void* ctx, int peer, const uint8_t* data, size_t size, bool reliable) {
        tap& t = *static_cast<tap*>(ctx);
        // The first byte of a packet is its type. The session's frame is read at the moment of
        // sending, so the test can tell whether a change left in the frame that made it.
        if (data[0] == PKT_INPUT) t.packets++, t.last_frame = t.s->frame;
        return t.inner.send(t.inner.ctx, peer, data, size, reliable);
    }
    // Call it after the side has started, when its session and link exist. The link then points at
    // this object, so the tap must stay where it is while the session runs.
    void wrap(omx_net_session* session) {
        s = session;
        // The original link must be copied before its fields are replaced; copied afterwards, it
        // would hold the tap's own send, which would call itself without end.
        inner = session->link;
        session->link.ctx = this;
        session->link.send = send;
        // Receive and rtt_ms need forwarding too, though nothing is noted there: they are now
        // handed the tap as their context, which the original functions would take for their own.
        session->link.receive = [](void* c, int* peer, uint8_t* buf, size_t cap) {
            const omx_transport& in = static_cast<tap*>(c)->inner;
            return in.receive(in.ctx, peer, buf, cap);
        };
        session->link.rtt_ms = [](void* c, int peer) {
            const omx_transport& in = static_cast<tap*>(c)->inner;
            return in.rtt_ms(in.ctx, peer);
        };
    }
};

TEST(NetSession, HeldButtonsGoOutEverySecondFrameAndAChangeAtOnce) {
    session_pair p(29);
    p.net.faults_both(HOST, JOIN, {75, 10, 0.05, 0.0, 0.01});
    p.host.pattern = p.join.pattern = held;
    p.start(3600);
    tap host_tap;
    host_tap.wrap(p.host.s.get());
    uint32_t frame = 0, changes = 0, late = 0;
    run(p.net, {&p.host, &p.join}, 200000, [&](int64_t) {
        const omx_net_session& h = *p.host.s;
        // The callback runs more often than the session's frames, so each frame is looked at once.
        // Two known inputs are needed before the newest can be compared with the one before it.
        if (h.frame != frame && h.known[0] >= 2) {
            frame = h.frame;
            // known counts inputs, so the newest one belongs to step known - 1. The history is a
            // ring, hence the remainder by NET_HISTORY below.
            const uint32_t t = h.known[0] - 1;
            if (h.inputs[t % NET_HISTORY][0] != h.inputs[(t - 1) % NET_HISTORY][0] &&
                t == h.step + static_cast<uint32_t>(h.cfg.input_delay) - 1) {
                // Counted only when the newest input is the furthest one the delay allows: with a
                // delay of 2 and 100 steps run, that is step 101.
                changes++;
                // Adds one when the last input packet left in some earlier frame, so the change
                // was held back.
                late += host_tap.last_frame != frame;
            }
        }
        return p.host.over() && p.join.over();
    });
    expect_agree(p.host, p.join, 3600);
    // 3600 steps hold 40 stretches of 90, with 39 changes between them. Without this floor, a run
    // that noticed no change would pass the check for late ones.
    EXPECT_GE(changes, 3600u / 90 - 1);
    EXPECT_EQ(late, 0u);
    // About one packet in two frames, and the peer's inputs stay inside the
    // prediction window: only where two packets in a row are lost does a
    // side wait, and then for a few frames.
    EXPECT_LE(host_tap.packets, p.host.s->frame * 6 / 10);
    // The floor also fails the test if input packets go out without passing through the tap.
    EXPECT_GE(host_tap.packets, p.host.s->frame * 4 / 10);
    for (const side* s : {&p.host, &p.join}) {
        EXPECT_LE(s->s->stats.stalls, 6u);
        EXPECT_LE(s->s->stats.longest_stall, 4u);
    }
}

TEST(NetSession, TheSideAheadSlowsSoBothKeepWithinTwoSteps) {
    // The joiner runs fast and then slow, so each side has its turn at being ahead.
    for (const double hz : {61.0, 59.0}) {
        SCOPED_TRACE(hz);
        session_pair p(3);
        p.net.faults_both(HOST, JOIN, {40, 5, 0.02, 0, 0});
        p.join.hz = hz;
        p.start(3600);
        int worst = 0;
        run(p.net, {&p.host, &p.join}, 200000, [&](int64_t ms) {
            // The first three seconds are left for the sides to settle, and once one is over the
            // gap means nothing. The steps are made signed because the host may be the one behind.
            if (ms > 3000 && !p.host.over() && !p.join.over())
                worst = std::max(worst, std::abs(static_cast<int>(p.host.s->step) -
                                                 static_cast<int>(p.join.s->step)));
            return p.host.over() && p.join.over();
        });
        expect_agree(p.host, p.join, 3600);
        // In whole numbers an 80 ms round trip is 4 steps, and half of it 2, so the limit is 4:
        // two steps plus an allowance for latency.
        EXPECT_LE(worst, 2 + 40 * 2 * 60 / 1000 / 2);
        // Left alone, a difference of 1 Hz would grow to about 60 steps over this minute of play,
        // so some side must have waited.
        EXPECT_GT(p.host.s->stats.waits + p.join.s->stats.waits, 0u);
        EXPECT_LE(p.host.s->stats.longest_stall + p.join.s->stats.longest_stall, 30u);
    }
}

TEST(NetSession, ACorruptedSideIsFoundAndRepairedFromTheHostsState) {
    for (const int corrupt : {HOST, JOIN}) {
        SCOPED_TRACE(corrupt == HOST ? "host corrupted" : "joiner corrupted");
        session_pair p(11);
        p.net.faults_both(HOST, JOIN, {50, 10, 0.05, 0.01, 0.01});
        p.start(1200);
        side& bad = corrupt == HOST ? p.host : p.join;
        bool done = false;
        run(p.net, {&p.host, &p.join}, 120000, [&](int64_t) {
            // Happens once, with nearly 800 steps left in which to find the fault and repair it.
            if (!done && bad.s->confirmed > 400) {
                // Touches only the current state and every kept one, as a
                // fault in the program would.
                bad.game.now.mix ^= 1;
                // The kept states must be changed too, or a rollback to an untouched one would
                // wipe out the fault before it was found.
                for (toy::state& st : bad.game.slots) st.mix ^= 1;
                done = true;
            }
            return p.host.over() && p.join.over();
        });
        // expect_agree can't serve here: it demands that nothing parted and that the states match
        // from step 0.
        ASSERT_EQ(p.host.s->state, NET_DONE);
        ASSERT_EQ(p.join.s->state, NET_DONE);
        EXPECT_EQ(p.host.s->stats.parted, 1u);
        EXPECT_EQ(p.join.s->stats.parted, 1u);
        EXPECT_EQ(p.host.s->stats.parted_step, p.join.s->stats.parted_step);
        // The joiner is the one to resync in both cases. When the host was corrupted, its altered
        // state is the one both go on with.
        EXPECT_EQ(p.join.s->stats.resyncs, 1u);
        EXPECT_EQ(p.host.record, p.join.record);
        // From the resync on both run the same states.
        EXPECT_EQ(p.host.game.now.mix, p.join.game.now.mix);
        // States before the host's base are left out, since those are the ones that differed.
        for (uint32_t t = p.host.s->base; t < 1200; ++t)
            ASSERT_EQ(p.host.game.after[t], p.join.game.after[t]) << "step " << t;
    }
}

TEST(NetSession, ALateSpectatorCatchesUpWithinTwoSecondsAndSeesTheSameGame) {
    session_pair p(5, 3);
    const omx_link_faults bad{60, 10, 0.05, 0.01, 0.01};
    p.net.faults_both(HOST, JOIN, bad);
    p.net.faults_both(HOST, WATCH, bad);
    p.start(4200);
    side watcher;
    int64_t joined_ms = -1, live_ms = -1;
    std::vector<side*> sides = {&p.host, &p.join};
    run(p.net, sides, 300000, [&](int64_t ms) {
        if (joined_ms < 0 && p.host.s->step >= 3000) {
            joined_ms = ms;
            // The newcomer's clock starts at the present: joining at 50000 ms sets its next frame
            // to 50000000 us and its frame count to 3000.
            watcher.next_frame_us = ms * 1000;
            watcher.frames = static_cast<uint32_t>(ms * 60 / 1000);
            watcher.start(p.net, WATCH, ROLE_WATCH, HOST, 0);
            sides.push_back(&watcher);
        }
        if (joined_ms >= 0) watcher.tick(ms * 1000);
        if (live_ms < 0 && watcher.s->state == NET_RUNNING &&
            watcher.s->step + 8 >= p.host.s->confirmed)
            live_ms = ms;
        return p.host.over() && p.join.over() && joined_ms >= 0 && watcher.over();
    });
    ASSERT_GE(joined_ms, 0);
    // A live_ms still at -1 would give a negative difference and pass the limit below.
    ASSERT_GE(live_ms, 0);
    EXPECT_LE(live_ms - joined_ms, 2000);
    expect_agree(p.host, p.join, 4200);
    // Told the last step, it plays on to it and ends as the players do.
    EXPECT_EQ(watcher.s->state, NET_DONE);
    EXPECT_EQ(watcher.s->end, NET_END_NONE);
    EXPECT_EQ(watcher.s->step, 4200u);
    // It started from a confirmed step and ran every step after it like the players.
    const uint32_t from = watcher.s->base;
    // The spectator asked when the host had reached step 3000. Its starting step may lie a little
    // earlier, because confirmed steps trail the host's current one, but replaying from the
    // beginning would fail.
    EXPECT_GE(from, 2990u);
    for (uint32_t t = from; t < watcher.s->step; ++t)
        ASSERT_EQ(watcher.game.after[t], p.host.game.after[t]) << "step " << t;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(watcher.s->remote_options), 3), "drp");
}

TEST(NetSession, SilenceFreezesBothSidesWhichResumeOrGiveUp) {
    struct {
        int64_t cut_ms;
        bool resumes;
    } cases[] = {{5000, true}, {NET_RESUME_MS + 2000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cut_ms);
        session_pair p(13);
        p.net.faults_both(HOST, JOIN, {30, 5, 0.05, 0, 0});
        // The cut is given as start and end times on the simulated clock, so the first case has no
        // link from 10000 to 15000 ms.
        p.net.cut(HOST, JOIN, 10000, 10000 + c.cut_ms);
        p.start(1800);
        uint32_t frozen_at = 0;
        bool moved_while_lost = false;
        run(p.net, {&p.host, &p.join}, 200000, [&](int64_t ms) {
            // The extra 200 ms allow for packets still on their way when the cut began, which put
            // off the moment each side notices the silence.
            if (ms == 10000 + NET_LOST_MS + 200) {
                EXPECT_EQ(p.host.s->state, NET_LOST);
                EXPECT_EQ(p.join.s->state, NET_LOST);
                // Zero means not yet sampled, which is unambiguous because about ten seconds have
                // been played by now.
                frozen_at = p.host.s->step;
            }
            // Only steps taken while still lost count; after the link returns the host is meant to
            // move on.
            if (frozen_at && p.host.s->state == NET_LOST && p.host.s->step != frozen_at)
                moved_while_lost = true;
            return p.host.over() && p.join.over();
        });
        EXPECT_FALSE(moved_while_lost);
        if (c.resumes) {
            // A resumed session must pass the same full comparison as one that was never
            // interrupted.
            expect_agree(p.host, p.join, 1800);
        } else {
            EXPECT_EQ(p.host.s->end, NET_END_LOST);
            EXPECT_EQ(p.join.s->end, NET_END_LOST);
        }
    }
}

TEST(NetSession, QuittingOnEitherSideEndsItForBothAtTheSameStep) {
    // 2: both quit in the same frame; 3: the joiner quits and goes silent.
    for (const int quitter : {HOST, JOIN, 2, 3}) {
        SCOPED_TRACE(quitter);
        session_pair p(17, 3);
        p.net.faults_both(HOST, JOIN, {40, 5, 0.2, 0, 0});
        p.start(0);
        side watcher;
        watcher.start(p.net, WATCH, ROLE_WATCH, HOST, 0);
        // In cases 2 and 3 q is the joiner as well.
        side& q = quitter == HOST ? p.host : p.join;
        side& other = quitter == HOST ? p.join : p.host;
        int64_t quit_ms = -1;
        const int64_t ended = run(p.net, {&p.host, &p.join, &watcher}, 20000, [&](int64_t ms) {
            if (quit_ms < 0 && q.s->step == 300) {
                omx_net_quit(q.s.get());
                if (quitter == 2) omx_net_quit(other.s.get());
                // Only the link between the players goes, and it stays down to the end of the run;
                // the host can still reach the spectator.
                if (quitter == 3) p.net.cut(HOST, JOIN, ms, 20000);
                quit_ms = ms;
            }
            return q.over() && other.over() && watcher.over();
        });
        // The spectator is told by the host, whoever quit, and soon.
        EXPECT_EQ(watcher.s->end, NET_END_PEER_QUIT);
        EXPECT_LE(ended - quit_ms, NET_LOST_MS + 1000);
        EXPECT_EQ(q.s->end, NET_END_QUIT);
        // When both quit, each reports its own quitting rather than the other's.
        EXPECT_EQ(other.s->end, quitter == 2 ? NET_END_QUIT : NET_END_PEER_QUIT);
        if (quitter == 3) {
            // The link is cut as the joiner quits: neither waits long for the other.
            EXPECT_EQ(q.s->state, NET_ENDED);
            EXPECT_LE(ended - quit_ms, NET_LOST_MS + 100);
            // With the link cut, the players cannot settle on a common last step, so the
            // comparisons below do not apply.
            continue;
        }
        // Both play on for a round trip and record the same steps.
        EXPECT_EQ(q.s->state, NET_DONE);
        EXPECT_EQ(other.s->state, NET_DONE);
        EXPECT_LE(ended - quit_ms, 1000);
        EXPECT_GE(q.record.size(), 300u);
        EXPECT_EQ(q.record, other.record);
        EXPECT_EQ(q.game.now.step, other.game.now.step);
        // It watched every step the players played, to the same end.
        EXPECT_EQ(watcher.s->state, NET_DONE);
        ASSERT_EQ(watcher.game.now.step, p.host.game.now.step);
        // This spectator was there from the start, so unlike the late one it is compared from step
        // 0.
        for (uint32_t t = 0; t < watcher.s->step; ++t)
            ASSERT_EQ(watcher.game.after[t], p.host.game.after[t]) << "step " << t;
    }
}

TEST(NetSession, OnePlayersLastStepEndsItForTheOtherAndTheSpectatorAtTheSameStep) {
    // Only one side was given a last step (the host's or the joiner's
    // --frames): the other and a spectator end there too, soon, and cleanly.
    for (const int given : {HOST, JOIN}) {
        SCOPED_TRACE(given);
        session_pair p(23, 3);
        p.net.faults_both(HOST, JOIN, {40, 5, 0.2, 0, 0});
        p.net.faults_both(HOST, WATCH, {40, 5, 0.2, 0, 0});
        p.host.start(p.net, HOST, ROLE_HOST, 0, given == HOST ? 600 : 0);
        p.join.start(p.net, JOIN, ROLE_PLAYER, HOST, given == JOIN ? 600 : 0);
        side watcher;
        watcher.start(p.net, WATCH, ROLE_WATCH, HOST, 0);
        side& last = given == HOST ? p.host : p.join;
        int64_t reached_ms = -1;
        const int64_t ended = run(p.net, {&p.host, &p.join, &watcher}, 60000, [&](int64_t ms) {
            if (reached_ms < 0 && last.s->step == 600) reached_ms = ms;
            return p.host.over() && p.join.over() && watcher.over();
        });
        ASSERT_GE(reached_ms, 0);
        EXPECT_LE(ended - reached_ms, 1500);
        expect_agree(p.host, p.join, 600);
        EXPECT_EQ(p.host.record.size(), 600u);
        EXPECT_EQ(p.join.record, p.host.record);
        for (const side* s : {&p.host, &p.join, &watcher}) {
            EXPECT_EQ(s->s->state, NET_DONE);
            EXPECT_EQ(s->s->end, NET_END_NONE);
            EXPECT_EQ(s->s->stats.stalls, 0u);
        }
        // It came in at a step of the first few and watched every one after.
        ASSERT_EQ(watcher.game.now.step, 600u);
        ASSERT_LT(watcher.s->base, 60u);
        for (uint32_t t = watcher.s->base; t < 600; ++t)
            ASSERT_EQ(watcher.game.after[t], p.host.game.after[t]) << "step " << t;
    }
}

TEST(NetSession, TheHostAdmitsOnePlayerOfItsVersionAndEightSpectators) {
    // Twelve endpoints: the host at 0, two would-be players at 1 and 2, and nine spectators at 3
    // to 11.
    omx_sim_net net(12, 1);
    side host, join, third, odd;
    side watchers[9];
    host.start(net, 0, ROLE_HOST, 0, 0);
    join.start(net, 1, ROLE_PLAYER, 0, 0);
    third.start(net, 2, ROLE_PLAYER, 0, 0);
    std::vector<side*> all = {&host, &join, &third};
    for (int i = 0; i < 9; ++i) {
        watchers[i].start(net, 3 + i, ROLE_WATCH, 0, 0);
        all.push_back(&watchers[i]);
    }
    // The callback never stops the run, as admitted sides with no last step would not end by
    // themselves.
    run(net, all, 3000, [](int64_t) { return false; });
    EXPECT_EQ(host.s->state, NET_RUNNING);
    EXPECT_EQ(join.s->state, NET_RUNNING);
    EXPECT_EQ(third.s->end, NET_END_FULL);
    int watching = 0, refused = 0;
    for (side& w : watchers) {
        // The spectators are counted rather than named, so the test does not depend on whose
        // request the host takes first.
        watching += w.s->state == NET_RUNNING;
        refused += w.s->end == NET_END_FULL;
    }
    EXPECT_EQ(watching, NET_MAX_SPECTATORS);
    EXPECT_EQ(refused, 1);

    omx_sim_net net2(2, 1);
    // Replaces the host that played on the first network with a fresh side.
    host = {}, odd = {};
    host.start(net2, 0, ROLE_HOST, 0, 0, 2, "1.0.0");
    odd.start(net2, 1, ROLE_PLAYER, 0, 0, 2, "1.1.0");
    run(net2, {&host, &odd}, 2000, [&](int64_t) { return host.over() && odd.over(); });
    // The host ends as well, instead of waiting on for a player of its own version.
    EXPECT_EQ(host.s->end, NET_END_VERSION);
    EXPECT_EQ(odd.s->end, NET_END_VERSION);
    EXPECT_STREQ(host.s->remote_version, "1.1.0");
    EXPECT_STREQ(odd.s->remote_version, "1.0.0");

    omx_sim_net net3(2, 1);
    side alone;
    alone.start(net3, 0, ROLE_HOST, 0, 0);
    const int64_t gave_up =
        run(net3, {&alone}, NET_CONNECT_MS + 1000, [&](int64_t) { return alone.over(); });
    EXPECT_EQ(alone.s->end, NET_END_NO_PEER);
    EXPECT_GE(gave_up, NET_CONNECT_MS);
}

// What the host sends each peer, reliably and not, and how many snapshot
// chunks and hello answers among it.
struct ledger {
    omx_transport inner;
    struct peer_sent {
        uint64_t reliable = 0, unreliable = 0;
        uint32_t snapshots = 0, hellos = 0;
    } to[16];
    static bool send(void* ctx, int peer, const uint8_t* data, size_t size, bool reliable) {
        ledger& l = *static_cast<ledger*>(ctx);
        peer_sent& t = l.to[peer & 15];
        (reliable ? t.reliable : t.unreliable) += size;
        t.snapshots += data[0] == PKT_SNAPSHOT;
        t.hellos += data[0] == PKT_HELLO;
        return l.inner.send(l.inner.ctx, peer, data, size, reliable);
    }
    int full = -1;  // a peer whose queue the transport reports full
    void wrap(omx_net_session* session) {
        inner = session->link;
        session->link.ctx = this;
        session->link.send = send;
        session->link.queued = [](void* c, int peer) -> size_t {
            return peer == static_cast<ledger*>(c)->full ? NET_MAX_QUEUED : 0;
        };
        session->link.receive = [](void* c, int* peer, uint8_t* buf, size_t cap) {
            const omx_transport& in = static_cast<ledger*>(c)->inner;
            return in.receive(in.ctx, peer, buf, cap);
        };
        session->link.rtt_ms = [](void* c, int peer) {
            const omx_transport& in = static_cast<ledger*>(c)->inner;
            return in.rtt_ms(in.ctx, peer);
        };
    }
};

size_t hello_bytes(uint8_t role, uint8_t* buf) {
    omx_packet pk{};
    pk.type = PKT_HELLO;
    pk.hello.protocol = NET_PROTOCOL;
    pk.hello.role = role;
    std::strcpy(pk.hello.version, "1.0.0");
    return omx_pkt_encode(pk, buf, NET_MAX_PACKET);
}

// Fifty hellos a frame for fifteen seconds, from a spectator that holds a seat
// and from an address that holds none: each is answered a few times a second
// with a small packet (a seat's snapshot once), and the players play on.
TEST(NetSession, AFloodOfHellosGetsSmallAnswersAndThePlayersPlayOn) {
    constexpr int SEATED = 2, STRANGER = 3;
    session_pair p(31, 4);
    p.net.faults_both(HOST, JOIN, {30, 5, 0.02, 0, 0});
    p.start(1500);
    ledger sent;
    sent.wrap(p.host.s.get());
    const omx_transport seated = p.net.transport(SEATED), stranger = p.net.transport(STRANGER);
    uint8_t watch_hello[NET_MAX_PACKET], play_hello[NET_MAX_PACKET], buf[NET_MAX_PACKET];
    const size_t wn = hello_bytes(ROLE_WATCH, watch_hello),
                 pn = hello_bytes(ROLE_PLAYER, play_hello);
    uint64_t flood_bytes = 0;
    const int64_t ended = run(p.net, {&p.host, &p.join}, 60000, [&](int64_t ms) {
        if (ms >= 2000 && ms < 17000 && ms % 17 == 0) {
            for (int k = 0; k < 50; ++k) {
                seated.send(seated.ctx, HOST, watch_hello, wn, false);
                stranger.send(stranger.ctx, HOST, play_hello, pn, false);
                flood_bytes += pn;
            }
        }
        int from = -1;
        while (seated.receive(seated.ctx, &from, buf, sizeof buf) >= 0) {
        }
        while (stranger.receive(stranger.ctx, &from, buf, sizeof buf) >= 0) {
        }
        return p.host.over() && p.join.over();
    });
    expect_agree(p.host, p.join, 1500);
    // 1500 steps at 60 a second, with little to spare for the waits.
    EXPECT_LE(ended, 1500 * 1000 / 60 + 1500);
    const ledger::peer_sent& a = sent.to[SEATED];
    const ledger::peer_sent& b = sent.to[STRANGER];
    EXPECT_EQ(a.snapshots, 1u);
    EXPECT_LE(a.reliable, 200u);  // its seat's answer and the toy's snapshot
    // A few small answers a second, each no larger than a hello and its options.
    EXPECT_LE(a.hellos, 15u * 1000 / 250 + 2);
    EXPECT_LE(b.hellos, 15u * 1000 / 250 + 2);
    EXPECT_LE(b.reliable + b.unreliable, flood_bytes * NET_ANSWER_RATIO);
    EXPECT_LE(b.reliable + b.unreliable, (15u * 1000 / 250 + 2) * (pn + NET_OPTIONS_LEN));
    EXPECT_EQ(b.snapshots, 0u);
}

// The host's first answers to a late spectator are held up for most of a
// second, so that it says hello three times meanwhile: it still starts from
// the one snapshot it is sent, and runs on with the players.
TEST(NetSession, ALateSpectatorWhoseFirstAnswersAreHeldStillStarts) {
    session_pair p(37, 3);
    const omx_link_faults path{40, 5, 0.05, 0, 0};
    p.net.faults_both(HOST, JOIN, path);
    p.net.faults_both(HOST, WATCH, path);
    p.start(2400);
    ledger sent;
    sent.wrap(p.host.s.get());
    side watcher;
    int64_t joined_ms = -1, live_ms = -1;
    run(p.net, {&p.host, &p.join}, 120000, [&](int64_t ms) {
        if (joined_ms < 0 && p.host.s->step >= 600) {
            joined_ms = ms;
            p.net.faults(HOST, WATCH, {800, 0, 1.0, 0, 0});
            watcher.next_frame_us = ms * 1000;
            watcher.frames = static_cast<uint32_t>(ms * 60 / 1000);
            watcher.start(p.net, WATCH, ROLE_WATCH, HOST, 0);
        }
        if (joined_ms >= 0 && ms == joined_ms + 1000) p.net.faults(HOST, WATCH, path);
        if (joined_ms >= 0) watcher.tick(ms * 1000);
        if (live_ms < 0 && watcher.s->state == NET_RUNNING &&
            watcher.s->step + 8 >= p.host.s->confirmed)
            live_ms = ms;
        return p.host.over() && p.join.over() && joined_ms >= 0 && watcher.over();
    });
    ASSERT_GE(live_ms, 0);
    EXPECT_LE(live_ms - joined_ms, 3000);
    EXPECT_EQ(sent.to[WATCH].snapshots, 1u);
    EXPECT_EQ(watcher.s->state, NET_DONE);
    EXPECT_EQ(watcher.s->step, 2400u);
    for (uint32_t t = watcher.s->base; t < watcher.s->step; ++t)
        ASSERT_EQ(watcher.game.after[t], p.host.game.after[t]) << "step " << t;
}

// Eight spectators fill the seats; one quits or falls silent, and a ninth
// waiting at the door is in within three seconds.
TEST(NetSession, ASpectatorThatLeavesOrFallsSilentFreesItsSeatWithinThreeSeconds) {
    for (const bool quits : {true, false}) {
        SCOPED_TRACE(quits ? "quits" : "falls silent");
        omx_sim_net net(11, 3);
        side host, join, watchers[8], late;
        host.start(net, 0, ROLE_HOST, 0, 0);
        join.start(net, 1, ROLE_PLAYER, 0, 0);
        std::vector<side*> all = {&host, &join};
        for (int i = 0; i < 8; ++i) {
            watchers[i].start(net, 2 + i, ROLE_WATCH, 0, 0);
            all.push_back(&watchers[i]);
        }
        run(net, all, 2000, [](int64_t) { return false; });
        for (side& w : watchers) ASSERT_EQ(w.s->state, NET_RUNNING);
        if (quits) omx_net_quit(watchers[0].s.get());
        all.erase(all.begin() + 2);  // it runs no more frames
        int64_t in_ms = -1;
        // The ninth keeps asking: told the session is full, it asks again.
        run(
            net, all, 12000,
            [&](int64_t ms) {
                if (late.s->state == NET_ENDED || ms == 2000) {
                    late = {};
                    late.next_frame_us = ms * 1000;
                    late.frames = static_cast<uint32_t>(ms * 60 / 1000);
                    late.start(net, 10, ROLE_WATCH, 0, 0);
                }
                late.tick(ms * 1000);
                if (in_ms < 0 && late.s->state == NET_RUNNING) in_ms = ms;
                return in_ms >= 0;
            },
            2000);
        ASSERT_GE(in_ms, 0);
        EXPECT_LE(in_ms - 2000, quits ? 500 : 3000);
        for (int i = 1; i < 8; ++i) EXPECT_EQ(watchers[i].s->state, NET_RUNNING);
    }
}

// A peer that acknowledges nothing would make its queue at the host grow
// without end: past the cap a spectator loses its seat, a player the session.
TEST(NetSession, APeerWhoseQueueIsFullIsLetGo) {
    for (const int full : {WATCH, JOIN}) {
        SCOPED_TRACE(full);
        session_pair p(41, 3);
        p.start(600);
        ledger sent;
        sent.wrap(p.host.s.get());
        sent.full = full;
        side watcher;
        watcher.start(p.net, WATCH, ROLE_WATCH, HOST, 0);
        run(p.net, {&p.host, &p.join, &watcher}, 3000, [&](int64_t) { return p.host.over(); });
        EXPECT_GE(p.host.s->stats.dropped, 1u);
        EXPECT_EQ(sent.to[full].reliable, 0u);
        if (full == WATCH) {
            for (const omx_net_spectator& w : p.host.s->spectators) EXPECT_LT(w.peer, 0);
            EXPECT_NE(watcher.s->state, NET_RUNNING);
            EXPECT_EQ(p.host.s->state, NET_RUNNING);
        } else {
            EXPECT_EQ(p.host.s->end, NET_END_LOST);
        }
    }
}

// Another address sending well-formed inputs, and the peer sending garbage
// and inputs from the far future: all dropped and counted, none applied.
TEST(NetSession, PacketsFromAThirdAddressOrOutOfRangeAreDroppedAndCounted) {
    session_pair p(19, 3);
    p.start(600);
    omx_transport intruder = p.net.transport(WATCH);
    // A second handle on the joiner's own address: its packets count as the peer's, so they must
    // be refused for what they contain.
    omx_transport forger = p.net.transport(JOIN);
    omx_packet pk{};
    pk.type = PKT_INPUT;
    pk.input.count = 50;
    for (int i = 0; i < 50; ++i) pk.input.inputs[i] = 0x3ff;
    uint8_t buf[NET_MAX_PACKET];
    int sent_far = 0;
    run(p.net, {&p.host, &p.join}, 60000, [&](int64_t ms) {
        if (ms % 50 == 0 && p.host.s->state == NET_RUNNING && p.host.s->step < 500) {
            // The stranger's inputs start at the host's current step and are in range, which
            // leaves the sender's address as the reason to drop them.
            pk.input.first = p.host.s->step;
            pk.input.ack = 0;
            pk.input.step = p.host.s->step;
            size_t n = omx_pkt_encode(pk, buf, sizeof buf);
            intruder.send(intruder.ctx, HOST, buf, n, false);
            const uint8_t junk[] = {PKT_INPUT, 1, 2, 3};
            forger.send(forger.ctx, HOST, junk, sizeof junk, false);
            pk.input.first = p.host.s->step + 1000;
            n = omx_pkt_encode(pk, buf, sizeof buf);
            forger.send(forger.ctx, HOST, buf, n, false);
            sent_far++;
        }
        return p.host.over() && p.join.over();
    });
    ASSERT_GT(sent_far, 10);
    EXPECT_GE(p.host.s->stats.ignored, static_cast<uint32_t>(sent_far));
    // Each round sends one stranger's packet and two bad ones from the peer, so 100 rounds must
    // give at least 100 ignored and 200 bad.
    EXPECT_GE(p.host.s->stats.bad, static_cast<uint32_t>(2 * sent_far));
    p.host.s->stats.bad = 0;
    expect_agree(p.host, p.join, 600);
}

TEST(NetSession, TheSummaryLineGivesTheFiguresPerSecond) {
    session_pair p(23);
    // Latency alone, 50 ms each way, makes the round trip exactly the 100 written into the
    // expected line.
    p.net.faults_both(HOST, JOIN, {50, 0, 0, 0, 0});
    p.start(600);
    p.play(60000);
    char line[200];
    omx_net_summary(p.host.s.get(), line, sizeof line);
    const omx_net_stats& t = p.host.s->stats;
    const int64_t ms = p.host.s->now_ms - p.host.s->started_ms;
    char want[200];
    // Bytes are multiplied by 1000 before dividing, to keep the fraction of a second: 25000 bytes
    // in 10000 ms give 2500/s, where dividing first would give 2000.
    std::snprintf(want, sizeof want,
                  "online: steps=600 rollbacks=%u deepest=%u stalls=%u parted=0 sent=%llu/s "
                  "received=%llu/s rtt=100",
                  t.rollbacks, t.deepest, t.stalls,
                  static_cast<unsigned long long>(t.sent * 1000 / ms),
                  static_cast<unsigned long long>(t.received * 1000 / ms));
    EXPECT_STREQ(line, want);
}

}  // namespace
