// The room over libmosquitto, driven by the caller's polls (no thread of its
// own): a topic and a key from the code by HMAC-SHA256, each message sealed
// with XChaCha20-Poly1305 under that key with the topic as its associated
// data, so a sealed message means the same only on its own topic.
#include "net/room.h"

#include <mosquitto.h>
#include <sodium.h>

#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

constexpr uint8_t WIRE_VERSION = 1;
// Kind, sender id, counter, two nonces and the text's length: 51 bytes. omx_room_seal and
// omx_room_open_message use the same offsets by hand, so a change here must reach both.
constexpr size_t PLAIN_HEAD = 1 + 8 + 8 + ROOM_NONCE + ROOM_NONCE + 2;
constexpr size_t WIRE_HEAD = 1 + crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
// 25 + 51 + 1024 + 16 = 1116 bytes, within the ROOM_PAYLOAD_MAX + 128 the header asks of callers.
constexpr size_t WIRE_MAX =
    WIRE_HEAD + PLAIN_HEAD + ROOM_PAYLOAD_MAX + crypto_aead_xchacha20poly1305_ietf_ABYTES;

// The code is the key and the label the message, so each label yields a separate value: seeing the
// topic does not give away the sealing key.
void hmac(const char* code, const char* label, uint8_t out[32]) {
    crypto_auth_hmacsha256_state st;
    crypto_auth_hmacsha256_init(&st, reinterpret_cast<const unsigned char*>(code),
                                std::strlen(code));
    crypto_auth_hmacsha256_update(&st, reinterpret_cast<const unsigned char*>(label),
                                  std::strlen(label));
    crypto_auth_hmacsha256_final(&st, out);
}

void put64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint64_t get64(const uint8_t* p) {
    uint64_t v = 0;
    // Widened before the shift, since an int cannot be shifted by 32 or more.
    for (int i = 0; i < 8; ++i) v |= uint64_t{p[i]} << (8 * i);
    return v;
}

// A counter from this sender above the last one taken, remembered; the
// oldest sender is forgotten when the table is full.
bool fresh(omx_room* r, uint64_t from, uint64_t counter) {
    for (omx_room::seen& s : r->senders) {
        if (s.from != from) continue;
        // Gaps are fine, repeats and steps back are not: after 7, a 9 is taken, a 7 or a 5
        // refused.
        if (counter <= s.counter) return false;
        s.counter = counter;
        return true;
    }
    // Slots are reused in turn, so "oldest" means first to enter the table, not longest silent: a
    // ninth sender takes the first one's slot.
    r->senders[r->next_sender] = {from, counter};
    r->next_sender = (r->next_sender + 1) % static_cast<int>(std::size(r->senders));
    return true;
}

void take(omx_room* r, const uint8_t* data, size_t n) {
    omx_room_message m;
    uint64_t counter = 0;
    // Opening comes first, so a message that fails it cannot touch the sender table or the offer.
    if (!omx_room_open_message(r->keys, data, n, &m, &counter)) {
        ++r->stats.forged;
        return;
    }
    if (m.from == r->id) return;  // its own, back from the broker
    // The counter is recorded before the checks below, so a stale message uses it up too. A kept
    // offer delivered again after a reconnect ends here as replayed; the joiner still holds its
    // nonce.
    if (!fresh(r, m.from, counter)) {
        ++r->stats.replayed;
        return;
    }
    // What reaches each side: the host takes hellos to its own room; a
    // joiner takes the offer, and replies to its own hello.
    if (r->host) {
        if (m.kind != ROOM_HELLO || std::memcmp(m.about, r->nonce, ROOM_NONCE) != 0) {
            ++r->stats.stale;
            return;
        }
    } else if (m.kind == ROOM_OFFER) {
        // Kept before the inbox check, so a joiner can answer an offer even when its inbox has no
        // room for the text.
        std::memcpy(r->offer_nonce, m.nonce, ROOM_NONCE);
        r->have_offer = true;
    } else if (m.kind != ROOM_REPLY || std::memcmp(m.about, r->nonce, ROOM_NONCE) != 0) {
        ++r->stats.stale;
        return;
    }
    // When full, the new message is lost and the waiting ones stay.
    if (r->inbox_count == ROOM_INBOX) {
        ++r->stats.dropped;
        return;
    }
    r->inbox[(r->inbox_head + r->inbox_count) % ROOM_INBOX] = m;
    ++r->inbox_count;
    ++r->stats.received;
}

void on_connect(mosquitto* m, void* ctx, int rc) {
    auto* r = static_cast<omx_room*>(ctx);
    if (rc != 0) return;
    r->connected = true;
    // Done on every connect, because a clean session leaves the broker no subscription to restore
    // after a reconnect.
    mosquitto_subscribe(m, nullptr, r->keys.topic, 1);
}

