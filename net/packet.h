// The online-play wire format: every packet two peers (or a spectator) send,
// its encoder and its decoder. Plain bytes, little-endian (an input packet's
// step numbers as 7-bit variable-length numbers), no allocation: a
// decoded packet is one fixed-size record. The decoder checks every field
// before it is used (lengths, counts, button bits, snapshot offsets) and
// refuses a packet with bytes to spare; what a step number means is for the
// session to judge. Fuzzed on its own.
#pragma once

#include <cstddef>
#include <cstdint>

// Bumped whenever a packet's layout (or the sealing beneath it) changes;
// peers that differ refuse each other in the hello.
constexpr uint16_t NET_PROTOCOL = 3;
// Under the smallest path MTU a datagram meets in practice, so nothing is
// fragmented.
constexpr size_t NET_MAX_PACKET = 1200;
// At most this many steps of input in one input or confirmed-input packet.
constexpr int NET_MAX_STEPS = 128;
constexpr int NET_CHUNK = 1024;
// A snapshot larger than this is refused before any of it is kept.
constexpr uint32_t NET_MAX_SNAPSHOT = 64 * 1024;
constexpr int NET_VERSION_LEN = 16;
constexpr int NET_OPTIONS_LEN = 64;
// Ten buttons in the low bits of a step's two bytes.
constexpr uint16_t NET_BUTTONS = 0x3ff;

enum omx_pkt_type : uint8_t {
    PKT_HELLO = 1,      // who I am, which version; the host's answer carries its start options
    PKT_INPUT = 2,      // a player's unacknowledged inputs, its ack, step and latest checksum
    PKT_SNAPSHOT = 3,   // one chunk of a state, sent reliably
    PKT_CONFIRMED = 4,  // both players' unacknowledged confirmed inputs, host to spectator
    PKT_QUIT = 5,       // the sender ends the session
    PKT_KEEP = 6,       // still there; from a spectator, the confirmed steps it holds
};

enum omx_net_role : uint8_t { ROLE_HOST = 0, ROLE_PLAYER = 1, ROLE_WATCH = 2 };

// Why a session ends, in its quit packet.
enum omx_quit_reason : uint8_t {
    QUIT_LEFT = 0,  // a player left it
    QUIT_OVER = 1,  // the sender's last step came (or, to the other player, comes): nobody left
};

// The host's answer to a hello.
enum omx_hello_status : uint8_t {
    HELLO_ASK = 0,  // a request, not an answer
    HELLO_OK = 1,
    HELLO_VERSION = 2,  // the versions differ
    HELLO_FULL = 3,     // the player's seat or every spectator's is taken
};

struct omx_pkt_hello {
    uint16_t protocol;
    uint8_t role;
    uint8_t status;
    char version[NET_VERSION_LEN + 1];  // printable, zero-terminated
    uint8_t options_len;
    uint8_t options[NET_OPTIONS_LEN];
};

struct omx_pkt_input {
    uint32_t first;  // the step of inputs[0]
    uint16_t count;  // 0..NET_MAX_STEPS
    uint16_t inputs[NET_MAX_STEPS];
    uint32_t ack;      // the sender holds every input of the receiver before this step
    uint32_t step;     // the next step the sender runs
    int8_t advantage;  // how many steps the sender thinks it is ahead
    bool has_check;
    uint8_t epoch;        // the resync count the checksum belongs to
    uint32_t check_step;  // at or before `step`
    uint64_t check;
};

struct omx_pkt_snapshot {
    uint32_t step;  // the state before this step
    uint32_t total;
    uint32_t offset;
    uint64_t hash;  // of all `total` bytes
    uint8_t epoch;
    uint16_t len;
    uint8_t data[NET_CHUNK];
};

struct omx_pkt_confirmed {
    uint32_t first;
    uint16_t count;
    uint16_t inputs[NET_MAX_STEPS][2];
};

struct omx_packet {
    uint8_t type;
    omx_pkt_hello hello;
    omx_pkt_input input;
    omx_pkt_snapshot snapshot;
    omx_pkt_confirmed confirmed;
    uint8_t quit_reason;
    // The step the session ends before, which both sides then confirm and
    // record alike; 0 ends it at once.
    uint32_t quit_step;
    uint32_t keep_step;
};

// The packet's bytes, or 0 when `cap` is too small or a field is out of range.
size_t omx_pkt_encode(const omx_packet& p, uint8_t* buf, size_t cap);
// True when `data` is exactly one well-formed packet; `out` is then filled.
bool omx_pkt_decode(const uint8_t* data, size_t size, omx_packet* out);
// FNV-1a over bytes: the snapshot's integrity check, not a state checksum.
uint64_t omx_net_hash(const uint8_t* data, size_t size);
