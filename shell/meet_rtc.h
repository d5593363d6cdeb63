// The data-channel path through a room, for a browser on the other side: a
// page has no UDP socket, so a session with one goes over a WebRTC peer
// connection (net/rtc.h) whose descriptions and candidates travel in the
// room's sealed messages (docs/rtc-signalling.md). Desktop to desktop keeps
// its own path: a joiner takes the channels only when the room's offer is a
// page's (data channels and no UDP port), and a host opens them only for a
// hello that asks for them, as a page's does.
//
// The state is a record the session owns (omx_meet_rtc, in the online
// session's record); the host's meeting and the joiner's reach it through a
// pointer the session sets, and every call here takes it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "net/ice.h"
#include "net/room.h"
#include "net/rtc.h"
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

// The data-channel path's state for one session: a host's page
// connections beside its direct path, or a joiner's channels. The
// session's transport points at it, so it stays where it is while a
// session runs.
struct omx_meet_rtc {
    // The round trip over data channels, which webrtcbin does not measure
    // for a connection without media: timed from the session's own input
    // packets, as they are, from the first sending of a step's input to the
    // peer's packet that acknowledges it. The peer answers at its next
    // frame, so a sample is up to a frame long; the least of the last half
    // second's is taken.
    struct meter {
        static constexpr int SENT = 16, SAMPLES = 30;
        uint32_t top = 0;  // the end of the inputs sent so far
        uint32_t step[SENT] = {};
        int64_t at[SENT] = {};
        int head = 0, count = 0;
        int sample[SAMPLES] = {};
        int samples = 0, next = 0;

        void sent(const uint8_t* data, size_t size);
        void heard(const uint8_t* data, size_t size);
        int rtt() const;
    };
    // One page's connection on the host.
    struct page {
        omx_rtc* rtc = nullptr;
        omx_room_message hello{};  // its first hello, which every reply answers
        char held[OMX_RTC_TEXT];   // a text the room did not take yet
        size_t held_n = 0;
        bool gone = false;  // let go by the session: it carries nothing more
        omx_transport link;
        meter trip;
    };
    // The STUN and TURN servers the meeting names, copied.
    struct servers_copy {
        char stun[256] = "", turn[256] = "", user[256] = "", password[256] = "";
        uint16_t stun_port = 3478, turn_port = 3478;
        bool force_relay = false;
    };

    servers_copy servers;
    bool hosting = false;
    omx_transport direct;
    page pages[OMX_MEET_RTC_PEERS];
    int turn = 0;                // the page read first, so that none starves the others
    omx_rtc* joining = nullptr;  // a joiner's channels, until open
    int64_t join_ms = 0;         // when its hello went
    char join_text[OMX_RTC_TEXT];
    size_t join_held = 0;       // a text of it the room did not take yet
    omx_rtc* joined = nullptr;  // open: the session's
    meter joined_trip;
};

// The STUN and TURN servers (and whether to relay only) for the connections
// opened from here on, copied; none until this is called.
void omx_meet_rtc_servers(omx_meet_rtc* r, const omx_ice_config& c);

// Whether a room's offer is a page's: `rtc=1` and no UDP port.
bool omx_meet_rtc_offered(const char* text, size_t n);

// Joiner or spectator, with the page host's offer in: says hello through
// `room` asking for data channels and starts the connection. False, with
// the line that says why, when it cannot.
bool omx_meet_rtc_join_begin(omx_meet_rtc* r, omx_room* room, bool watch, int64_t now_ms,
                             char* line, size_t cap);
// Every frame, never blocks: carries the connection's texts both ways; 1
// once both channels are open (the session then goes over them:
// omx_meet_rtc_link), -1 with the line when they will not be, 0 meanwhile.
int omx_meet_rtc_join_poll(omx_meet_rtc* r, omx_room* room, int64_t now_ms, char* line, size_t cap);
// Closes a joiner's channels, open or on their way, saying their traffic
// with OMBRIX_NET_STATS. Safe twice.
void omx_meet_rtc_join_cancel(omx_meet_rtc* r);

// Host: the line its offer carries so that pages may join (data channels
// are taken), written into `out`; its length. From here on the host's
// session goes through omx_meet_rtc_link.
size_t omx_meet_rtc_offer(omx_meet_rtc* r, char* out, size_t cap);
// Host: takes a message of the room if it belongs to the data-channel path
// (a hello asking for channels, or a later text of the same sender), and
// answers it; false for a message it leaves to the direct path.
bool omx_meet_rtc_take(omx_meet_rtc* r, omx_room* room, const omx_room_message& m);
// Host, every frame: the connections' own texts out to their pages.
void omx_meet_rtc_poll(omx_meet_rtc* r, omx_room* room);

// The session's transport: a joiner's channels (and the host's peer id in
// `cfg`), a host's direct path with its pages beside it, or `direct` as it
// is when no browser takes part. Its ctx is `r`.
omx_transport omx_meet_rtc_link(omx_meet_rtc* r, omx_transport direct, omx_net_config* cfg);
// Whether this run's joiner goes over data channels.
bool omx_meet_rtc_joined(const omx_meet_rtc* r);
// Closes a host's connections (bounded by a few seconds each), saying
// their traffic with OMBRIX_NET_STATS.
void omx_meet_rtc_close_host(omx_meet_rtc* r);
