// The rollback session. A frame reads every waiting packet, repairs the state
// if a prediction proved wrong, compares confirmed checksums, runs at most
// one new step and sends what the peer and the spectators lack. Slot
// step % NET_SLOTS always holds the state before `step`, so any of the last
// NET_SLOTS steps can be returned to; inputs live in a ring of NET_HISTORY.
#include "net/session.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t NONE = UINT32_MAX;
// A peer's inputs run at most both delays and the prediction window ahead
// of our step; anything further out is not a peer's.
constexpr uint32_t AHEAD = NET_MAX_DELAY * 2 + NET_MAX_PREDICT + 8;
constexpr int MAX_RECEIVE = 256;  // packets read in one frame
constexpr int64_t HELLO_EVERY_MS = 250;
constexpr uint32_t KEEP_EVERY = 15;  // frames
constexpr uint32_t SPECTATOR_ACK_EVERY = 4;
constexpr uint32_t WAIT_EVERY = 12;  // at most one held-back frame in this many
constexpr uint32_t LINGER = 30;      // frames of sending after the last step
constexpr uint32_t CATCH_UP = 8;     // a spectator further behind than this runs faster
constexpr uint32_t CHECK_SENDS = 2;  // packets that carry each confirmed checksum
constexpr uint32_t SEND_EVERY = 2;   // frames between input packets while nothing changes

uint16_t& at(omx_net_session* s, uint32_t step, int p) {
    return s->inputs[step % NET_HISTORY][p];
}

void end(omx_net_session* s, omx_net_end why) {
    s->state = NET_ENDED;
    s->end = why;
}

omx_net_spectator* spectator(omx_net_session* s, int peer) {
    for (omx_net_spectator& w : s->spectators)
        if (w.peer == peer && peer >= 0) return &w;
    return nullptr;
}

omx_net_budget& budget(omx_net_session* s, int peer) {
    return s->budgets[static_cast<unsigned>(peer) % NET_BUDGETS];
}

// The seat is free again, and the transport may give the id to a new address.
void unseat(omx_net_session* s, omx_net_spectator* w) {
    if (s->link.close) s->link.close(s->link.ctx, w->peer);
    budget(s, w->peer) = {};
    w->peer = -1;
}

// A peer that does not acknowledge what it is sent would make its queue grow
// without end: past the cap it is let go (a player ends the session).
void overdue(omx_net_session* s, int peer) {
    s->stats.dropped++;
    if (omx_net_spectator* w = spectator(s, peer)) {
        unseat(s, w);
    } else if (peer == s->peer) {
        if (s->link.close) s->link.close(s->link.ctx, peer);
        end(s, NET_END_LOST);
    }
}

bool send(omx_net_session* s, int peer, bool reliable) {
    const size_t n = omx_pkt_encode(s->out, s->buf, sizeof s->buf);
    if (n == 0) return false;
    if (reliable && s->link.queued && s->link.queued(s->link.ctx, peer) + n > NET_MAX_QUEUED) {
        overdue(s, peer);
        return false;
    }
    if (!s->link.send(s->link.ctx, peer, s->buf, n, reliable)) return false;
    s->stats.sent += n;
    return true;
}

// The state before `step` is current: keep it, and its checksum at a checkpoint.
void keep(omx_net_session* s, uint32_t step) {
    s->sim.save(s->sim.ctx, static_cast<int>(step % NET_SLOTS));
    if (step % NET_CHECK_EVERY == 0) {
        omx_net_session::check& c = s->mine[step / NET_CHECK_EVERY % NET_CHECKS];
        c.step = step;
        c.hash = s->sim.checksum(s->sim.ctx);
        c.epoch = s->epoch;
    }
}

// One step with what is known, predicting the remote player's held buttons.
void run(omx_net_session* s, bool replay) {
    const uint32_t t = s->step;
    if (s->cfg.role != ROLE_WATCH) {
        const int other = 1 - s->me;
        if (t >= s->known[other])
            at(s, t, other) = s->known[other] > 0 ? at(s, s->known[other] - 1, other) : 0;
    }
    const uint16_t inputs[2] = {at(s, t, 0), at(s, t, 1)};
    s->sim.step(s->sim.ctx, inputs, replay);
    s->step = t + 1;
    keep(s, s->step);
}

// Back to `from` (whose state is in its slot, or already current) and on to
// where the session was, without sound.
void rerun(omx_net_session* s, uint32_t from, uint32_t to) {
    s->step = from;
    while (s->step < to) run(s, true);
}

void rollback(omx_net_session* s) {
    if (s->wrong == NONE) return;
    const uint32_t from = s->wrong, to = s->step;
    s->wrong = NONE;
    if (from >= to) return;
    s->sim.load(s->sim.ctx, static_cast<int>(from % NET_SLOTS));
    rerun(s, from, to);
    const uint32_t depth = to - from;
    s->stats.rollbacks++;
    s->stats.rerun += depth;
    s->stats.deepest = std::max(s->stats.deepest, depth);
}

