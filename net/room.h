// Meeting through a broker: two programs that know a room code find each
// other over MQTT without the code, or what they say, in the clear on the
// broker. The topic comes from a keyed hash of the code; every message is
// sealed with a key from the code (XChaCha20-Poly1305), carries its sender's
// id and a counter, and names the room's own nonce, so a message from
// anyone without the code, a changed one or a replayed one is dropped and
// counted. The broker is needed only to meet: the game itself never goes
// through it. The room owns no clock; the caller polls it.
#pragma once

#include <cstddef>
#include <cstdint>

struct mosquitto;

constexpr size_t ROOM_TOPIC_MAX = 64;
constexpr size_t ROOM_PAYLOAD_MAX = 1024;  // one message's text: addresses, candidates
constexpr int ROOM_INBOX = 16;
constexpr size_t ROOM_NONCE = 16;

enum omx_room_kind : uint8_t {
    ROOM_OFFER = 1,  // the host: here is the room (kept by the broker for late comers)
    ROOM_HELLO = 2,  // a joiner or spectator, answering an offer
    ROOM_REPLY = 3,  // the host, to one hello
};

// What a room keys and names from its code: the topic and the sealing key.
struct omx_room_keys {
    char topic[ROOM_TOPIC_MAX];
    uint8_t box[32];
};
// `code` as typed, already normalised (upper case, no dashes).
void omx_room_derive(const char* code, omx_room_keys* out);

struct omx_room_message {
    omx_room_kind kind;
    uint64_t from;              // the sender's id
    uint8_t nonce[ROOM_NONCE];  // the sender's own nonce (the host's room nonce, for an offer)
    uint8_t
        about[ROOM_NONCE];  // the nonce it answers: an offer's for a hello, a hello's for a reply
    size_t size;
    char text[ROOM_PAYLOAD_MAX];
};

struct omx_room_stats {
    uint32_t received = 0;  // messages taken
    uint32_t forged = 0;    // did not open with the room's key: another code, or junk
    uint32_t replayed = 0;  // a counter already seen from that sender
    uint32_t stale = 0;     // answers another room's nonce
    uint32_t dropped = 0;   // the inbox was full
};

struct omx_room {
    mosquitto* client = nullptr;
    omx_room_keys keys{};
    bool host = false;
    bool connected = false;
    bool subscribed = false;
    uint64_t id = 0;                       // this side's, random
    uint64_t counter = 0;                  // of the messages sent
    uint8_t nonce[ROOM_NONCE] = {};        // this side's
    uint8_t offer_nonce[ROOM_NONCE] = {};  // joiner: the room's, from its offer
    bool have_offer = false;
    // The last counter taken from each of a few senders.
    struct seen {
        uint64_t from = 0, counter = 0;
    };
    seen senders[8];
    int next_sender = 0;
    omx_room_message inbox[ROOM_INBOX];
    int inbox_head = 0, inbox_count = 0;
    omx_room_stats stats;
};

// Starts connecting to the broker at host:port for the room of `code`
// (normalised). False, with nothing left open, when the client cannot be made.
bool omx_room_open(omx_room* r, const char* broker, int port, const char* code, bool host);
// Moves the connection on without waiting: sends, receives, reconnects.
// False once the broker cannot be reached at all.
bool omx_room_poll(omx_room* r);
// Ready to send: connected and listening on the room's topic.
bool omx_room_ready(const omx_room* r);
// The host's offer, kept by the broker for whoever comes later.
bool omx_room_offer(omx_room* r, const char* text);
// A joiner's hello, answering the offer it holds; false before one came.
bool omx_room_hello(omx_room* r, const char* text);
// The host's reply to a hello.
bool omx_room_reply(omx_room* r, const omx_room_message& hello, const char* text);
// The next message taken, in order; false when none waits.
bool omx_room_next(omx_room* r, omx_room_message* out);
// Takes the offer off the broker (host) and disconnects.
void omx_room_close(omx_room* r);

// The sealing on its own, for tests and fuzzing: a message as it goes on the
// broker (`out` holds at least ROOM_PAYLOAD_MAX + 128 bytes), and one taken
// back (false for one that does not open).
size_t omx_room_seal(const omx_room_keys& k, const omx_room_message& m, uint64_t counter,
                     uint8_t* out, size_t cap);
bool omx_room_open_message(const omx_room_keys& k, const uint8_t* in, size_t n, omx_room_message* m,
                           uint64_t* counter);