void on_subscribe(mosquitto*, void* ctx, int, int, const int*) {
    // Set only on the broker's acknowledgement; until then omx_room_ready holds back sending, so
    // no answer is missed.
    static_cast<omx_room*>(ctx)->subscribed = true;
}

void on_disconnect(mosquitto*, void* ctx, int) {
    auto* r = static_cast<omx_room*>(ctx);
    r->connected = r->subscribed = false;
}

void on_message(mosquitto*, void* ctx, const mosquitto_message* msg) {
    if (msg->payloadlen <= 0) return;  // a cleared offer
    // mosquitto frees the payload after this callback; opening the message copies out what is
    // kept.
    take(static_cast<omx_room*>(ctx), static_cast<const uint8_t*>(msg->payload),
         static_cast<size_t>(msg->payloadlen));
}

bool publish(omx_room* r, const omx_room_message& m, bool keep) {
    if (!omx_room_ready(r)) return false;
    uint8_t wire[WIRE_MAX];
    // Raised before use, so the first message carries 1. A failed publish leaves a gap, which
    // fresh() accepts.
    const size_t n = omx_room_seal(r->keys, m, ++r->counter, wire, sizeof wire);
    // True means mosquitto took the message, not that the broker has it.
    return n > 0 && mosquitto_publish(r->client, nullptr, r->keys.topic, static_cast<int>(n), wire,
                                      1, keep) == MOSQ_ERR_SUCCESS;
}

omx_room_message message(omx_room* r, omx_room_kind kind, const uint8_t* about, const char* text) {
    omx_room_message m{};
    m.kind = kind;
    m.from = r->id;
    std::memcpy(m.nonce, r->nonce, ROOM_NONCE);
    if (about) std::memcpy(m.about, about, ROOM_NONCE);
    m.size = std::strlen(text);
    // A longer text is cut. No zero ends it, so readers must go by size.
    if (m.size > ROOM_PAYLOAD_MAX) m.size = ROOM_PAYLOAD_MAX;
    std::memcpy(m.text, text, m.size);
    return m;
}

}  // namespace

void omx_room_derive(const char* code, omx_room_keys* out) {
    uint8_t t[32];
    hmac(code, "ombrix room topic", t);
    char* p = out->topic + std::snprintf(out->topic, sizeof out->topic, "ombrix/1/");
    // Half the hash as 32 hex digits: with the 9-character prefix, 41 characters and a NUL. Each
    // NUL is overwritten by the next pair.
    for (int i = 0; i < 16; ++i) p += std::snprintf(p, 3, "%02x", t[i]);
    hmac(code, "ombrix room box", out->box);
}

size_t omx_room_seal(const omx_room_keys& k, const omx_room_message& m, uint64_t counter,
                     uint8_t* out, size_t cap) {
    if (m.size > ROOM_PAYLOAD_MAX) return 0;
    const size_t plain_n = PLAIN_HEAD + m.size;
    const size_t n = WIRE_HEAD + plain_n + crypto_aead_xchacha20poly1305_ietf_ABYTES;
    if (n > cap) return 0;
    uint8_t plain[PLAIN_HEAD + ROOM_PAYLOAD_MAX];
    plain[0] = m.kind;
    put64(plain + 1, m.from);
    put64(plain + 9, counter);
    std::memcpy(plain + 17, m.nonce, ROOM_NONCE);
    std::memcpy(plain + 17 + ROOM_NONCE, m.about, ROOM_NONCE);
    plain[17 + 2 * ROOM_NONCE] = static_cast<uint8_t>(m.size);
    plain[18 + 2 * ROOM_NONCE] = static_cast<uint8_t>(m.size >> 8);
    std::memcpy(plain + PLAIN_HEAD, m.text, m.size);
    out[0] = WIRE_VERSION;
    // A new nonce for every message, as the key never changes within a room. At 24 bytes, random
    // ones can be relied on not to repeat. It travels in the clear, since opening needs it.
    randombytes_buf(out + 1, crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
    unsigned long long sealed = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(out + WIRE_HEAD, &sealed, plain, plain_n,
                                               reinterpret_cast<const uint8_t*>(k.topic),
                                               std::strlen(k.topic), nullptr, out + 1, k.box);
    // A 100-byte text gives 25 + 51 + 100 + 16 = 192 bytes.
    return WIRE_HEAD + static_cast<size_t>(sealed);
}

bool omx_room_open_message(const omx_room_keys& k, const uint8_t* in, size_t n, omx_room_message* m,
                           uint64_t* counter) {
    // The lower bound, 92 bytes, is an empty text; the upper one keeps the decrypted bytes within
    // plain.
    if (n < WIRE_HEAD + PLAIN_HEAD + crypto_aead_xchacha20poly1305_ietf_ABYTES || n > WIRE_MAX ||
        in[0] != WIRE_VERSION)
        return false;
    uint8_t plain[PLAIN_HEAD + ROOM_PAYLOAD_MAX];
    unsigned long long plain_n = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            plain, &plain_n, nullptr, in + WIRE_HEAD, n - WIRE_HEAD,
            reinterpret_cast<const uint8_t*>(k.topic), std::strlen(k.topic), in + 1, k.box) != 0)
        return false;
    const size_t size = plain[17 + 2 * ROOM_NONCE] | size_t{plain[18 + 2 * ROOM_NONCE]} << 8;
    // The stated size must account for the whole plaintext, neither short nor with bytes to spare.
    if (plain_n != PLAIN_HEAD + size || size > ROOM_PAYLOAD_MAX) return false;
    if (plain[0] < ROOM_OFFER || plain[0] > ROOM_REPLY) return false;
    // m and counter are written only once every check has passed.
    m->kind = static_cast<omx_room_kind>(plain[0]);
    m->from = get64(plain + 1);
    *counter = get64(plain + 9);
    std::memcpy(m->nonce, plain + 17, ROOM_NONCE);
    std::memcpy(m->about, plain + 17 + ROOM_NONCE, ROOM_NONCE);
    m->size = size;
    std::memcpy(m->text, plain + PLAIN_HEAD, size);
    return true;
}

