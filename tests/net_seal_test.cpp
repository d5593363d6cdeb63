// The sealing beneath the transport: a handshake only a holder of the code
// completes, and datagrams that open once, unaltered, in the direction they
// were sealed for.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "net/seal.h"

namespace {

// Both ends of one handshake. Opening a datagram changes what a second opening returns, so a test
// has to keep using the same pair from start to finish.
struct pair_of_sides {
    omx_seal_keys client, host;
};

// A whole handshake; false when a side refuses.
bool shake(const char* client_code, const char* host_code, pair_of_sides* out) {
    // The secret never goes to the host's calls; the client needs it again, with the very hello it
    // belongs to, to accept the welcome.
    uint8_t ck[SEAL_KEY], hk[SEAL_KEY], secret[SEAL_KEY], hello[SEAL_HELLO], welcome[SEAL_WELCOME];
    omx_seal_code_key(client_code, ck);
    omx_seal_code_key(host_code, hk);
    omx_seal_hello(ck, secret, hello);
    // With differing codes it ends here, before either set of keys in `out` is written, so the
    // caller must not seal with them after a false.
    if (!omx_seal_hello_valid(hk, hello, sizeof hello)) return false;
    EXPECT_TRUE(omx_seal_welcome(hk, hello, welcome, &out->host));
    return omx_seal_welcomed(ck, hello, secret, welcome, sizeof welcome, &out->client);
}

std::vector<uint8_t> seal(omx_seal_keys* k, const std::string& text) {
    // The buffer has exactly SEAL_OVERHEAD bytes beyond the text, and the returned length has to
    // fill it completely.
    std::vector<uint8_t> out(text.size() + SEAL_OVERHEAD);
    EXPECT_EQ(omx_seal(k, reinterpret_cast<const uint8_t*>(text.data()), text.size(), out.data(),
                       out.size()),
              out.size());
    return out;
}

int open(omx_seal_keys* k, const std::vector<uint8_t>& d, std::string* text = nullptr) {
    const uint8_t* p = nullptr;
    const int n = omx_seal_open(k, d.data(), d.size(), &p);
    // Only a positive result is a length; on a refusal `text` keeps what it held and the caller
    // gets the code.
    if (n > 0 && text) text->assign(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
    return n;
}

TEST(NetSeal, OnlyTheSameCodeCompletesTheHandshake) {
    pair_of_sides s;
    EXPECT_TRUE(shake("7KQ3XW9PA", "7KQ3XW9PA", &s));
    // An empty code is matched like any other: it pairs with another empty one and, below, with
    // nothing else.
    EXPECT_TRUE(shake("", "", &s));
    EXPECT_FALSE(shake("7KQ3XW9PB", "7KQ3XW9PA", &s));
    EXPECT_FALSE(shake("", "7KQ3XW9PA", &s));
    EXPECT_FALSE(shake("7KQ3XW9PA", "", &s));
}

TEST(NetSeal, AWelcomeFitsOnlyTheHelloItAnswers) {
    uint8_t key[SEAL_KEY], s1[SEAL_KEY], s2[SEAL_KEY], h1[SEAL_HELLO], h2[SEAL_HELLO],
        welcome[SEAL_WELCOME];
    omx_seal_code_key("CODE", key);
    omx_seal_hello(key, s1, h1);
    omx_seal_hello(key, s2, h2);
    omx_seal_keys host, client;
    ASSERT_TRUE(omx_seal_welcome(key, h1, welcome, &host));
    // The key is the same in both calls, so only the hello and its secret can account for the
    // refusal.
    EXPECT_FALSE(omx_seal_welcomed(key, h2, s2, welcome, sizeof welcome, &client));
    EXPECT_TRUE(omx_seal_welcomed(key, h1, s1, welcome, sizeof welcome, &client));
}

TEST(NetSeal, ADatagramOpensOnceUnalteredAndOnlyTheWayItWasSent) {
    pair_of_sides s;
    ASSERT_TRUE(shake("CODE", "CODE", &s));
    const std::vector<uint8_t> d = seal(&s.client, "input 42");
    std::string got;
    EXPECT_EQ(open(&s.client, d), SEAL_FORGED);  // reflected back at its sender
    EXPECT_EQ(open(&s.host, d, &got), 8);
    EXPECT_EQ(got, "input 42");
    EXPECT_EQ(open(&s.host, d), SEAL_REPLAYED);
    // Any one bit flipped, anywhere, or a byte cut off.
    const std::vector<uint8_t> next = seal(&s.client, "input 43");
    // Bit 13, for example, is bit 5 of byte 1. `next` has not been opened yet, so each altered
    // copy must come back as forged, not replayed.
    for (size_t bit = 0; bit < next.size() * 8; ++bit) {
        std::vector<uint8_t> f = next;
        f[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        ASSERT_EQ(open(&s.host, f), SEAL_FORGED) << bit;
    }
    EXPECT_EQ(open(&s.host, std::vector<uint8_t>(next.begin(), next.end() - 1)), SEAL_FORGED);
    EXPECT_EQ(open(&s.host, next), 8);  // none of them moved the window
}

TEST(NetSeal, TheWindowTakesLateDatagramsOnceAndRefusesThoseBehindIt) {
    pair_of_sides s;
    ASSERT_TRUE(shake("", "", &s));
    std::vector<std::vector<uint8_t>> sent;
    // The test's indexes hold only for a SEAL_WINDOW from 51 to 99: above 99, 99 - SEAL_WINDOW is
    // negative, and at 50 the late datagram would be sent[50] itself, already opened before the
    // last check.
    for (int i = 0; i < 100; ++i) sent.push_back(seal(&s.host, "x" + std::to_string(i)));
    EXPECT_GT(open(&s.client, sent[99]), 0);
    EXPECT_GT(open(&s.client, sent[99 - SEAL_WINDOW + 1]), 0);  // late, inside the window
    EXPECT_EQ(open(&s.client, sent[99 - SEAL_WINDOW + 1]), SEAL_REPLAYED);
    // This one was never opened, yet it gets the same answer as a repeat.
    EXPECT_EQ(open(&s.client, sent[99 - SEAL_WINDOW]), SEAL_REPLAYED);  // behind it
    EXPECT_GT(open(&s.client, sent[50]), 0);
}

TEST(NetSeal, CodesAreTypedInAnyCaseWithOrWithoutDashes) {
    struct row {
        const char* typed;
        const char* normal;  // null: refused
    } const rows[] = {
        {"7kq-3xw-9pa", "7KQ3XW9PA"},
        {"7KQ3XW9PA", "7KQ3XW9PA"},
        {"pear tree", "PEARTREE"},
        {"---", nullptr},
        {"", nullptr},
        {"caf\xc3\xa9", nullptr},
        {"tab\there", nullptr},
    };
    // Dashes and spaces drop out and letters become capitals; input with nothing left, such as
    // "---", is refused, as are a tab and bytes outside ASCII.
    for (const row& r : rows) {
        char out[SEAL_CODE_MAX + 1];
        const bool ok = omx_seal_normal_code(r.typed, out, sizeof out);
        EXPECT_EQ(ok, r.normal != nullptr) << r.typed;
        if (ok && r.normal) {
            EXPECT_STREQ(out, r.normal) << r.typed;
        }
    }
    char out[SEAL_CODE_MAX + 1];
    // One character over the limit is refused rather than cut to fit.
    EXPECT_FALSE(
        omx_seal_normal_code(std::string(SEAL_CODE_MAX + 1, 'a').c_str(), out, sizeof out));
}

TEST(NetSeal, AMadeUpCodeHasNineLettersWithoutLookAlikes) {
    for (int i = 0; i < 200; ++i) {
        // Three groups of three and two dashes make 11 characters, plus the terminator.
        char code[12];
        omx_seal_new_code(code);
        ASSERT_EQ(std::strlen(code), 11u);
        ASSERT_EQ(code[3], '-');
        ASSERT_EQ(code[7], '-');
        ASSERT_EQ(std::string(code).find_first_of("01ILO"), std::string::npos) << code;
    }
}

}  // namespace
