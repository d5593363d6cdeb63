// A WebRTC peer connection with a browser: two data channels behind the
// session's transport, through GStreamer's webrtcbin. The channel with id 0
// ("inputs") is unordered and never retransmits, and carries the unreliable
// packets; id 1 ("control") is ordered and reliable, and carries the
// reliable ones. Both are negotiated (made by each side with its fixed id),
// so neither side waits for the other's announcement.
//
// It does no signalling of its own: descriptions and candidates go out and
// come in as the room's texts (docs/rtc-signalling.md), which the caller
// carries in its room's sealed messages. It does no sealing either: DTLS
// keys the channels, and its fingerprints travel in those sealed texts.
//
// GStreamer and its plugins are loaded when the first connection opens, not
// when the program starts: a desktop that never meets a browser never maps
// them. The connection runs on a GLib loop of its own thread; the caller's
// thread reaches it only through fixed rings and atomics, so sending and
// receiving allocate nothing and never block on the network.
#pragma once

#include <cstddef>
#include <cstdint>

#include "net/ice.h"
#include "net/transport.h"

// The longest packet a channel carries: the session's own largest.
constexpr size_t OMX_RTC_MTU = 1200;
// A description, its parts joined: at most 8 parts of 900 bytes.
constexpr size_t OMX_RTC_SDP = 8 * 900 + 1;
// One room text: within the room's payload.
constexpr size_t OMX_RTC_TEXT = 1024;

enum class omx_rtc_state {
    starting,     // loading, making the offer or waiting for one
    negotiating,  // descriptions exchanged or on their way; ICE and DTLS at work
    open,         // both channels open: packets flow
    closed,       // the peer closed a channel or the connection went away
    failed,       // omx_rtc_error says why
};

struct omx_rtc;

// Whether GStreamer's WebRTC elements can be loaded here; false, with the
// reason in `why`, when a library or a plugin is missing.
bool omx_rtc_available(char* why, size_t cap);

// Starts the connection's thread: the offerer (the joiner) makes its offer
// at once. The STUN and TURN servers, the local addresses and ports come as
// for the ICE pipe; its `controlling` is not read, as the offerer controls.
// Null when the thread or its loop cannot start; a connection that cannot
// load GStreamer opens failed, with the reason.
omx_rtc* omx_rtc_open(const omx_ice_config& c, bool offer);
// Closes both channels and the connection, bounded by a few seconds, stops
// the thread and frees everything. Null is allowed.
void omx_rtc_close(omx_rtc* r);

omx_rtc_state omx_rtc_status(const omx_rtc* r);
// Why the connection failed, or "" while it has not.
const char* omx_rtc_error(const omx_rtc* r);

// The next text for the peer, in order (a part of this side's description,
// or one candidate), copied with its terminating zero; its length, or 0
// when none waits.
size_t omx_rtc_next_text(omx_rtc* r, char* out, size_t cap);
// Whether a room text is one of these (its first line is "rtc=sdp" or
// "rtc=cand"), for the caller to hand over.
bool omx_rtc_is_text(const char* text, size_t n);
// Takes one of the peer's texts: parts of a description are joined and the
// whole used once all came; candidates are used as they come. False for a
// text that is not one, a part out of place, or a description past
// OMX_RTC_SDP.
bool omx_rtc_take_text(omx_rtc* r, const char* text, size_t n);

// Queues one packet of 1 to OMX_RTC_MTU bytes on the reliable channel or the
// unreliable one; false when not open, too long, or the queue is full.
bool omx_rtc_send(omx_rtc* r, const uint8_t* data, size_t size, bool reliable);
// The next received packet's size, copied into `buf`, or -1 when none waits.
// One longer than `cap` is dropped.
int omx_rtc_receive(omx_rtc* r, uint8_t* buf, size_t cap);

struct omx_rtc_counts {
    uint64_t sent = 0, received = 0;  // packets through the channels
    uint64_t sent_bytes = 0, received_bytes = 0;
    uint64_t dropped_out = 0;  // refused by a full queue or by the channel
    uint64_t dropped_in = 0;   // arrived to a full queue, or too long
};
omx_rtc_counts omx_rtc_traffic(const omx_rtc* r);

// The session's transport over the connection: the browser is peer 0.
omx_transport omx_rtc_transport(omx_rtc* r);