// The state before `at` (one of the last NET_SLOTS steps) in chunks to `peer`.
void send_snapshot(omx_net_session* s, int peer, uint32_t step) {
    s->sim.load(s->sim.ctx, static_cast<int>(step % NET_SLOTS));
    const size_t n = s->sim.write(s->sim.ctx, s->snap, sizeof s->snap);
    s->sim.load(s->sim.ctx, static_cast<int>(s->step % NET_SLOTS));
    if (n == 0) return;
    omx_pkt_snapshot& p = s->out.snapshot;
    s->out.type = PKT_SNAPSHOT;
    p.step = step;
    p.total = static_cast<uint32_t>(n);
    p.hash = omx_net_hash(s->snap, n);
    p.epoch = s->epoch;
    for (size_t off = 0; off < n; off += NET_CHUNK) {
        p.offset = static_cast<uint32_t>(off);
        p.len = static_cast<uint16_t>(std::min<size_t>(NET_CHUNK, n - off));
        std::memcpy(p.data, s->snap + off, p.len);
        if (!send(s, peer, true)) return;
    }
}

void parted(omx_net_session* s, uint32_t step) {
    s->stats.parted++;
    s->stats.parted_step = step;
    if (s->me == 1) {
        s->awaiting = true;
        return;
    }
    // The host's state is the one both go on from.
    const uint32_t from = std::min(s->confirmed, s->step);
    s->epoch++;
    s->base = from;
    s->stats.resyncs++;
    send_snapshot(s, s->peer, from);
}

void compare(omx_net_session* s, const omx_net_session::check& mine,
             const omx_net_session::check& theirs) {
    if (mine.step != theirs.step || mine.epoch != s->epoch || theirs.epoch != s->epoch ||
        mine.step < s->base)
        return;
    if (mine.hash == theirs.hash) {
        if (s->me == 1 && mine.step > s->stats.parted_step) s->awaiting = false;
        return;
    }
    if (!s->awaiting) parted(s, mine.step);
}

// The latest checkpoint whose state holds only confirmed inputs.
uint32_t confirmed_check(const omx_net_session* s) {
    const uint32_t upto = std::min(s->confirmed, s->step);
    return upto / NET_CHECK_EVERY * NET_CHECK_EVERY;
}

void compare_new(omx_net_session* s) {
    const uint32_t last = confirmed_check(s);
    if (s->compared > last) return;
    for (uint32_t c = std::max(s->compared, last - std::min<uint32_t>(last, NET_CHECK_EVERY * 8));
         c <= last; c += NET_CHECK_EVERY) {
        const int i = static_cast<int>(c / NET_CHECK_EVERY % NET_CHECKS);
        compare(s, s->mine[i], s->theirs[i]);
    }
    s->compared = last + NET_CHECK_EVERY;
}

void restore(omx_net_session* s) {
    if (!s->sim.read(s->sim.ctx, s->snap, s->snap_total)) {
        s->stats.bad++;
        s->snap_ready = false;
        return;
    }
    s->snap_ready = false;
    s->epoch = s->snap_epoch;
    s->base = s->snap_step;
    s->awaiting = false;
    s->stats.resyncs++;
    const uint32_t to = s->step;
    s->step = s->snap_step;
    keep(s, s->step);
    if (s->cfg.role == ROLE_WATCH) {
        s->known[0] = s->known[1] = s->confirmed = s->snap_step;
        s->state = NET_RUNNING;
        return;
    }
    rerun(s, s->snap_step, to);
    s->compared = std::min(s->compared, s->snap_step);
}

void on_snapshot(omx_net_session* s, const omx_pkt_snapshot& p) {
    if (p.offset == 0) {
        s->snap_have = 0;
        s->snap_total = p.total;
        s->snap_step = p.step;
        s->snap_hash = p.hash;
        s->snap_epoch = p.epoch;
        s->snap_ready = false;
    }
    if (p.offset != s->snap_have || p.total != s->snap_total || p.step != s->snap_step ||
        p.hash != s->snap_hash) {
        s->stats.bad++;
        return;
    }
    std::memcpy(s->snap + p.offset, p.data, p.len);
    s->snap_have += p.len;
    if (s->snap_have < s->snap_total) return;
    if (omx_net_hash(s->snap, s->snap_total) != s->snap_hash) {
        s->stats.bad++;
        return;
    }
    s->snap_ready = true;
    // A spectator has nothing to roll back: it starts from the snapshot at
    // once, before the confirmed inputs that follow it are read.
    if (s->cfg.role == ROLE_WATCH && s->state == NET_CONNECTING) restore(s);
}

