// The sealing of net/seal.h over libsodium's HMAC-SHA256 and X25519. Keys
// come from HMAC-SHA256 alone (the code's key, then one for each direction
// from the exchange and both public keys), so that a page can derive the
// same ones with WebCrypto.
#include "net/seal.h"

#include <sodium.h>

#include <cctype>
#include <cstring>

namespace {

// Builds and checks the handshake datagrams, then seals and opens data under the keys they agree
// on. omx_seal_code_key turns a normalized code into the key that tags hello and welcome. The
// client keeps the secret from omx_seal_hello until omx_seal_welcomed, while the host checks the
// hello and makes its keys in omx_seal_welcome. Both ends reach the same pair through derive,
// mirrored. After that, omx_seal and omx_seal_open share only the omx_seal_keys passed in, which
// holds the send counter and the replay window.
constexpr char CODE_LABEL[] = "ombrix session code 1";
constexpr char CLIENT_LABEL[] = "ombrix client to host 1";
constexpr char HOST_LABEL[] = "ombrix host to client 1";
// No 0/O, 1/I/L: a code read aloud or off a screen is typed back right.
constexpr char LETTERS[] = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";
constexpr size_t PK = 1;  // where a hello's or welcome's public key starts

// Stays false when sodium_init fails, so the next call to ready tries again.
bool g_ready = false;

void ready() {
    if (!g_ready) g_ready = sodium_init() >= 0;
}

// A chained HMAC over pieces in call order. The pieces are joined without separators or lengths,
// so both sides must add the same bytes in the same order.
struct mac {
    crypto_auth_hmacsha256_state st;
    explicit mac(const uint8_t* key, size_t n) { crypto_auth_hmacsha256_init(&st, key, n); }
    mac& add(const void* p, size_t n) {
        crypto_auth_hmacsha256_update(&st, static_cast<const uint8_t*>(p), n);
        return *this;
    }
    void end(uint8_t out[crypto_auth_hmacsha256_BYTES]) { crypto_auth_hmacsha256_final(&st, out); }
};

// `extra` is authenticated but not sent: the receiver must supply the same bytes itself.
void tag(const uint8_t key[SEAL_KEY], const uint8_t* p, size_t n, const uint8_t* extra,
         size_t extra_n, uint8_t out[SEAL_TAG]) {
    uint8_t full[crypto_auth_hmacsha256_BYTES];
    mac(key, SEAL_KEY).add(p, n).add(extra, extra_n).end(full);
    std::memcpy(out, full, SEAL_TAG);
    sodium_memzero(full, sizeof full);
}

// Expects the tag right behind the `n` covered bytes, so the caller must have checked that n +
// SEAL_TAG bytes are there.
bool tag_matches(const uint8_t key[SEAL_KEY], const uint8_t* p, size_t n, const uint8_t* extra,
                 size_t extra_n) {
    uint8_t t[SEAL_TAG];
    tag(key, p, n, extra, extra_n, t);
    // Compares in constant time, so that timing does not tell how many bytes of a guess were
    // right.
    return crypto_verify_16(t, p + n) == 0;
}

// Both sides' keys from the exchange: each direction its own, so that a
// datagram reflected back at its sender is refused.
bool derive(const uint8_t code_key[SEAL_KEY], const uint8_t secret[SEAL_KEY],
            const uint8_t their[SEAL_KEY], const uint8_t client[SEAL_KEY],
            const uint8_t host[SEAL_KEY], bool is_client, omx_seal_keys* k) {
    uint8_t shared[crypto_scalarmult_BYTES], prk[crypto_auth_hmacsha256_BYTES];
    if (crypto_scalarmult(shared, secret, their) != 0) return false;  // a low-order key
    // The client's key goes in before the host's on both sides, whichever is calling; otherwise
    // the two would derive different keys.
    mac(code_key, SEAL_KEY)
        .add(shared, sizeof shared)
        .add(client, SEAL_KEY)
        .add(host, SEAL_KEY)
        .end(prk);
    uint8_t c2h[SEAL_KEY], h2c[SEAL_KEY];
    mac(prk, sizeof prk).add(CLIENT_LABEL, sizeof CLIENT_LABEL - 1).end(c2h);
    mac(prk, sizeof prk).add(HOST_LABEL, sizeof HOST_LABEL - 1).end(h2c);
    *k = {};
    // The client's send key is the host's receive key, and the other way round.
    std::memcpy(k->send, is_client ? c2h : h2c, SEAL_KEY);
    std::memcpy(k->receive, is_client ? h2c : c2h, SEAL_KEY);
    sodium_memzero(shared, sizeof shared);
    sodium_memzero(prk, sizeof prk);
    sodium_memzero(c2h, sizeof c2h);
    sodium_memzero(h2c, sizeof h2c);
    return true;
}

// Lowest byte first on any machine: 0x01020304 is written as 04 03 02 01.
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

// "7kq-3xw 9pa" gives "7KQ3XW9PA". On a false result from inside the loop `out` has no terminator,
// so it must not be read.
bool omx_seal_normal_code(const char* typed, char* out, size_t cap) {
    size_t n = 0;
    for (const char* c = typed; *c; ++c) {
        const unsigned char u = static_cast<unsigned char>(*c);
        if (u == '-' || u == ' ') continue;
        // The n + 1 keeps a byte for the terminator: a `cap` of 10 takes nine letters and refuses
        // a tenth.
        if (u < 0x21 || u > 0x7e || n >= SEAL_CODE_MAX || n + 1 >= cap) return false;
        out[n++] = static_cast<char>(std::toupper(u));
    }
    if (cap > 0) out[n < cap ? n : cap - 1] = '\0';
    return n > 0;
}

void omx_seal_new_code(char* out) {
    ready();
    size_t o = 0;
    for (int i = 0; i < 9; ++i) {
        if (i > 0 && i % 3 == 0) out[o++] = '-';
        // randombytes_uniform draws each of the 31 letters equally often, which a plain remainder
        // would not; the - 1 leaves out the terminator.
        out[o++] = LETTERS[randombytes_uniform(sizeof LETTERS - 1)];
    }
    out[o] = '\0';
}

// Takes the output of omx_seal_normal_code: a dash or a lower-case letter left in would give
// another key.
void omx_seal_code_key(const char* normal, uint8_t key[SEAL_KEY]) {
    ready();
    mac(reinterpret_cast<const uint8_t*>(CODE_LABEL), sizeof CODE_LABEL - 1)
        .add(normal, std::strlen(normal))
        .end(key);
}

void omx_seal_hello(const uint8_t code_key[SEAL_KEY], uint8_t secret[SEAL_KEY],
                    uint8_t out[SEAL_HELLO]) {
    ready();
    // Zeroes the padding, which the tag covers too: kind at 0, key at 1 to 32, zeros to 79, tag at
    // 80 to 95.
    std::memset(out, 0, SEAL_HELLO);
    out[0] = SEAL_KIND_HELLO;
    randombytes_buf(secret, SEAL_KEY);
    crypto_scalarmult_base(out + PK, secret);
    tag(code_key, out, SEAL_HELLO - SEAL_TAG, nullptr, 0, out + SEAL_HELLO - SEAL_TAG);
}

bool omx_seal_hello_valid(const uint8_t code_key[SEAL_KEY], const uint8_t* in, size_t n) {
    // The length is tested first, since the other two tests read up to SEAL_HELLO bytes.
    return n == SEAL_HELLO && in[0] == SEAL_KIND_HELLO &&
           tag_matches(code_key, in, SEAL_HELLO - SEAL_TAG, nullptr, 0);
}

// Does not check the hello's tag itself; omx_seal_hello_valid has to come first. When it returns
// false, `keys` is left as it was.
bool omx_seal_welcome(const uint8_t code_key[SEAL_KEY], const uint8_t hello[SEAL_HELLO],
                      uint8_t out[SEAL_WELCOME], omx_seal_keys* keys) {
    ready();
    uint8_t secret[SEAL_KEY];
    randombytes_buf(secret, sizeof secret);
    out[0] = SEAL_KIND_WELCOME;
    crypto_scalarmult_base(out + PK, secret);
    // Must follow the line above, because the host's public key is read back from `out`.
    const bool ok = derive(code_key, secret, hello + PK, hello + PK, out + PK, false, keys);
    sodium_memzero(secret, sizeof secret);
    // Bound to the hello it answers: an old welcome does not fit a new hello.
    tag(code_key, out, PK + SEAL_KEY, hello + PK, SEAL_KEY, out + PK + SEAL_KEY);
    return ok;
}

bool omx_seal_welcomed(const uint8_t code_key[SEAL_KEY], const uint8_t hello[SEAL_HELLO],
                       const uint8_t secret[SEAL_KEY], const uint8_t* in, size_t n,
                       omx_seal_keys* keys) {
    if (n != SEAL_WELCOME || in[0] != SEAL_KIND_WELCOME ||
        !tag_matches(code_key, in, PK + SEAL_KEY, hello + PK, SEAL_KEY))
        return false;
    return derive(code_key, secret, in + PK, hello + PK, in + PK, true, keys);
}

void omx_seal_refusal(const uint8_t hello[SEAL_HELLO], uint8_t out[SEAL_REFUSAL]) {
    out[0] = SEAL_KIND_REFUSAL;
    // Echoes the first 8 bytes of the hello's key, by which omx_seal_refuses tells that its own
    // hello is meant.
    std::memcpy(out + 1, hello + PK, SEAL_REFUSAL - 1);
}

bool omx_seal_refuses(const uint8_t hello[SEAL_HELLO], const uint8_t* in, size_t n) {
    return n == SEAL_REFUSAL && in[0] == SEAL_KIND_REFUSAL &&
           std::memcmp(in + 1, hello + PK, SEAL_REFUSAL - 1) == 0;
}

// A 10-byte payload becomes 31 bytes: 5 of head, 10 of data, 16 of tag. A `cap` of at most
// SEAL_MAX keeps the result within what omx_seal_open takes.
size_t omx_seal(omx_seal_keys* k, const uint8_t* data, size_t n, uint8_t* out, size_t cap) {
    if (n + SEAL_OVERHEAD > cap || k->next == 0) return 0;
    out[0] = SEAL_KIND_DATA;
    put32(out + 1, k->next++);  // wraps to 0, which stops sending: never one number twice
    if (n > 0) std::memcpy(out + SEAL_HEAD, data, n);
    tag(k->send, out, SEAL_HEAD + n, nullptr, 0, out + SEAL_HEAD + n);
    return n + SEAL_OVERHEAD;
}

int omx_seal_open(omx_seal_keys* k, const uint8_t* in, size_t n, const uint8_t** data) {
    if (n < SEAL_OVERHEAD || n > SEAL_MAX || in[0] != SEAL_KIND_DATA) return SEAL_FORGED;
    const size_t len = n - SEAL_OVERHEAD;
    // Comes before anything in `k` changes, so a forged sequence number cannot move the window.
    if (!tag_matches(k->receive, in, SEAL_HEAD + len, nullptr, 0)) return SEAL_FORGED;
    const uint32_t seq = get32(in + 1);
    // omx_seal never sends 0, and `top` starts there to mean that nothing was taken yet.
    if (seq == 0) return SEAL_FORGED;
    if (seq > k->top) {
        const uint32_t ahead = seq - k->top;
        // With top 10, number 13 shifts `seen` by 3, so bit 3 now stands for 10. A shift of 64 or
        // more is undefined on 64 bits, hence the separate case.
        k->seen = ahead >= SEAL_WINDOW ? 0 : k->seen << ahead;
        k->seen |= 1;
        k->top = seq;
    } else {
        const uint32_t behind = k->top - seq;
        // With top 13, a late 11 is 2 behind: taken if bit 2 is clear, and replayed the second
        // time.
        if (behind >= SEAL_WINDOW || (k->seen >> behind & 1)) return SEAL_REPLAYED;
        k->seen |= uint64_t{1} << behind;
    }
    *data = in + SEAL_HEAD;
    // An empty payload gives 0, which is a success; only negative results are refusals.
    return static_cast<int>(len);
}
