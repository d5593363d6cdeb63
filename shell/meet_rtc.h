// The data-channel path through a room, for a browser on the other side: a
// page has no UDP socket, so a session with one goes over a WebRTC peer
// connection (net/rtc.h) whose descriptions and candidates travel in the
// room's sealed messages (docs/rtc-signalling.md). Desktop to desktop keeps
// its own path: a joiner takes the channels only when the room's offer is a
// page's (data channels and no UDP port), and a host opens them only for a
// hello that asks for them, as a page's does.
//
// One run has one session, so the state lives here, behind the few calls
// the meeting and the session's start make.
#pragma once

#include <cstddef>
#include <cstdint>

#include "net/ice.h"
#include "net/room.h"
#include "net/session.h"
#include "net/transport.h"
#include "shell/app.h"

// Data-channel connections a host keeps, one per page that said hello: as
// many as the session's seats and spares.
constexpr int OMX_MEET_RTC_PEERS = NET_HOST_PEERS;
// The transport ids of a host's pages: past every id the direct path gives.
constexpr int OMX_MEET_RTC_BASE = 1000;
// The longest a joiner waits for its channels once it said hello: ICE and
// DTLS on loopback take well under a second, and libnice gives up on a pair
// after about 7 s.
constexpr int64_t OMX_MEET_RTC_MS = 15000;

// The STUN and TURN servers (and whether to relay only) for the connections
// opened from here on, copied; none until this is called.
void omx_meet_rtc_servers(const omx_ice_config& c);

// Whether a room's offer is a page's: `rtc=1` and no UDP port.
bool omx_meet_rtc_offered(const char* text, size_t n);

// Joiner or spectator, with the page host's offer in: says hello through
// `room` asking for data channels and starts the connection. False, with
// the line that says why, when it cannot.
bool omx_meet_rtc_join_begin(omx_room* room, bool watch, int64_t now_ms, char* line, size_t cap);
// Every frame, never blocks: carries the connection's texts both ways; 1
// once both channels are open (the session then goes over them:
// omx_meet_rtc_link), -1 with the line when they will not be, 0 meanwhile.
int omx_meet_rtc_join_poll(omx_room* room, int64_t now_ms, char* line, size_t cap);
// Closes a joiner's channels, open or on their way, saying their traffic
// with OMBRIX_NET_STATS. Safe twice.
void omx_meet_rtc_join_cancel();

// Host: the line its offer carries so that pages may join (data channels
// are taken), written into `out`; its length. From here on the host's
// session goes through omx_meet_rtc_link.
size_t omx_meet_rtc_offer(char* out, size_t cap);
// Host: takes a message of the room if it belongs to the data-channel path
// (a hello asking for channels, or a later text of the same sender), and
// answers it; false for a message it leaves to the direct path.
bool omx_meet_rtc_take(omx_room* room, const omx_room_message& m);
// Host, every frame: the connections' own texts out to their pages.
void omx_meet_rtc_poll(omx_room* room);

// The session's transport: a joiner's channels (and the host's peer id in
// `cfg`), a host's direct path with its pages beside it, or `direct` as it
// is when no browser takes part.
omx_transport omx_meet_rtc_link(omx_transport direct, omx_net_config* cfg);
// Whether this run's joiner goes over data channels.
bool omx_meet_rtc_joined();
// Closes a host's connections (bounded by a few seconds each), saying
// their traffic with OMBRIX_NET_STATS.
void omx_meet_rtc_close_host();