void on_input(omx_net_session* s, const omx_pkt_input& p) {
    const int other = 1 - s->me;
    if (p.first + p.count > s->step + AHEAD || p.ack > s->known[s->me] ||
        p.step > s->known[s->me] + NET_MAX_PREDICT + 1) {
        s->stats.bad++;
        return;
    }
    for (uint32_t i = 0; i < p.count; ++i) {
        const uint32_t t = p.first + i;
        if (t < s->known[other]) continue;
        if (t > s->known[other]) break;  // a gap: an older packet, the next one fills it
        // Steps before the last resync are covered by its snapshot.
        if (t < s->step && at(s, t, other) != p.inputs[i])
            s->wrong = std::min(s->wrong, std::max(t, s->base));
        at(s, t, other) = p.inputs[i];
        s->known[other] = t + 1;
    }
    s->acked = std::max(s->acked, p.ack);
    s->remote_step = static_cast<int32_t>(p.step);
    s->remote_advantage = p.advantage;
    if (p.has_check && p.check_step % NET_CHECK_EVERY == 0) {
        const omx_net_session::check theirs{p.check_step, p.check, p.epoch};
        const int i = static_cast<int>(p.check_step / NET_CHECK_EVERY % NET_CHECKS);
        s->theirs[i] = theirs;
        if (p.check_step < s->compared) compare(s, s->mine[i], theirs);
    }
}

void on_confirmed(omx_net_session* s, const omx_pkt_confirmed& p) {
    // Before the snapshot is in, or after a gap, the next packet will do.
    if (s->state != NET_RUNNING || p.first > s->known[0]) return;
    for (uint32_t i = 0; i < p.count; ++i) {
        const uint32_t t = p.first + i;
        if (t < s->known[0]) continue;
        if (t - s->step >= NET_HISTORY - 1) break;  // would overwrite steps not run yet
        at(s, t, 0) = p.inputs[i][0];
        at(s, t, 1) = p.inputs[i][1];
        s->known[0] = s->known[1] = s->confirmed = t + 1;
    }
}

// The host's answer; a refusal carries no start options.
void put_reply(omx_net_session* s, uint8_t status) {
    s->out.type = PKT_HELLO;
    omx_pkt_hello& h = s->out.hello;
    h.protocol = NET_PROTOCOL;
    h.role = ROLE_HOST;
    h.status = status;
    std::memcpy(h.version, s->cfg.version, sizeof h.version);
    h.options_len = status == HELLO_OK ? s->cfg.options_len : 0;
    std::memcpy(h.options, s->cfg.options, h.options_len);
}

// A seat's answer goes out reliably once, as the seat is given. A repeat (the
// answer is still on its way, or a copy of the hello came late) is answered
// again small and unreliably, at most every HELLO_EVERY_MS, so that a flood of
// hellos costs the host nothing it keeps.
void answer_again(omx_net_session* s, int peer, int64_t* answered_ms, uint8_t status) {
    if (s->now_ms - *answered_ms < HELLO_EVERY_MS) return;
    *answered_ms = s->now_ms;
    put_reply(s, status);
    send(s, peer, false);
}

// A peer without a seat is answered with no more than NET_ANSWER_RATIO times
// the bytes it sent, and at most every HELLO_EVERY_MS, so that a forged source
// address reflects nothing; then it is let go, which frees its connection for
// the next comer.
void refuse(omx_net_session* s, int peer, uint8_t status) {
    omx_net_budget& b = budget(s, peer);
    if (b.answered_ms >= 0 && s->now_ms - b.answered_ms < HELLO_EVERY_MS) return;
    put_reply(s, status);
    const size_t n = omx_pkt_encode(s->out, s->buf, sizeof s->buf);
    if (n == 0 || b.out + n > static_cast<uint64_t>(b.in) * NET_ANSWER_RATIO) return;
    b.answered_ms = s->now_ms;
    if (!send(s, peer, true)) return;
    b.out += static_cast<uint32_t>(n);
    if (s->link.close) s->link.close(s->link.ctx, peer);
}

