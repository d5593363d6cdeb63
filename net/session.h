// An online session with rollback: two players (host and joiner) and up to
// eight spectators of the host. Each frame the local input joins the queue
// `input_delay` steps ahead, the remote one is predicted (the last one held),
// and when a real input arrives that differs, the state goes back to that
// step and the steps since run again. The session owns no clock, socket or
// window: the caller passes the time, the local buttons, a simulation and a
// transport, and reads the state and statistics back. One record, no
// allocation after it exists.
#pragma once

#include <cstddef>
#include <cstdint>

#include "net/packet.h"
#include "net/sim.h"
#include "net/transport.h"

constexpr int NET_MAX_PREDICT = 8;
constexpr int NET_MAX_DELAY = 8;
constexpr int NET_DEFAULT_DELAY = 2;
constexpr int NET_MAX_SPECTATORS = 8;
// Connections a host takes: its seats and a few to spare, so that a peer past
// the seats still reaches it and hears that the session is full.
constexpr int NET_HOST_PEERS = 1 + NET_MAX_SPECTATORS + 4;
constexpr int NET_CHECK_EVERY = 10;
// Steps of input kept: how far back a resync may restore and how far a
// spectator or a recorder may trail the confirmed step.
constexpr int NET_HISTORY = 4096;
constexpr int NET_CHECKS = 64;
constexpr int64_t NET_LOST_MS = 2000;
constexpr int64_t NET_RESUME_MS = 30000;
constexpr int64_t NET_CONNECT_MS = 60000;
// A spectator silent this long (no keep-alive, no hello) loses its seat.
constexpr int64_t NET_SEAT_MS = 2500;
// Reliable bytes a peer may leave unacknowledged: a whole snapshot and the
// small packets around it. A peer past it is let go.
constexpr size_t NET_MAX_QUEUED = NET_MAX_SNAPSHOT + 16 * 1024;
// Peers without a seat whose traffic the host weighs its answers against,
// by transport id modulo this.
constexpr int NET_BUDGETS = 32;
// A peer without a seat gets back at most this many times the bytes it sent.
constexpr uint32_t NET_ANSWER_RATIO = 3;

enum omx_net_state : uint8_t {
    NET_CONNECTING,  // no peer yet
    NET_RUNNING,
    NET_LOST,   // the peer has been silent for NET_LOST_MS: the game is frozen
    NET_DONE,   // both sides have confirmed the last step
    NET_ENDED,  // see `end`
};

enum omx_net_end : uint8_t {
    NET_END_NONE,
    NET_END_QUIT,       // this side quit
    NET_END_PEER_QUIT,  // the other side (or the host, for a spectator) quit
    NET_END_NO_PEER,    // nobody answered within NET_CONNECT_MS
    NET_END_LOST,       // silent for NET_RESUME_MS
    NET_END_VERSION,    // the versions differ: see `remote_version`
    NET_END_FULL,       // the host has its player, or every spectator seat is taken
};

struct omx_net_config {
    uint8_t role = ROLE_HOST;
    int input_delay = NET_DEFAULT_DELAY;  // 0..NET_MAX_DELAY
    int host_peer = 0;                    // joiner, spectator: the host's transport id
    char version[NET_VERSION_LEN + 1] = "";
    // The host's start options, handed to the joiner and spectators as they are.
    uint8_t options[NET_OPTIONS_LEN] = {};
    uint8_t options_len = 0;
    // When nonzero, no step at or past it runs, and the session is done once
    // both sides hold every input before it.
    uint32_t last_step = 0;
};

struct omx_net_stats {
    uint32_t steps = 0;          // steps run forward (not re-runs)
    uint32_t rollbacks = 0;      // times the state went back
    uint32_t deepest = 0;        // most steps re-run at once
    uint64_t rerun = 0;          // all re-run steps, for the mean depth
    uint32_t stalls = 0;         // times the game waited for the peer's input
    uint32_t longest_stall = 0;  // frames
    uint32_t waits = 0;          // frames held back to let a slower peer catch up
    uint32_t parted = 0;         // confirmed checksums that differed
    uint32_t parted_step = 0;    // the step of the last of them
    uint32_t resyncs = 0;        // snapshots restored (joiner) or sent for one (host)
    uint32_t bad = 0;            // packets refused: malformed or out of range
    uint32_t ignored = 0;        // packets from an address not in the session
    uint32_t dropped = 0;        // peers let go for leaving too much unacknowledged
    uint64_t sent = 0;           // payload bytes
    uint64_t received = 0;
    int rtt_ms = -1;
};

struct omx_net_spectator {
    int peer = -1;
    uint32_t acked = 0;  // it holds every confirmed step before this
    int64_t heard_ms = 0;
    int64_t answered_ms = 0;  // the last answer to a repeated hello
};

