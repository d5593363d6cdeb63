// The wire format: every packet reads back as written, runs of held buttons
// cost two bytes, and the decoder refuses whatever is malformed, truncated
// or out of range instead of trusting it.
#include <gtest/gtest.h>

#include <vector>

#include "net/packet.h"

namespace {

// Encodes into a buffer of the largest packet size, then shrinks it to the length the encoder
// returned. A refused packet returns 0 and so comes back as an empty vector, which a caller must
// rule out before reading anything into the bytes.
std::vector<uint8_t> encode(const omx_packet& p) {
    std::vector<uint8_t> b(NET_MAX_PACKET);
    b.resize(omx_pkt_encode(p, b.data(), b.size()));
    return b;
}

// Builds a valid input packet whose buttons come from `at`, called once per step with its index
// from 0. With 128 steps, first is 1000 and the end 1128; with none, first is 1128 and so is the
// end. Since the other fields are fixed too, two such packets differ in size only by their button
// runs. `at` may be null when count is 0, because the loop then never calls it.
omx_packet input_packet(int count, uint16_t (*at)(int)) {
    omx_packet p{};
    p.type = PKT_INPUT;
    p.input.first = static_cast<uint32_t>(1128 - count);  // the same end whatever the count
    p.input.count = static_cast<uint16_t>(count);
    for (int i = 0; i < count; ++i) p.input.inputs[i] = at(i);
    p.input.ack = 990;
    p.input.step = 998;
    p.input.advantage = -3;
    p.input.has_check = true;
    p.input.epoch = 2;
    p.input.check_step = 980;
    p.input.check = 0x0123456789abcdefull;
    return p;
}

// One valid packet for each index from 0 to 5. The tests below pick samples by these numbers and
// spoil single fields of them, so a changed value here can move a fault off the limit it is meant
// to probe.
omx_packet samples(int which) {
    omx_packet p{};
    switch (which) {
        case 0:
            // The longest packet with the least to compress: 37 steps on modulo 1024 never repeats
            // the value before it, so no two neighbours form a run, and each value still fits in
            // ten bits.
            p = input_packet(NET_MAX_STEPS,
                             [](int i) { return static_cast<uint16_t>(i * 37 % 1024); });
            break;
        case 1:
            p.type = PKT_HELLO;
            p.hello = {NET_PROTOCOL, ROLE_HOST, HELLO_OK, "1.0.0", 3, {'a', 'b', 0}};
            break;
        case 2:
            p.type = PKT_SNAPSHOT;
            p.snapshot.step = 3000;
            p.snapshot.total = 5000;
            // The last chunk of a snapshot, ending exactly on its total: 4096 + 904 = 5000. An
            // offset of 4097 would therefore be the first one out of range.
            p.snapshot.offset = 4096;
            p.snapshot.hash = 77;
            p.snapshot.epoch = 1;
            p.snapshot.len = 904;
            for (int i = 0; i < 904; ++i) p.snapshot.data[i] = static_cast<uint8_t>(i);
            break;
        case 3:
            p.type = PKT_CONFIRMED;
            p.confirmed.first = 5;
            p.confirmed.count = 100;
            for (int i = 0; i < 100; ++i) {
                // The two players change at different rates: the first every ten steps, the second
                // every thirty, through 0, 0x101, 0x202 and 0x303. Runs of the pair thus end
                // sometimes on one player's change and sometimes on both, as at step 30.
                p.confirmed.inputs[i][0] = static_cast<uint16_t>(i / 10);
                p.confirmed.inputs[i][1] = static_cast<uint16_t>(i / 30 * 0x101);
            }
            break;
        case 4:
            p.type = PKT_QUIT;
            p.quit_reason = 1;
            p.quit_step = 4321;
            break;
        default:
            p.type = PKT_KEEP;
            p.keep_step = 123456;
            break;
    }
    return p;
}

// Compares what would go on the wire, so array entries past a packet's count play no part. Two
// refused packets also compare equal, both being empty, which is why the test below first asserts
// that the encoding is not empty.
bool same(const omx_packet& a, const omx_packet& b) {
    return encode(a) == encode(b);
}

TEST(NetPacket, EveryKindReadsBackAsWrittenAndNoPrefixOrExtensionDoes) {
    // The bound is the number of samples; a new kind needs both a case there and a higher bound
    // here.
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        const omx_packet p = samples(k);
        std::vector<uint8_t> b = encode(p);
        ASSERT_FALSE(b.empty());
        ASSERT_LE(b.size(), NET_MAX_PACKET);
        omx_packet q;
        ASSERT_TRUE(omx_pkt_decode(b.data(), b.size(), &q));
        EXPECT_TRUE(same(p, q));
        // Each shorter length must fail, down to 0. The comparison with p comes first because
        // these calls are handed the same q.
        for (size_t n = 0; n < b.size(); ++n) EXPECT_FALSE(omx_pkt_decode(b.data(), n, &q)) << n;
        // One byte too many must fail as well, so a decoder has to use up exactly the size it is
        // given.
        b.push_back(0);
        EXPECT_FALSE(omx_pkt_decode(b.data(), b.size(), &q));
    }
}

