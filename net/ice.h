// A path between two programs behind NATs: one ICE agent (libnice) for one
// peer connection, carrying datagrams. It gathers its candidates (host, the
// server-reflexive one from STUN, a relay from TURN), hands them out as one
// short text for the caller to carry to the peer, takes the peer's text the
// same way, and connects over the best pair that works. It does no
// signalling, sealing or retransmission: the caller's channel carries the
// texts, and whatever runs over the pipe owns its datagrams' meaning.
//
// libnice runs on a GLib main loop of the agent's own thread; the caller's
// thread reaches it only through fixed rings and atomics, so sending and
// receiving allocate nothing and never block on the network.
#pragma once

#include <cstddef>
#include <cstdint>

// The largest datagram the pipe carries: under a 1500-byte MTU with room for
// the IP and UDP headers and a TURN channel header.
constexpr size_t OMX_ICE_MTU = 1400;
// The local description's room: a handful of candidates fit well within it.
constexpr size_t OMX_ICE_TEXT = 1024;

struct omx_ice_config {
    bool controlling = false;    // the host controls, the joiner does not
    const char* stun_host = "";  // "" for none; a name or an address
    uint16_t stun_port = 3478;
    const char* turn_host = "";  // "" for none
    uint16_t turn_port = 3478;
    const char* turn_user = "";
    const char* turn_password = "";  // copied, handed to libnice, never logged
    bool force_relay = false;        // offer relay candidates only
    // The local addresses to gather on, comma-separated ("127.0.0.1"); ""
    // for every interface's but loopback and IPv6 link-local ones.
    const char* local_addresses = "";
    // The host candidates' ports, min to max inclusive; 0 and 0 for any.
    uint16_t min_port = 0, max_port = 0;
};

enum class omx_ice_state {
    gathering,   // finding the local candidates
    connecting,  // the local description is ready; checking pairs
    connected,   // a pair works: datagrams flow
    failed,      // omx_ice_error says why
};

// What the corner line shows of the selected pair.
enum class omx_ice_path {
    none,    // no pair selected yet
    lan,     // both ends on private or loopback addresses, no relay
    direct,  // through the NATs, no relay
    relay,   // through a TURN server on at least one side
};

struct omx_ice_agent;

// Starts the agent's thread, which resolves the servers and gathers; null
// when the thread or its loop cannot start.
omx_ice_agent* omx_ice_open(const omx_ice_config& c);
// Frees the TURN allocation (bounded by a few seconds when the server is
// gone), stops the thread and frees everything. Null is allowed.
void omx_ice_close(omx_ice_agent* a);

omx_ice_state omx_ice_status(const omx_ice_agent* a);
omx_ice_path omx_ice_selected(const omx_ice_agent* a);
// Why the agent failed, or "" while it has not.
const char* omx_ice_error(const omx_ice_agent* a);

// The local description once gathered: lines "ufrag U", "pwd P" and one
// "cand ..." per candidate (an SDP candidate attribute without its
// "a=candidate:"). Copies it into `out` (with its terminating zero) and
// returns its length, or 0 while still gathering, or when it does not fit.
size_t omx_ice_local(const omx_ice_agent* a, char* out, size_t cap);
// Takes the peer's description; false when it is not one (checked here:
// one ufrag and one pwd line, at least one candidate, printable and short).
// A candidate libnice cannot read is skipped; none readable fails the agent.
bool omx_ice_remote(omx_ice_agent* a, const char* text);

// Queues one datagram of 1 to OMX_ICE_MTU bytes; false when not connected,
// too long, or the queue is full (the datagram is dropped).
bool omx_ice_send(omx_ice_agent* a, const uint8_t* data, size_t size);
// The next received datagram's size, copied into `buf`, or -1 when none
// waits. One longer than `cap` is dropped.
int omx_ice_receive(omx_ice_agent* a, uint8_t* buf, size_t cap);

struct omx_ice_counts {
    uint64_t sent = 0, received = 0;  // datagrams through the pipe
    uint64_t dropped_out = 0;         // refused by a full queue or by libnice
    uint64_t dropped_in = 0;          // arrived to a full queue, or too long
};
omx_ice_counts omx_ice_traffic(const omx_ice_agent* a);

// The rule the corner line follows, given a pair's two ends: a candidate
// type as libnice's SDP names it ("host", "srflx", "prflx", "relay") and
// its address. Both ends' addresses decide `lan`, not their types: a
// peer-reflexive end on a private address is most often a host candidate
// learnt from a check that came before the peer's description.
omx_ice_path omx_ice_path_of(const char* local_type, const char* local_addr,
                             const char* remote_type, const char* remote_addr);
const char* omx_ice_path_name(omx_ice_path p);
