// Meeting before an online session, with --broker: the host opens a room
// under its code on the broker and offers its addresses there; a joiner or
// spectator gives the code, finds the room and says hello with its ICE
// description, the host answers with one of an ICE agent of its own for
// that peer, and the session then goes over the path the two agents find:
// directly through the routers, or relayed by a TURN server when none does.
// On one machine, or with a host too old for ICE, the joiner goes to the
// host's UDP port directly. The broker is only for meeting: a session goes
// on when it goes away.
#pragma once

#include <cstddef>
#include <cstdint>

#include "net/enet_link.h"
#include "net/ice.h"
#include "net/room.h"
#include "net/seal.h"
#include "net/session.h"
#include "shell/app.h"
#include "shell/meet_rtc.h"

constexpr int OMX_BROKER_PORT = 1883;
constexpr int OMX_ICE_PORT = 3478;
constexpr int64_t OMX_MEET_MS = 10000;        // the longest a joiner looks for a code
constexpr int64_t OMX_MEET_BROKER_MS = 5000;  // the longest it waits for the broker
// The longest a path takes to be found once both sides have each other's
// description: libnice gives up on a pair after about 7 s.
constexpr int64_t OMX_MEET_ICE_MS = 15000;
// Tries at a path before the joiner says there is none: a second, with new
// agents on both sides, when the first fails.
constexpr int OMX_MEET_TRIES = 2;
// With a TURN server, checks still going after this are most likely
// through it: the direct pairs answer within a few hundred ms.
constexpr int64_t OMX_MEET_RELAY_AFTER_MS = 1500;
// ICE agents a host keeps, one per peer that came through the room: its
// player, its spectators and a few spare, as the session's seats.
constexpr int OMX_MEET_AGENTS = NET_HOST_PEERS;

// The ICE servers the run names (--stun, --turn, --turn-user, else
// OMBRIX_STUN, OMBRIX_TURN; the password only from OMBRIX_TURN_PASSWORD).
struct omx_meet_servers {
    char stun[256] = "", turn[256] = "";
    uint16_t stun_port = OMX_ICE_PORT, turn_port = OMX_ICE_PORT;
    const char* user = "";
};

struct omx_meet {
    // The session's data-channel path, for the pages that join: set by the
    // session before anything here is called, and kept by omx_meet_host.
    omx_meet_rtc* rtc = nullptr;
    omx_room room;
    bool open = false;
    char offer[ROOM_PAYLOAD_MAX];
    omx_meet_servers servers;
    // An agent gathered ahead, so that the next hello is answered at once.
    omx_ice_agent* spare = nullptr;
    // One agent for each peer that said hello through the room.
    struct peer {
        omx_ice_agent* ice = nullptr;
        uint64_t from = 0;          // the peer's id in the room
        uint8_t hello[ROOM_NONCE];  // the nonce of the hello it answers
        bool replied = false;
        omx_room_message last;  // the hello, answered again when repeated
    };
    peer peers[OMX_MEET_AGENTS];
};

// The broker the run names (--broker, else OMBRIX_BROKER), or null.
const char* omx_meet_broker(const omx_app* app);
// Whether a --join or --watch value is a room's code rather than HOST:PORT.
bool omx_meet_is_code(const char* given);
// The servers of the run; false, with a line, when one is misspelt.
bool omx_meet_read_servers(const omx_app* app, omx_meet_servers* out);

// Host: opens the room of `code` (normal) and offers this machine's
// addresses with the session's `port`, and ICE. False, with a line, when the
// broker cannot be reached.
bool omx_meet_host(omx_meet* m, const omx_app* app, const char* code, uint16_t port);
// Host, every frame: keeps the offer up and answers whoever says hello.
void omx_meet_poll(omx_meet* m);
void omx_meet_close(omx_meet* m);
// Host: the ICE agents as the link's pipes (pipe i is peers[i]).
omx_link_pipes omx_meet_pipes(omx_meet* m);

// A joiner or spectator finding the host by its code, a frame at a time, so
// that a window can show how far it is and go back at any moment.
enum class omx_meet_stage { looking, direct, relay, connected, failed };

struct omx_meet_join {
    // The session's data-channel path, for a page's room: set by the
    // session before anything here is called, and kept by
    // omx_meet_join_begin.
    omx_meet_rtc* rtc = nullptr;
    omx_room room;
    bool room_open = false;
    bool watch = false;
    omx_meet_stage stage = omx_meet_stage::failed;
    int phase = 0;  // the steps inside a stage (meet.cpp)
    int tries = 0;  // paths given up on
    int64_t started_ms = -1, phase_ms = -1, hello_ms = -1;
    // For the figures: when the broker answered, the offer came, the
    // hello went, the reply came and the path was found, from the start.
    int64_t at_broker = -1, at_offer = -1, at_hello = -1, at_reply = -1, at_path = -1;
    char code[SEAL_CODE_MAX + 1] = "";   // normal
    char shown[SEAL_CODE_MAX + 8] = "";  // as given
    char line[600] = "";
    char broker[256] = "";  // as named, for the line
    omx_meet_servers servers;
    omx_ice_agent* ice = nullptr;  // null on the plain UDP path
    char address[64] = "";         // the plain UDP path's
    uint16_t port = 0;
    char text[ROOM_PAYLOAD_MAX];  // the hello
};

// Starts looking for `code` (as typed) through the run's broker; false, with
// the line set, when the code or the broker's address cannot be read.
bool omx_meet_join_begin(omx_meet_join* j, const omx_app* app, const char* code, bool watch);
// Every frame, never blocks: how far it is.
omx_meet_stage omx_meet_join_poll(omx_meet_join* j, int64_t now_ms);
// The failure's one line, saying what to do; "" otherwise.
const char* omx_meet_join_line(const omx_meet_join* j);
// Stops looking, or ends a connected one's path: frees all it holds. Safe twice.
void omx_meet_join_cancel(omx_meet_join* j);

// Once connected: the link to the host over what was found (the ICE pipe,
// or the host's UDP port), keyed by the room's code. False when it cannot
// be made.
bool omx_meet_join_link(omx_meet_join* j, omx_enet_link* link);
// The path the session runs over, for the end line and the corner.
omx_ice_path omx_meet_join_path(const omx_meet_join* j);
// The host's path to its player: the pipe `peer` of the link, if any.
omx_ice_path omx_meet_host_path(const omx_meet* m, const omx_enet_link* link, int peer);