// What a peer without a seat has sent the host, and what it got back.
struct omx_net_budget {
    uint32_t in = 0, out = 0;
    int64_t answered_ms = -1;
};

struct omx_net_session {
    omx_net_config cfg;
    omx_sim sim;
    omx_transport link;
    omx_net_state state = NET_CONNECTING;
    omx_net_end end = NET_END_NONE;
    char remote_version[NET_VERSION_LEN + 1] = "";
    uint8_t remote_options[NET_OPTIONS_LEN] = {};
    uint8_t remote_options_len = 0;
    int me = 0;     // the local player: 0 host, 1 joiner
    int peer = -1;  // the other player's (or, for a spectator, the host's) transport id
    bool started = false;

    uint32_t step = 0;   // the next step to run
    uint32_t known[2];   // every input of player p before known[p] is real
    uint32_t acked = 0;  // the peer holds every local input before this
    uint32_t confirmed = 0;
    uint32_t wrong = 0;  // the first step run with a wrong prediction, or UINT32_MAX
    // By step modulo NET_HISTORY: real inputs, or for the remote player the
    // prediction a step used.
    uint16_t inputs[NET_HISTORY][2];

    struct check {
        uint32_t step = UINT32_MAX;
        uint64_t hash = 0;
        uint8_t epoch = 0;
    };
    check mine[NET_CHECKS];
    check theirs[NET_CHECKS];
    check check_sent;  // the latest confirmed checksum sent, and how often
    uint32_t check_sends = 0;
    uint32_t compared = 0;  // checkpoints before this have been looked at
    uint8_t epoch = 0;      // resyncs so far; checksums of other epochs are not compared
    uint32_t base = 0;      // the last resync's step: earlier checksums are stale
    bool awaiting = false;  // joiner: parted, the host's snapshot is on its way

    // A snapshot arriving in chunks.
    uint8_t snap[NET_MAX_SNAPSHOT];
    uint32_t snap_have = 0, snap_total = 0, snap_step = 0;
    uint64_t snap_hash = 0;
    uint8_t snap_epoch = 0;
    bool snap_ready = false;

    omx_net_spectator spectators[NET_MAX_SPECTATORS];
    omx_net_budget budgets[NET_BUDGETS];
    int64_t player_answered_ms = 0;  // the last answer to the player's repeated hello

    int64_t now_ms = 0;
    int64_t started_ms = 0;  // when the peer answered
    int64_t heard_ms = 0;    // the peer's last valid packet
    int64_t hello_ms = -1;
    uint32_t frame = 0;
    uint32_t last_wait = 0;
    int32_t remote_step = 0;  // the peer's step in its latest packet
    int remote_advantage = 0;
    int adv_local[16] = {}, adv_remote[16] = {};
    uint32_t sent_frame = 0;  // the frame of the last input packet
    uint32_t sent_known = 0;  // the local inputs before this had been sent then
    uint32_t stall_run = 0;
    uint32_t done_frames = 0;
    // When a player quit (either side): both then play on to an agreed last
    // step, so that both confirm and record the same steps.
    int64_t quit_ms = -1;
    bool last_told = false;  // the peer was told this side's last step
    omx_net_stats stats;

    uint8_t buf[NET_MAX_PACKET];
    omx_packet in, out;
};

// Sets the session up; call once, then omx_net_frame at 60 frames a second.
// The sim must be at the session's first step, identical on both sides.
void omx_net_start(omx_net_session* s, const omx_net_config& cfg, const omx_sim& sim,
                   const omx_transport& link, int64_t now_ms);
// One frame: receives, rolls back if a prediction was wrong, runs at most one
// new step with `local` (ten bits; a spectator's is ignored) and sends.
omx_net_state omx_net_frame(omx_net_session* s, uint16_t local, int64_t now_ms);
// Ends the session for both sides (and the spectators): the players first
// finish the steps whose input this side has sent, which takes a round trip,
// and `end` names who quit meanwhile. Without an answer within NET_LOST_MS
// it ends at once.
void omx_net_quit(omx_net_session* s);
// This side's input delay from the next step on (0..NET_MAX_DELAY): its
// buttons then go that many steps ahead. Lowered, the steps already given
// keep theirs; raised, those skipped repeat the last. Best between games.
void omx_net_set_delay(omx_net_session* s, int delay);
// Both players' buttons at a confirmed step still in the history.
bool omx_net_confirmed_input(const omx_net_session* s, uint32_t step, uint16_t out[2]);
// "online: steps=N rollbacks=R deepest=D stalls=S parted=P sent=B/s received=B/s rtt=MS"
void omx_net_summary(const omx_net_session* s, char* buf, size_t size);
const char* omx_net_end_reason(omx_net_end end);