TEST(NetPacket, HeldButtonsCostTwoBytesARunOfUpToSixtyFourSteps) {
    // 128 steps of one held set: two runs of 64
    const omx_packet held = input_packet(128, [](int) -> uint16_t { return 0x211; });
    // The buttons flip on every step, so nothing merges: 128 runs of two bytes make the 256
    // expected below.
    const omx_packet busy = input_packet(128, [](int i) { return static_cast<uint16_t>(i & 1); });
    const omx_packet none = input_packet(0, nullptr);
    // The empty packet stands for the fixed part, leaving only the runs in the difference: 128 /
    // 64 = 2 runs, at two bytes each 4.
    EXPECT_EQ(encode(held).size(), encode(none).size() + 4);
    EXPECT_EQ(encode(busy).size(), encode(none).size() + 256);
}

TEST(NetPacket, OutOfRangeFieldsAreNeitherWrittenNorRead) {
    struct bad_case {
        const char* name;
        int sample;
        void (*spoil)(omx_packet&);
    };
    // Each entry names a sample and breaks one rule in it, often by the smallest step: 0x400 is
    // the first bit above the ten buttons, a checkpoint at 1000 lies past the sample's step 998,
    // and offset 4097 plus 904 bytes ends at 5001 of 5000. The lambdas capture nothing, so they
    // convert to the plain function pointer.
    const bad_case cases[] = {
        {"an eleventh button", 0, [](omx_packet& p) { p.input.inputs[5] = 0x400; }},
        {"more steps than a packet holds", 0,
         [](omx_packet& p) { p.input.count = NET_MAX_STEPS + 1; }},
        {"a step number that wraps", 0, [](omx_packet& p) { p.input.first = 0xffffffffu - 10; }},
        {"a checkpoint after the step", 0, [](omx_packet& p) { p.input.check_step = 1000; }},
        {"a role past the last", 1, [](omx_packet& p) { p.hello.role = 3; }},
        {"an unprintable version", 1, [](omx_packet& p) { p.hello.version[0] = '\n'; }},
        {"options past their room", 1,
         [](omx_packet& p) { p.hello.options_len = NET_OPTIONS_LEN + 1; }},
        {"a chunk past the snapshot's end", 2, [](omx_packet& p) { p.snapshot.offset = 4097; }},
        {"a snapshot past the limit", 2,
         [](omx_packet& p) { p.snapshot.total = NET_MAX_SNAPSHOT + 1; }},
        {"an empty chunk", 2, [](omx_packet& p) { p.snapshot.len = 0; }},
        {"a spectator's eleventh button", 3,
         [](omx_packet& p) { p.confirmed.inputs[7][1] = 0x800; }},
        {"an unknown kind", 4, [](omx_packet& p) { p.type = 9; }},
        {"a last step that wraps", 4, [](omx_packet& p) { p.quit_step = 0x80000000u; }},
    };
    for (const bad_case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh sample for each case keeps faults from adding up, so a refusal can only come
        // from the field just spoiled.
        omx_packet p = samples(c.sample);
        c.spoil(p);
        uint8_t b[NET_MAX_PACKET];
        // Refusal means a length of 0, not a shortened packet; the test above shows that the
        // unspoiled samples have a length.
        EXPECT_EQ(omx_pkt_encode(p, b, sizeof b), 0u);
    }
    // The same faults written by hand reach the decoder and are refused.
    struct raw_case {
        const char* name;
        std::vector<uint8_t> bytes;
    } raw[] = {
        // type, flags, step, end and ack from the step, advantage, then the runs
        {"a run word past 128 steps",
         {PKT_INPUT, 0, 0, 0, 0, 0, 3, 0xff, 0xfc, 0xff, 0xfc, 0xff, 0xfc}},
        {"a check flag of 2", {PKT_INPUT, 2, 0, 0, 0, 0, 0}},
        {"a step number with a byte to spare", {PKT_INPUT, 0, 0x85, 0x00, 0, 0, 0, 0}},
        {"a step number past 32 bits", {PKT_INPUT, 0, 0xff, 0xff, 0xff, 0xff, 0x1f, 0, 0, 0, 0}},
        {"inputs that would start before step 0", {PKT_INPUT, 0, 0, 2, 0, 0, 1, 0x00, 0x0c}},
        {"an ack before step 0", {PKT_INPUT, 0, 3, 0, 7, 0, 0}},
        {"a checkpoint after the step",
         {PKT_INPUT, 1, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"a version longer than 16",
         {PKT_HELLO, 1,   0,   1,   0,   17,  'a', 'a', 'a', 'a', 'a', 'a',
          'a',       'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 0}},
        {"a chunk longer than its packet", {PKT_SNAPSHOT,
                                            0,
                                            0,
                                            0,
                                            0,
                                            0,
                                            4,
                                            0,
                                            0,
                                            0,
                                            0,
                                            0,
                                            0,
                                            0,
                                            0,
                                            0,
                                            0,
                                            0,
                                            0,
                                            0,
                                            0,
                                            0,
                                            0,
                                            4,
                                            1,
                                            2,
                                            3}},
        {"a keep step past the range", {PKT_KEEP, 0xff, 0xff, 0xff, 0xff}},
        {"nothing", {}},
    };
    for (const raw_case& c : raw) {
        SCOPED_TRACE(c.name);
        omx_packet q;
        // For the empty row data() may be null, so the decoder has to refuse on the size before it
        // reads a byte.
        EXPECT_FALSE(omx_pkt_decode(c.bytes.data(), c.bytes.size(), &q));
    }
    // One byte above the largest packet size, the first length that is too long whatever the bytes
    // say.
    std::vector<uint8_t> big(NET_MAX_PACKET + 1, 0);
    omx_packet q;
    EXPECT_FALSE(omx_pkt_decode(big.data(), big.size(), &q));
}

}  // namespace