void host_hello(omx_net_session* s, int peer, const omx_pkt_hello& h) {
    if (peer == s->peer) {
        answer_again(s, peer, &s->player_answered_ms,
                     h.role == ROLE_PLAYER ? HELLO_OK : HELLO_FULL);
        return;
    }
    // The spectator's snapshot and its confirmed inputs from that step are
    // on their way: a repeat does not start them over.
    if (omx_net_spectator* w = spectator(s, peer)) {
        w->heard_ms = s->now_ms;
        answer_again(s, peer, &w->answered_ms, h.role == ROLE_WATCH ? HELLO_OK : HELLO_FULL);
        return;
    }
    const bool same = h.protocol == NET_PROTOCOL && std::strcmp(h.version, s->cfg.version) == 0;
    if (h.role == ROLE_PLAYER && s->peer < 0) {
        if (!same) {
            std::memcpy(s->remote_version, h.version, sizeof s->remote_version);
            refuse(s, peer, HELLO_VERSION);
            if (s->link.flush) s->link.flush(s->link.ctx);
            end(s, NET_END_VERSION);
            return;
        }
        s->peer = peer;
        s->state = NET_RUNNING;
        s->started_ms = s->heard_ms = s->player_answered_ms = s->now_ms;
        std::memcpy(s->remote_version, h.version, sizeof s->remote_version);
        budget(s, peer) = {};
        put_reply(s, HELLO_OK);
        send(s, peer, true);
        return;
    }
    if (h.role != ROLE_WATCH) {
        refuse(s, peer, HELLO_FULL);
        return;
    }
    if (!same) {
        refuse(s, peer, HELLO_VERSION);
        return;
    }
    omx_net_spectator* free = nullptr;
    for (omx_net_spectator& w : s->spectators)
        if (w.peer < 0 && !free) free = &w;
    if (!free) {
        refuse(s, peer, HELLO_FULL);
        return;
    }
    const uint32_t from = std::min(s->confirmed, s->step);
    *free = {peer, from, s->now_ms, s->now_ms};
    budget(s, peer) = {};
    put_reply(s, HELLO_OK);
    if (!send(s, peer, true)) return;
    send_snapshot(s, peer, from);
}

void guest_hello(omx_net_session* s, const omx_pkt_hello& h) {
    if (h.role != ROLE_HOST || s->started) return;
    std::memcpy(s->remote_version, h.version, sizeof s->remote_version);
    if (h.status == HELLO_VERSION) return end(s, NET_END_VERSION);
    if (h.status == HELLO_FULL) return end(s, NET_END_FULL);
    if (h.status != HELLO_OK) return;
    std::memcpy(s->remote_options, h.options, h.options_len);
    s->remote_options_len = h.options_len;
    s->started = true;
    s->started_ms = s->now_ms;
    // The state before step 0 may follow from the host's options: taken again
    // now that they are in, before any checksum of it is compared.
    if (s->cfg.role == ROLE_PLAYER) keep(s, 0);
    if (s->cfg.role == ROLE_PLAYER) s->state = NET_RUNNING;  // a spectator waits for its snapshot
}

// The other player quit, ending the session before step `last` (0: at once).
// No input of theirs goes past it, so this side has confirmed nothing past
// it either: both play on to it and stop there alike. When both quit at
// once, the earlier of the two steps holds. True when it ended here.
bool peer_quits(omx_net_session* s, uint32_t last, uint8_t reason) {
    if (s->cfg.role == ROLE_WATCH) {
        // The host's last step: a spectator plays on through the steps it
        // holds, which need no more from the host.
        last = std::min(last, s->known[0]);
        if (s->state != NET_RUNNING || last == 0) {
            end(s, NET_END_PEER_QUIT);
            return true;
        }
        s->cfg.last_step = last;
        s->end = reason == QUIT_OVER ? NET_END_NONE : NET_END_PEER_QUIT;
        if (s->step < last) return false;
        s->state = NET_DONE;
        return true;
    }
    if (last == 0 || last < s->confirmed || last > s->step + AHEAD) {
        end(s, NET_END_PEER_QUIT);
        return true;
    }
    s->cfg.last_step = s->cfg.last_step ? std::min(s->cfg.last_step, last) : last;
    // The other player's run comes to its end there: both finish it as if
    // both had been given that last step, and nobody quit.
    if (reason == QUIT_OVER) return false;
    if (s->quit_ms < 0) {
        s->end = NET_END_PEER_QUIT;
        s->quit_ms = s->now_ms;
    }
    return false;
}

