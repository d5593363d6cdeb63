// The wire format's encoder and decoder. Both walk the same field order, so a
// packet read back is the packet written; the decoder never reads past
// `size` and never writes past the record it fills.
#include "net/packet.h"

#include <cstring>

namespace {

// Step numbers stay below this, so first + count never wraps.
constexpr uint32_t MAX_STEP = 0x7fffffff;
// A run word holds the run's length less one above the ten button bits.
constexpr int RUN_SHIFT = 10;
// Six bits remain above the buttons: a length of 64 is stored as 63, and 63 << 10 with all ten
// buttons set is exactly 0xffff.
constexpr int MAX_RUN = 64;

// Failure is sticky: a write that does not fit clears `ok`, and nothing sets it again, so callers
// can write field after field and check once at the end. Later small fields may still land in the
// buffer, but omx_pkt_encode then returns 0.
struct writer {
    uint8_t* buf;
    size_t cap;
    size_t at = 0;
    bool ok = true;
    void u8(uint8_t v) {
        if (at + 1 > cap) {
            ok = false;
            return;
        }
        buf[at++] = v;
    }
    void u16(uint16_t v) {
        u8(static_cast<uint8_t>(v));
        u8(static_cast<uint8_t>(v >> 8));
    }
    void u32(uint32_t v) {
        u16(static_cast<uint16_t>(v));
        u16(static_cast<uint16_t>(v >> 16));
    }
    void u64(uint64_t v) {
        u32(static_cast<uint32_t>(v));
        u32(static_cast<uint32_t>(v >> 32));
    }
    // Seven bits a byte, low first: a step number of an hour's play is three.
    void var(uint32_t v) {
        // 300 goes out as 0xac, its low seven bits with the continue bit set, and then 0x02.
        for (; v >= 0x80; v >>= 7) u8(static_cast<uint8_t>(v | 0x80));
        u8(static_cast<uint8_t>(v));
    }
    // A small signed difference in one byte: 0, -1, 1, -2, 2... as 0, 1, 2, 3, 4...
    void zig(int64_t v) { var(static_cast<uint32_t>(v < 0 ? -2 * v - 1 : 2 * v)); }
    void bytes(const void* p, size_t n) {
        if (at + n > cap) {
            ok = false;
            return;
        }
        std::memcpy(buf + at, p, n);
        at += n;
    }
};

// The writer's mirror, with the same sticky `ok`. A number read past the end comes back as 0, so a
// value means nothing until `ok` has been checked, but it must still be bounded before it is used
// as a length.
struct reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool ok = true;
    uint8_t u8() {
        if (at + 1 > size) {
            ok = false;
            return 0;
        }
        return data[at++];
    }
    uint16_t u16() {
        // The low byte is read in its own statement because C++ does not fix the order in which
        // the two sides of | are evaluated.
        const uint16_t lo = u8();
        return static_cast<uint16_t>(lo | u8() << 8);
    }
    uint32_t u32() {
        const uint32_t lo = u16();
        return lo | static_cast<uint32_t>(u16()) << 16;
    }
    uint64_t u64() {
        const uint64_t lo = u32();
        return lo | static_cast<uint64_t>(u32()) << 32;
    }
    // Refuses a number longer than five bytes, past 32 bits, or written with
    // bytes to spare (so each value has one form and a packet read back
    // writes the same bytes).
    uint32_t var() {
        uint64_t v = 0;
        for (int shift = 0; shift < 35; shift += 7) {
            const uint8_t b = u8();
            v |= static_cast<uint64_t>(b & 0x7f) << shift;
            if (!(b & 0x80)) {
                // A last byte of 0 adds nothing, so 0x80 0x00 is refused as a longer spelling of
                // 0. Five bytes carry 35 bits, which is why the sum is 64 bits wide and compared
                // with the 32-bit limit.
                if ((b == 0 && shift > 0) || v > UINT32_MAX) break;
                return static_cast<uint32_t>(v);
            }
        }
        ok = false;
        return 0;
    }
    int64_t zig() {
        const uint32_t v = var();
        return v & 1 ? -(static_cast<int64_t>(v >> 1)) - 1 : static_cast<int64_t>(v >> 1);
    }
    void bytes(void* p, size_t n) {
        if (at + n > size) {
            ok = false;
            return;
        }
        std::memcpy(p, data + at, n);
        at += n;
    }
};

// Equal neighbouring steps share one word: a held button costs two bytes a
// second, not two a step.
template <typename Same, typename Put>
void put_runs(writer& w, int count, Same same, Put put) {
    // The run count goes before the runs, so the steps are walked twice, and both loops must split
    // them by the same rule. Each step is compared with the first of its run; 128 equal steps make
    // two runs of 64.
    int runs = 0;
    for (int i = 0; i < count; ++runs) {
        int n = 1;
        while (i + n < count && n < MAX_RUN && same(i, i + n)) ++n;
        i += n;
    }
    w.u8(static_cast<uint8_t>(runs));
    for (int i = 0; i < count;) {
        int n = 1;
        while (i + n < count && n < MAX_RUN && same(i, i + n)) ++n;
        put(i, n);
        i += n;
    }
}

