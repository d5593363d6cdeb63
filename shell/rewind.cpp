// Rewind: the current scene's states, newest last, kept as XOR deltas
// between neighbours. A delta undoes itself, so stepping back needs only the
// newest state and the deltas: no keyframes. Each delta is the bytes that
// changed, as runs; most of a state stays put from one step to the next, so
// a step costs tens of bytes. The ring is one block taken once, the oldest
// deltas dropped when it is full; nothing is allocated per step.
#include "shell/rewind.h"

#include <cstdlib>
#include <cstring>

namespace {

// A record in the ring: [u16 length][delta][u16 length], so that both ends
// can be walked.
constexpr size_t FRAME = 4;

void ring_write(omx_rewind* r, size_t at, const void* src, size_t n) {
    const unsigned char* p = static_cast<const unsigned char*>(src);
    const size_t first = n < OMX_REWIND_BYTES - at ? n : OMX_REWIND_BYTES - at;
    std::memcpy(r->ring + at, p, first);
    std::memcpy(r->ring, p + first, n - first);
}

void ring_read(const omx_rewind* r, size_t at, void* dst, size_t n) {
    unsigned char* p = static_cast<unsigned char*>(dst);
    const size_t first = n < OMX_REWIND_BYTES - at ? n : OMX_REWIND_BYTES - at;
    std::memcpy(p, r->ring + at, first);
    std::memcpy(p + first, r->ring, n - first);
}

size_t wrap(size_t at, ptrdiff_t by) {
    return static_cast<size_t>(
        (static_cast<ptrdiff_t>(at) + by + static_cast<ptrdiff_t>(OMX_REWIND_BYTES)) %
        static_cast<ptrdiff_t>(OMX_REWIND_BYTES));
}

uint16_t read_u16(const omx_rewind* r, size_t at) {
    uint16_t v;
    ring_read(r, at, &v, sizeof v);
    return v;
}

void drop_oldest(omx_rewind* r) {
    const size_t tail = wrap(r->head, -static_cast<ptrdiff_t>(r->used));
    const size_t len = read_u16(r, tail);
    r->used -= len + FRAME;
    --r->states;
    ++r->dropped;
}

void push(omx_rewind* r, const unsigned char* delta, size_t len) {
    while (r->used + len + FRAME > OMX_REWIND_BYTES && r->states > 0) drop_oldest(r);
    const uint16_t n = static_cast<uint16_t>(len);
    ring_write(r, r->head, &n, 2);
    ring_write(r, wrap(r->head, 2), delta, len);
    ring_write(r, wrap(r->head, static_cast<ptrdiff_t>(2 + len)), &n, 2);
    r->head = wrap(r->head, static_cast<ptrdiff_t>(len + FRAME));
    r->used += len + FRAME;
    ++r->states;
}

size_t pop(omx_rewind* r, unsigned char* out) {
    const size_t len = read_u16(r, wrap(r->head, -2));
    const size_t start = wrap(r->head, -static_cast<ptrdiff_t>(len + 2));
    ring_read(r, start, out, len);
    r->head = wrap(r->head, -static_cast<ptrdiff_t>(len + FRAME));
    r->used -= len + FRAME;
    --r->states;
    return len;
}

bool same_word(const unsigned char* a, const unsigned char* b) {
    uint64_t x, y;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    return x == y;
}

// Runs of (bytes alike, bytes that differ), each count one byte (a longer
// run of alike bytes is chained as (255, 0) pairs), each differing byte as
// its XOR. A run of differing bytes goes on over up to two alike ones,
// which costs less than a new pair. Trailing alike bytes are left out.
}  // namespace

size_t omx_rewind_encode(const unsigned char* a, const unsigned char* b, size_t n,
                         unsigned char* out) {
    size_t i = 0, o = 0;
    for (;;) {
        size_t z = 0;
        while (i + z + 8 <= n && same_word(a + i + z, b + i + z)) z += 8;
        while (i + z < n && a[i + z] == b[i + z]) ++z;
        if (i + z == n) return o;
        i += z;
        for (; z > 255; z -= 255) {
            out[o++] = 255;
            out[o++] = 0;
        }
        size_t l = 0;
        while (i + l < n && l < 255) {
            if (a[i + l] == b[i + l]) {
                size_t e = 0;
                while (e < 3 && i + l + e < n && a[i + l + e] == b[i + l + e]) ++e;
                if (e == 3 || i + l + e == n) break;
            }
            ++l;
        }
        out[o++] = static_cast<unsigned char>(z);
        out[o++] = static_cast<unsigned char>(l);
        for (size_t k = 0; k < l; ++k) out[o++] = a[i + k] ^ b[i + k];
        i += l;
    }
}

void omx_rewind_apply(unsigned char* s, const unsigned char* d, size_t len) {
    size_t pos = 0;
    for (size_t o = 0; o + 1 < len;) {
        pos += d[o++];
        const size_t l = d[o++];
        for (size_t k = 0; k < l; ++k) s[pos + k] ^= d[o++];
        pos += l;
    }
}

bool omx_rewind_enable(omx_rewind* r) {
    if (!r->ring) r->ring = static_cast<unsigned char*>(std::malloc(OMX_REWIND_BYTES));
    r->head = r->used = 0;
    r->states = r->dropped = 0;
    r->have_base = r->requested = r->rewound = false;
    return r->ring != nullptr;
}

void omx_rewind_free(omx_rewind* r) {
    std::free(r->ring);
    r->ring = nullptr;
}

void omx_rewind_request(omx_rewind* r) {
    r->requested = true;
}

omx_snapshot* omx_rewind_back(omx_rewind* r) {
    if (!r->requested) return nullptr;
    r->requested = false;
    if (!r->ring || !r->have_base) return nullptr;
    r->rewound = true;
    if (r->states > 0) omx_rewind_apply(omx_snap_bytes(&r->base), r->delta, pop(r, r->delta));
    return &r->base;
}

void omx_rewind_after_step(omx_rewind* r, const omx_app* app) {
    if (!r->ring) return;
    if (r->rewound) {
        r->rewound = false;
        return;
    }
    omx_snap_save(app, &r->next);
    if (!r->have_base || r->next.shell.active != r->base.shell.active ||
        r->next.game_size != r->base.game_size) {
        // A new scene: its first state is as far back as a rewind goes.
        r->head = r->used = 0;
        r->states = 0;
        std::memcpy(&r->base, &r->next, sizeof r->base);
        r->have_base = true;
        return;
    }
    const size_t n = omx_snap_size(&r->next);
    push(r, r->delta,
         omx_rewind_encode(omx_snap_bytes(&r->base), omx_snap_bytes(&r->next), n, r->delta));
    std::memcpy(&r->base, &r->next, OMX_SNAP_HEAD + r->next.game_size);
}

omx_rewind_stats omx_rewind_usage(const omx_rewind* r) {
    return {r->states, static_cast<int64_t>(r->used), r->dropped};
}