bool omx_room_open(omx_room* r, const char* broker, int port, const char* code, bool host) {
    // Must come before any random bytes are drawn; a positive result means it was already
    // initialised.
    if (sodium_init() < 0) return false;
    mosquitto_lib_init();
    *r = omx_room{};
    omx_room_derive(code, &r->keys);
    r->host = host;
    randombytes_buf(&r->id, sizeof r->id);
    randombytes_buf(r->nonce, ROOM_NONCE);
    // A clean session: nothing of an earlier run's subscriptions carries over.
    r->client = mosquitto_new(nullptr, true, r);
    if (!r->client) return false;
    // The callbacks receive r itself, so the room must not move until omx_room_close. They run
    // inside mosquitto_loop on the polling thread, hence no locks.
    mosquitto_connect_callback_set(r->client, on_connect);
    mosquitto_subscribe_callback_set(r->client, on_subscribe);
    mosquitto_disconnect_callback_set(r->client, on_disconnect);
    mosquitto_message_callback_set(r->client, on_message);
    // Only starts the connection; omx_room_ready turns true during later polls.
    if (mosquitto_connect_async(r->client, broker, port, 30) != MOSQ_ERR_SUCCESS) {
        mosquitto_destroy(r->client);
        r->client = nullptr;
        return false;
    }
    return true;
}

bool omx_room_poll(omx_room* r) {
    if (!r->client) return false;
    const int rc = mosquitto_loop(r->client, 0, 1);
    if (rc == MOSQ_ERR_CONN_LOST || rc == MOSQ_ERR_NO_CONN) mosquitto_reconnect_async(r->client);
    // A lost connection still returns true, because later polls keep trying; only an invalid call
    // or lack of memory gives false.
    return rc != MOSQ_ERR_INVAL && rc != MOSQ_ERR_NOMEM;
}

bool omx_room_ready(const omx_room* r) {
    return r->client && r->connected && r->subscribed;
}

bool omx_room_offer(omx_room* r, const char* text) {
    return r->host && publish(r, message(r, ROOM_OFFER, nullptr, text), true);
}

bool omx_room_hello(omx_room* r, const char* text) {
    // Names the offer's nonce, which the host compares with its own in take().
    return !r->host && r->have_offer &&
           publish(r, message(r, ROOM_HELLO, r->offer_nonce, text), false);
}

bool omx_room_reply(omx_room* r, const omx_room_message& hello, const char* text) {
    // Every joiner on the topic receives this; the hello's nonce lets all but its sender drop it
    // as stale.
    return r->host && publish(r, message(r, ROOM_REPLY, hello.nonce, text), false);
}

bool omx_room_next(omx_room* r, omx_room_message* out) {
    if (r->inbox_count == 0) return false;
    *out = r->inbox[r->inbox_head];
    r->inbox_head = (r->inbox_head + 1) % ROOM_INBOX;
    --r->inbox_count;
    return true;
}

void omx_room_close(omx_room* r) {
    if (!r->client) return;
    // The broker keeps an offer until it is replaced: an empty one clears it.
    if (r->host && r->connected) {
        mosquitto_publish(r->client, nullptr, r->keys.topic, 0, nullptr, 1, true);
        // Gives the clearing message up to ten rounds of 10 ms to leave, so closing never hangs on
        // a slow broker.
        for (int i = 0; i < 10 && mosquitto_want_write(r->client); ++i)
            mosquitto_loop(r->client, 10, 1);
    }
    mosquitto_disconnect(r->client);
    // One more round, to let the disconnect go out before the client is destroyed.
    mosquitto_loop(r->client, 0, 1);
    mosquitto_destroy(r->client);
    // Makes a second close do nothing, and poll and ready return false.
    r->client = nullptr;
}