// The step numbers are written as differences from the sender's step: the
// end of its inputs lies its input delay ahead, the ack and the checkpoint a
// round trip or so behind, so each is a byte where the step itself is two
// or three.
bool write_input(writer& w, const omx_pkt_input& in) {
    // The count is checked first so that MAX_STEP - count cannot go below zero. A check_step past
    // `step` would wrap the subtraction that writes it below.
    if (in.count > NET_MAX_STEPS || in.first > MAX_STEP - in.count || in.ack > MAX_STEP ||
        in.step > MAX_STEP || (in.has_check && in.check_step > in.step))
        return false;
    // A bit above the ten buttons would run into the run length in the same word.
    for (int i = 0; i < in.count; ++i)
        if (in.inputs[i] & ~NET_BUTTONS) return false;
    const int64_t step = in.step;
    w.u8(in.has_check ? 1 : 0);
    w.var(in.step);
    // With step 1000, first 996 and count 7 the inputs end at 1003, so the difference is 3 and
    // goes out as 6. An ack of 990 is -10 and goes out as 19.
    w.zig(static_cast<int64_t>(in.first) + in.count - step);
    w.zig(static_cast<int64_t>(in.ack) - step);
    w.u8(static_cast<uint8_t>(in.advantage));
    if (in.has_check) {
        w.u8(in.epoch);
        w.var(in.step - in.check_step);
        w.u64(in.check);
    }
    put_runs(
        w, in.count, [&](int a, int b) { return in.inputs[a] == in.inputs[b]; },
        [&](int i, int n) { w.u16(static_cast<uint16_t>(in.inputs[i] | (n - 1) << RUN_SHIFT)); });
    return true;
}

bool read_input(reader& r, omx_pkt_input& in) {
    const uint8_t flags = r.u8();
    if (flags > 1) return false;
    in.has_check = flags == 1;
    in.step = r.var();
    const int64_t step = in.step;
    const int64_t end = step + r.zig();
    const int64_t ack = step + r.zig();
    in.advantage = static_cast<int8_t>(r.u8());
    // Cleared so that a packet without a checksum does not leave the values of an earlier one in a
    // reused record.
    in.epoch = 0;
    in.check_step = 0;
    in.check = 0;
    if (in.has_check) {
        in.epoch = r.u8();
        const uint32_t back = r.var();
        if (back > in.step) return false;
        in.check_step = in.step - back;
        in.check = r.u64();
    }
    const int runs = r.u8();
    int count = 0;
    for (int k = 0; k < runs && r.ok; ++k) {
        const uint16_t word = r.u16();
        const int n = (word >> RUN_SHIFT) + 1;
        // Checked before the run is expanded, since one two-byte word can fill 64 entries of the
        // fixed array.
        if (count + n > NET_MAX_STEPS) return false;
        for (int i = 0; i < n; ++i) in.inputs[count + i] = word & NET_BUTTONS;
        count += n;
    }
    in.count = static_cast<uint16_t>(count);
    // The differences were added in 64 bits, so a result below 0 or past the limit shows up here
    // instead of wrapping. An end smaller than the count would put the first step below 0.
    if (!r.ok || in.step > MAX_STEP || end < count || end > MAX_STEP || ack < 0 || ack > MAX_STEP)
        return false;
    in.first = static_cast<uint32_t>(end - count);
    in.ack = static_cast<uint32_t>(ack);
    return true;
}

bool write_confirmed(writer& w, const omx_pkt_confirmed& c) {
    if (c.count > NET_MAX_STEPS || c.first > MAX_STEP - c.count) return false;
    for (int i = 0; i < c.count; ++i)
        if ((c.inputs[i][0] | c.inputs[i][1]) & ~NET_BUTTONS) return false;
    w.u32(c.first);
    put_runs(
        w, c.count,
        [&](int a, int b) {
            return c.inputs[a][0] == c.inputs[b][0] && c.inputs[a][1] == c.inputs[b][1];
        },
        [&](int i, int n) {
            // Both players' words cover the same run, so only the first carries its length;
            // read_confirmed refuses a second word with bits above the buttons.
            w.u16(static_cast<uint16_t>(c.inputs[i][0] | (n - 1) << RUN_SHIFT));
            w.u16(c.inputs[i][1]);
        });
    return true;
}

bool read_confirmed(reader& r, omx_pkt_confirmed& c) {
    c.first = r.u32();
    const int runs = r.u8();
    int count = 0;
    for (int k = 0; k < runs && r.ok; ++k) {
        const uint16_t a = r.u16();
        const uint16_t b = r.u16();
        const int n = (a >> RUN_SHIFT) + 1;
        if (count + n > NET_MAX_STEPS || (b & ~NET_BUTTONS)) return false;
        for (int i = 0; i < n; ++i) {
            c.inputs[count + i][0] = a & NET_BUTTONS;
            c.inputs[count + i][1] = b;
        }
        count += n;
    }
    c.count = static_cast<uint16_t>(count);
    return r.ok && c.first <= MAX_STEP - c.count;
}