void receive(omx_net_session* s) {
    for (int k = 0; k < MAX_RECEIVE; ++k) {
        int peer = -1;
        const int n = s->link.receive(s->link.ctx, &peer, s->buf, sizeof s->buf);
        if (n < 0) return;
        s->stats.received += static_cast<uint64_t>(n);
        const bool host = s->cfg.role == ROLE_HOST;
        if (host && peer >= 0 && peer != s->peer && !spectator(s, peer)) {
            omx_net_budget& b = budget(s, peer);
            b.in = static_cast<uint32_t>(std::min<uint64_t>(UINT32_MAX, uint64_t{b.in} + n));
        }
        omx_packet& p = s->in;
        if (!omx_pkt_decode(s->buf, static_cast<size_t>(n), &p)) {
            s->stats.bad++;
            continue;
        }
        if (host && p.type == PKT_HELLO) {
            host_hello(s, peer, p.hello);
            if (s->state == NET_ENDED) return;
            continue;
        }
        if (host) {
            if (omx_net_spectator* w = spectator(s, peer)) {
                if (p.type == PKT_KEEP) {
                    w->heard_ms = s->now_ms;
                    w->acked = std::max(w->acked, std::min(p.keep_step, s->confirmed));
                } else if (p.type == PKT_QUIT) {
                    unseat(s, w);
                } else {
                    s->stats.ignored++;  // a spectator has no say in the game
                }
                continue;
            }
        }
        if (peer != s->peer) {
            s->stats.ignored++;
            continue;
        }
        s->heard_ms = s->now_ms;
        switch (p.type) {
            case PKT_HELLO:
                guest_hello(s, p.hello);
                if (s->state == NET_ENDED) return;
                break;
            case PKT_INPUT:
                if (s->cfg.role == ROLE_WATCH) {
                    s->stats.bad++;
                    break;
                }
                on_input(s, p.input);
                break;
            case PKT_SNAPSHOT:
                if (host) {
                    s->stats.bad++;
                    break;
                }
                on_snapshot(s, p.snapshot);
                break;
            case PKT_CONFIRMED:
                if (s->cfg.role != ROLE_WATCH) {
                    s->stats.bad++;
                    break;
                }
                on_confirmed(s, p.confirmed);
                break;
            case PKT_QUIT:
                if (peer_quits(s, p.quit_step, p.quit_reason)) return;
                break;
            case PKT_KEEP:
                break;
            default:
                break;
        }
    }
}

int sum16(const int* v) {
    int sum = 0;
    for (int i = 0; i < 16; ++i) sum += v[i];
    return sum;
}

// The side ahead holds a frame now and then, so both keep within a step of
// each other whatever the rates of their clocks. Each side sends how far it
// thinks it is ahead (its step less the peer's last reported one and half a
// round trip); half the difference of the two views, over 16 frames, is how
// far it really is.
bool hold_back(omx_net_session* s) {
    const int half_rtt_steps = std::max(0, s->stats.rtt_ms) * 60 / 2000;
    const int local = static_cast<int>(s->step) - (s->remote_step + half_rtt_steps);
    s->adv_local[s->frame % 16] = local;
    s->adv_remote[s->frame % 16] = s->remote_advantage;
    const int ahead_x16 = (sum16(s->adv_local) - sum16(s->adv_remote)) / 2;
    if (ahead_x16 >= 16 && s->frame - s->last_wait >= WAIT_EVERY) {
        s->last_wait = s->frame;
        s->stats.waits++;
        return true;
    }
    return false;
}

// Inputs past the last step are known but never run: nobody confirms them.
void settle(omx_net_session* s) {
    s->confirmed = std::min(s->known[0], s->known[1]);
    if (s->cfg.last_step) s->confirmed = std::min(s->confirmed, s->cfg.last_step);
}

void advance(omx_net_session* s, uint16_t local) {
    if (s->cfg.last_step && s->step >= s->cfg.last_step) return;
    const int other = 1 - s->me;
    if (s->step + 1 > s->known[other] + NET_MAX_PREDICT) {
        if (s->stall_run++ == 0) s->stats.stalls++;
        s->stats.longest_stall = std::max(s->stats.longest_stall, s->stall_run);
        return;
    }
    s->stall_run = 0;
    if (hold_back(s)) return;
    const uint32_t t = s->step + static_cast<uint32_t>(s->cfg.input_delay);
    // No input goes past the last step: the peer must not confirm a step
    // this side never will.
    // After the delay was lowered, the steps already given keep their
    // input (the peer may hold it); after it was raised, those it skips
    // hold the last one.
    if ((!s->cfg.last_step || t < s->cfg.last_step) && t >= s->known[s->me]) {
        const uint16_t last = s->known[s->me] > 0 ? at(s, s->known[s->me] - 1, s->me) : 0;
        for (uint32_t k = s->known[s->me]; k < t; ++k) at(s, k, s->me) = last;
        at(s, t, s->me) = local & NET_BUTTONS;
        s->known[s->me] = t + 1;
    }
    settle(s);
    run(s, false);
    s->stats.steps++;
}

// A change of the local buttons goes out at once. While they stay as they
// were, the peer's prediction (the last held) is right already, so a packet
// every SEND_EVERY frames is enough to confirm them, ack the peer's and keep
// the clocks and checksums flowing, well inside the prediction window.
bool input_due(const omx_net_session* s) {
    const int me = s->me;
    if (s->frame - s->sent_frame >= SEND_EVERY) return true;
    for (uint32_t t = std::max(s->sent_known, 1u); t < s->known[me]; ++t)
        if (s->inputs[t % NET_HISTORY][me] != s->inputs[(t - 1) % NET_HISTORY][me]) return true;
    return false;
}

