// Sealed datagrams: what lets a peer trust a datagram before ENet or the
// session reads a byte of it. A session code (or, without one, the empty
// code) keys the handshake: a client's hello and the host's welcome carry
// X25519 public keys and a tag that only a holder of the code can make, so
// the code itself never goes on the wire. The exchange gives each direction
// its own key; every datagram after it carries a sequence number and a tag
// over both, checked against a window of those already seen.
// Only HMAC-SHA256 and X25519, which a browser's WebCrypto also has. Pure
// functions over bytes: no socket and no clock, so that any path (a UDP
// socket today) can carry what they make.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t SEAL_KEY = 32;
constexpr size_t SEAL_TAG = 16;  // HMAC-SHA256 truncated
constexpr size_t SEAL_HEAD = 5;  // the kind and a 32-bit sequence number
constexpr size_t SEAL_OVERHEAD = SEAL_HEAD + SEAL_TAG;
constexpr size_t SEAL_MAX = 1400;  // the largest sealed datagram: what ENet sent unsealed
// A client's hello is padded to this, so that nothing the host answers
// before a key is agreed is larger than what it was sent.
constexpr size_t SEAL_HELLO = 96;
constexpr size_t SEAL_WELCOME = 1 + SEAL_KEY + SEAL_TAG;
constexpr size_t SEAL_REFUSAL = 1 + 8;  // the kind and the start of the refused hello's key
static_assert(SEAL_WELCOME <= SEAL_HELLO && SEAL_REFUSAL <= SEAL_HELLO);
constexpr size_t SEAL_CODE_MAX = 64;  // letters of a code, dashes and spaces left out
constexpr size_t SEAL_WINDOW = 64;    // sequence numbers behind the newest still taken once

enum : uint8_t {
    SEAL_KIND_HELLO = 0xc1,
    SEAL_KIND_WELCOME = 0xc2,
    SEAL_KIND_REFUSAL = 0xc3,  // the hello's tag was wrong: another code, or none
    SEAL_KIND_DATA = 0xc4,
};

// One direction pair's keys and the replay window of the receiving one.
struct omx_seal_keys {
    uint8_t send[SEAL_KEY] = {}, receive[SEAL_KEY] = {};
    uint32_t next = 1;  // the next sequence number to send
    uint32_t top = 0;   // the newest taken
    uint64_t seen = 0;  // bit d: top - d was taken
};

// A code as typed: letters upper-cased, dashes and spaces left out. False
// when nothing printable is left, or more than SEAL_CODE_MAX letters.
bool omx_seal_normal_code(const char* typed, char* out, size_t cap);
// A new random code of 9 letters without look-alikes (44 bits), shown as
// "7KQ-3XW-9PA"; `out` holds at least 12 bytes.
void omx_seal_new_code(char* out);
// The key a normal code (or "" for none) gives the handshake.
void omx_seal_code_key(const char* normal, uint8_t key[SEAL_KEY]);

// A client's hello with a fresh key pair; `secret` is kept for the welcome.
void omx_seal_hello(const uint8_t code_key[SEAL_KEY], uint8_t secret[SEAL_KEY],
                    uint8_t out[SEAL_HELLO]);
bool omx_seal_hello_valid(const uint8_t code_key[SEAL_KEY], const uint8_t* in, size_t n);
// The host's answer to a valid hello, and the keys of its side.
bool omx_seal_welcome(const uint8_t code_key[SEAL_KEY], const uint8_t hello[SEAL_HELLO],
                      uint8_t out[SEAL_WELCOME], omx_seal_keys* keys);
// The client's check of a welcome to its hello, and the keys of its side.
bool omx_seal_welcomed(const uint8_t code_key[SEAL_KEY], const uint8_t hello[SEAL_HELLO],
                       const uint8_t secret[SEAL_KEY], const uint8_t* in, size_t n,
                       omx_seal_keys* keys);
// The host's answer to a hello with a wrong tag.
void omx_seal_refusal(const uint8_t hello[SEAL_HELLO], uint8_t out[SEAL_REFUSAL]);
bool omx_seal_refuses(const uint8_t hello[SEAL_HELLO], const uint8_t* in, size_t n);

// Seals `n` bytes into `out` (n + SEAL_OVERHEAD of them); 0 when the result
// would pass `cap` or the sequence numbers are spent.
size_t omx_seal(omx_seal_keys* k, const uint8_t* data, size_t n, uint8_t* out, size_t cap);
enum : int { SEAL_FORGED = -1, SEAL_REPLAYED = -2 };
// The payload's size with *data pointing into `in`, or SEAL_FORGED (a tag
// that does not match, a datagram too short) or SEAL_REPLAYED (a sequence
// number taken before or behind the window). The window moves only for a
// datagram whose tag matched.
int omx_seal_open(omx_seal_keys* k, const uint8_t* in, size_t n, const uint8_t** data);