// The offset is compared with the total before the subtraction, which would otherwise wrap. An
// empty chunk is refused. A state of 2500 bytes, for example, can go as chunks at 0, 1024 and
// 2048, the last 452 long.
bool snapshot_fits(const omx_pkt_snapshot& s) {
    return s.len >= 1 && s.len <= NET_CHUNK && s.total <= NET_MAX_SNAPSHOT && s.offset <= s.total &&
           s.len <= s.total - s.offset && s.step <= MAX_STEP;
}

bool printable(const char* s, size_t n) {
    // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it is
    // unsigned they fail the second.
    for (size_t i = 0; i < n; ++i)
        if (s[i] < 0x20 || s[i] > 0x7e) return false;
    return true;
}

}  // namespace

size_t omx_pkt_encode(const omx_packet& p, uint8_t* buf, size_t cap) {
    writer w{buf, cap};
    w.u8(p.type);
    switch (p.type) {
        case PKT_HELLO: {
            const omx_pkt_hello& h = p.hello;
            // The search stops after 17 characters, the size of the array, so a version with no
            // terminator counts as 17 and is refused.
            const size_t vlen = strnlen(h.version, NET_VERSION_LEN + 1);
            if (vlen > NET_VERSION_LEN || !printable(h.version, vlen) || h.role > ROLE_WATCH ||
                h.status > HELLO_FULL || h.options_len > NET_OPTIONS_LEN)
                return 0;
            w.u16(h.protocol);
            w.u8(h.role);
            w.u8(h.status);
            w.u8(static_cast<uint8_t>(vlen));
            w.bytes(h.version, vlen);
            w.u8(h.options_len);
            w.bytes(h.options, h.options_len);
            break;
        }
        case PKT_INPUT:
            if (!write_input(w, p.input)) return 0;
            break;
        case PKT_SNAPSHOT: {
            const omx_pkt_snapshot& s = p.snapshot;
            if (!snapshot_fits(s)) return 0;
            w.u32(s.step);
            w.u32(s.total);
            w.u32(s.offset);
            w.u64(s.hash);
            w.u8(s.epoch);
            w.u16(s.len);
            w.bytes(s.data, s.len);
            break;
        }
        case PKT_CONFIRMED:
            if (!write_confirmed(w, p.confirmed)) return 0;
            break;
        case PKT_QUIT:
            if (p.quit_step > MAX_STEP) return 0;
            w.u8(p.quit_reason);
            w.u32(p.quit_step);
            break;
        case PKT_KEEP:
            if (p.keep_step > MAX_STEP) return 0;
            w.u32(p.keep_step);
            break;
        default:
            return 0;
    }
    return w.ok ? w.at : 0;
}

bool omx_pkt_decode(const uint8_t* data, size_t size, omx_packet* out) {
    if (size > NET_MAX_PACKET) return false;
    reader r{data, size};
    // An empty packet reads as type 0, which no packet uses, so it ends in the default case.
    out->type = r.u8();
    switch (out->type) {
        case PKT_HELLO: {
            omx_pkt_hello& h = out->hello;
            h.protocol = r.u16();
            h.role = r.u8();
            h.status = r.u8();
            const uint8_t vlen = r.u8();
            if (vlen > NET_VERSION_LEN || h.role > ROLE_WATCH || h.status > HELLO_FULL)
                return false;
            r.bytes(h.version, vlen);
            // On a short packet nothing was copied, so the terminator goes at the start.
            h.version[r.ok ? vlen : 0] = 0;
            if (!printable(h.version, vlen)) return false;
            h.options_len = r.u8();
            if (h.options_len > NET_OPTIONS_LEN) return false;
            r.bytes(h.options, h.options_len);
            break;
        }
        case PKT_INPUT:
            if (!read_input(r, out->input)) return false;
            break;
        case PKT_SNAPSHOT: {
            omx_pkt_snapshot& s = out->snapshot;
            s.step = r.u32();
            s.total = r.u32();
            s.offset = r.u32();
            s.hash = r.u64();
            s.epoch = r.u8();
            s.len = r.u16();
            // The length has to pass before the copy, as it is what keeps the chunk inside `data`.
            if (!r.ok || !snapshot_fits(s)) return false;
            r.bytes(s.data, s.len);
            break;
        }
        case PKT_CONFIRMED:
            if (!read_confirmed(r, out->confirmed)) return false;
            break;
        case PKT_QUIT:
            out->quit_reason = r.u8();
            out->quit_step = r.u32();
            if (out->quit_step > MAX_STEP) return false;
            break;
        case PKT_KEEP:
            out->keep_step = r.u32();
            if (out->keep_step > MAX_STEP) return false;
            break;
        default:
            return false;
    }
    // The one check for a short read in the cases that do not test `ok` themselves. On false,
    // `out` may already be partly overwritten, so callers must not use it.
    return r.ok && r.at == size;
}

uint64_t omx_net_hash(const uint8_t* data, size_t size) {
    uint64_t h = 1469598103934665603ull;
    // The product wraps modulo 2^64, as unsigned arithmetic does. Both peers must use the same two
    // constants, since the hash travels in the snapshot; no bytes at all give the starting value.
    for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 1099511628211ull;
    return h;
}