void send_input(omx_net_session* s) {
    if (!input_due(s)) return;
    omx_pkt_input& p = s->out.input;
    s->out.type = PKT_INPUT;
    const int me = s->me;
    s->sent_frame = s->frame;
    s->sent_known = s->known[me];
    const uint32_t from = std::max(s->acked, s->known[me] > static_cast<uint32_t>(NET_MAX_STEPS)
                                                 ? s->known[me] - NET_MAX_STEPS
                                                 : 0u);
    p.first = from;
    p.count = static_cast<uint16_t>(s->known[me] - from);
    for (uint32_t i = 0; i < p.count; ++i) p.inputs[i] = at(s, from + i, me);
    p.ack = s->known[1 - me];
    p.step = s->step;
    const int adv = s->adv_local[s->frame % 16];
    p.advantage = static_cast<int8_t>(std::clamp(adv, -127, 127));
    // A confirmed checksum rides on the first CHECK_SENDS packets once it is
    // due, and on none after: the peer compares it whenever it arrives, and
    // if every copy is lost, the next one, ten steps on, is compared instead.
    const uint32_t c = confirmed_check(s);
    const omx_net_session::check& mine = s->mine[c / NET_CHECK_EVERY % NET_CHECKS];
    if (mine.step == c && (c != s->check_sent.step || mine.epoch != s->check_sent.epoch)) {
        s->check_sent = mine;
        s->check_sends = 0;
    }
    p.has_check = s->check_sent.step == c && s->check_sends < CHECK_SENDS;
    s->check_sends += p.has_check;
    p.epoch = s->check_sent.epoch;
    p.check_step = p.has_check ? c : 0;
    p.check = s->check_sent.hash;
    send(s, s->peer, false);
}

// This side's last step ends the session for the other player too: it is
// told as soon as it is sure to take it (within AHEAD of its step, which
// trails this one by at most the prediction window and its input delay),
// so that it stops there as well rather than wait for input that never comes.
constexpr uint32_t TELL_AHEAD = AHEAD - NET_MAX_PREDICT - NET_MAX_DELAY;

void tell_last_step(omx_net_session* s) {
    if (!s->cfg.last_step || s->last_told || s->quit_ms >= 0 ||
        s->step + TELL_AHEAD < s->cfg.last_step)
        return;
    s->last_told = true;
    s->out.type = PKT_QUIT;
    s->out.quit_reason = QUIT_OVER;
    s->out.quit_step = s->cfg.last_step;
    send(s, s->peer, true);
    send(s, s->peer, false);
}

// Confirmed inputs go to a spectator unreliably, every frame from the last
// step it reported holding, like a player's inputs: a loss or a cut costs
// nothing, and nothing waits on a retransmission.
void serve_spectators(omx_net_session* s) {
    for (omx_net_spectator& w : s->spectators) {
        if (w.peer < 0) continue;
        // While the player is silent too, the silence is the host's network,
        // not the spectator leaving: the seat waits for it as the game does.
        if (s->state == NET_LOST) w.heard_ms = s->now_ms;
        // One that left without a word, or fell too far behind, makes room.
        if (s->now_ms - w.heard_ms > NET_SEAT_MS || s->confirmed - w.acked > NET_HISTORY / 2) {
            unseat(s, &w);
            continue;
        }
        if (w.acked < s->confirmed) {
            omx_pkt_confirmed& p = s->out.confirmed;
            s->out.type = PKT_CONFIRMED;
            p.first = w.acked;
            p.count =
                static_cast<uint16_t>(std::min<uint32_t>(NET_MAX_STEPS, s->confirmed - w.acked));
            for (uint32_t i = 0; i < p.count; ++i) {
                p.inputs[i][0] = at(s, w.acked + i, 0);
                p.inputs[i][1] = at(s, w.acked + i, 1);
            }
            send(s, w.peer, false);
        } else if (s->frame % KEEP_EVERY == 0) {
            s->out.type = PKT_KEEP;
            s->out.keep_step = s->confirmed;
            send(s, w.peer, false);
        }
    }
}

// The session is over: each spectator learns the step it ends before (0: at
// once) and is let go.
void tell_spectators(omx_net_session* s, uint32_t last) {
    s->out.type = PKT_QUIT;
    s->out.quit_reason = s->end == NET_END_NONE ? QUIT_OVER : QUIT_LEFT;
    s->out.quit_step = last;
    for (omx_net_spectator& w : s->spectators) {
        if (w.peer >= 0) send(s, w.peer, true);
        w.peer = -1;
    }
}

// Every spectator still heard from has run up to the last step.
bool spectators_done(const omx_net_session* s) {
    for (const omx_net_spectator& w : s->spectators)
        if (w.peer >= 0 && w.acked < s->cfg.last_step && s->now_ms - w.heard_ms <= NET_LOST_MS)
            return false;
    return true;
}

void send_hello(omx_net_session* s) {
    if (s->hello_ms >= 0 && s->now_ms - s->hello_ms < HELLO_EVERY_MS) return;
    s->hello_ms = s->now_ms;
    s->out.type = PKT_HELLO;
    omx_pkt_hello& h = s->out.hello;
    h.protocol = NET_PROTOCOL;
    h.role = s->cfg.role;
    h.status = HELLO_ASK;
    std::memcpy(h.version, s->cfg.version, sizeof h.version);
    h.options_len = 0;
    send(s, s->peer, false);
}

// A spectator runs what has been confirmed, a frame's worth at a time, and
// faster while it has a backlog.
void watch(omx_net_session* s) {
    // The host sends from the step reported here: the spectator's ack.
    if (s->frame % SPECTATOR_ACK_EVERY == 0) {
        s->out.type = PKT_KEEP;
        s->out.keep_step = s->known[0];
        send(s, s->peer, false);
    }
    if (s->state != NET_RUNNING) return;
    const uint32_t behind = s->known[0] - s->step;
    const uint32_t n = behind > CATCH_UP ? std::min(behind - CATCH_UP / 2, CATCH_UP) : behind > 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (s->cfg.last_step && s->step >= s->cfg.last_step) break;
        run(s, i + 1 < n);
        s->stats.steps++;
    }
    if (s->cfg.last_step && s->step >= s->cfg.last_step) s->state = NET_DONE;
}

}  // namespace

void omx_net_start(omx_net_session* s, const omx_net_config& cfg, const omx_sim& sim,
                   const omx_transport& link, int64_t now_ms) {
    s->cfg = cfg;
    s->cfg.input_delay = std::clamp(cfg.input_delay, 0, NET_MAX_DELAY);
    s->cfg.version[NET_VERSION_LEN] = 0;
    s->sim = sim;
    s->link = link;
    s->state = NET_CONNECTING;
    s->end = NET_END_NONE;
    s->me = cfg.role == ROLE_PLAYER ? 1 : 0;
    s->peer = cfg.role == ROLE_HOST ? -1 : cfg.host_peer;
    s->started = cfg.role == ROLE_HOST;
    s->step = 0;
    std::memset(s->inputs, 0, sizeof s->inputs);
    s->known[0] = s->known[1] = 0;
    if (cfg.role != ROLE_WATCH) s->known[s->me] = static_cast<uint32_t>(s->cfg.input_delay);
    s->acked = s->confirmed = 0;
    s->wrong = NONE;
    for (int i = 0; i < NET_CHECKS; ++i) s->mine[i] = s->theirs[i] = {};
    s->compared = s->base = 0;
    s->epoch = 0;
    s->check_sent = {};
    s->check_sends = 0;
    s->sent_frame = s->sent_known = 0;
    s->awaiting = s->snap_ready = false;
    s->snap_have = s->snap_total = 0;
    for (omx_net_spectator& w : s->spectators) w = {};
    for (omx_net_budget& b : s->budgets) b = {};
    s->player_answered_ms = now_ms;
    s->now_ms = s->started_ms = s->heard_ms = now_ms;
    s->hello_ms = -1;
    s->frame = s->last_wait = 0;
    s->remote_step = 0;
    s->remote_advantage = 0;
    std::memset(s->adv_local, 0, sizeof s->adv_local);
    std::memset(s->adv_remote, 0, sizeof s->adv_remote);
    s->stall_run = s->done_frames = 0;
    s->quit_ms = -1;
    s->last_told = false;
    s->stats = {};
    if (cfg.role != ROLE_WATCH) keep(s, 0);
}

omx_net_state omx_net_frame(omx_net_session* s, uint16_t local, int64_t now_ms) {
    if (s->state == NET_ENDED || s->state == NET_DONE) return s->state;
    s->now_ms = now_ms;
    s->frame++;
    receive(s);
    if (s->state == NET_ENDED || s->state == NET_DONE) return s->state;
    // A quit that the other side does not see through ends without it.
    if (s->quit_ms >= 0 && now_ms - s->quit_ms > NET_LOST_MS) {
        tell_spectators(s, 0);
        if (s->link.flush) s->link.flush(s->link.ctx);
        end(s, s->end);
        return s->state;
    }
    if (s->peer >= 0 && s->link.rtt_ms) s->stats.rtt_ms = s->link.rtt_ms(s->link.ctx, s->peer);

    if (!s->started || (s->cfg.role == ROLE_HOST && s->state == NET_CONNECTING)) {
        if (now_ms - s->started_ms > NET_CONNECT_MS) {
            end(s, NET_END_NO_PEER);
            return s->state;
        }
        if (s->cfg.role != ROLE_HOST) send_hello(s);
        if (s->link.flush) s->link.flush(s->link.ctx);
        return s->state;
    }

    // A spectator told the last step holds every step up to it: the host
    // may fall silent meanwhile.
    const bool told = s->cfg.role == ROLE_WATCH && s->cfg.last_step;
    const int64_t silent = told ? 0 : now_ms - s->heard_ms;
    if (silent > NET_RESUME_MS) {
        end(s, NET_END_LOST);
        return s->state;
    }
    if (s->state == NET_LOST && silent <= NET_LOST_MS) s->state = NET_RUNNING;
    if (s->state == NET_RUNNING && silent > NET_LOST_MS) s->state = NET_LOST;

    if (s->cfg.role == ROLE_WATCH) {
        if (s->state != NET_LOST) watch(s);
        if (s->link.flush) s->link.flush(s->link.ctx);
        return s->state;
    }

    rollback(s);
    if (s->snap_ready && s->me == 1 && s->step >= s->snap_step &&
        s->step - s->snap_step < NET_HISTORY / 2) {
        // The host's state can overtake the checksums that show the joiner
        // it parted: the comparisons due are made first, so that both sides
        // count the parting.
        settle(s);
        compare_new(s);
        if (!s->awaiting) parted(s, s->snap_step);
        restore(s);
    }
    settle(s);
    compare_new(s);
    if (s->state == NET_RUNNING) advance(s, local);
    settle(s);
    send_input(s);
    tell_last_step(s);
    if (s->cfg.role == ROLE_HOST) serve_spectators(s);
    if (s->link.flush) s->link.flush(s->link.ctx);

    if (s->cfg.last_step && s->confirmed >= s->cfg.last_step && s->acked >= s->cfg.last_step &&
        spectators_done(s)) {
        // Told while the players linger, so that a lost word is sent again.
        if (s->done_frames == 0) tell_spectators(s, s->cfg.last_step);
        if (++s->done_frames >= LINGER) s->state = NET_DONE;
    }
    return s->state;
}

void omx_net_quit(omx_net_session* s) {
    if (s->state == NET_ENDED || s->state == NET_DONE || s->quit_ms >= 0) return;
    // A player in a running session ends where its sent input does.
    uint32_t last = 0;
    if (s->cfg.role != ROLE_WATCH && s->started && s->state != NET_CONNECTING && s->peer >= 0) {
        last = s->known[s->me];
        if (s->cfg.last_step) last = std::min(last, s->cfg.last_step);
    }
    s->out.type = PKT_QUIT;
    s->out.quit_reason = QUIT_LEFT;
    s->out.quit_step = last;
    if (s->peer >= 0) {
        send(s, s->peer, true);
        send(s, s->peer, false);
    }
    // Spectators watch on to the last step, and are told it then.
    if (last == 0) tell_spectators(s, 0);
    if (s->link.flush) s->link.flush(s->link.ctx);
    if (last == 0) {
        end(s, NET_END_QUIT);
        return;
    }
    s->cfg.last_step = last;
    s->end = NET_END_QUIT;
    s->quit_ms = s->now_ms;
}

bool omx_net_confirmed_input(const omx_net_session* s, uint32_t step, uint16_t out[2]) {
    if (step >= s->confirmed || s->confirmed - step > NET_HISTORY / 2) return false;
    out[0] = s->inputs[step % NET_HISTORY][0];
    out[1] = s->inputs[step % NET_HISTORY][1];
    return true;
}

void omx_net_set_delay(omx_net_session* s, int delay) {
    s->cfg.input_delay = std::clamp(delay, 0, NET_MAX_DELAY);
}

void omx_net_summary(const omx_net_session* s, char* buf, size_t size) {
    const int64_t ms = std::max<int64_t>(1, s->now_ms - s->started_ms);
    const omx_net_stats& t = s->stats;
    std::snprintf(buf, size,
                  "online: steps=%u rollbacks=%u deepest=%u stalls=%u parted=%u sent=%llu/s "
                  "received=%llu/s rtt=%d",
                  s->step, t.rollbacks, t.deepest, t.stalls, t.parted,
                  static_cast<unsigned long long>(t.sent * 1000 / static_cast<uint64_t>(ms)),
                  static_cast<unsigned long long>(t.received * 1000 / static_cast<uint64_t>(ms)),
                  t.rtt_ms < 0 ? 0 : t.rtt_ms);
}

const char* omx_net_end_reason(omx_net_end end) {
    switch (end) {
        case NET_END_QUIT:
            return "quit";
        case NET_END_PEER_QUIT:
            return "the other side quit";
        case NET_END_NO_PEER:
            return "nobody answered";
        case NET_END_LOST:
            return "the connection was lost";
        case NET_END_VERSION:
            return "the versions differ";
        case NET_END_FULL:
            return "the session is full";
        default:
            return "";
    }
}
