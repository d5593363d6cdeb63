// Rewind: the current scene's states, newest last, kept as XOR deltas
// between neighbours. A delta undoes itself, so stepping back needs only the
// newest state and the deltas: no keyframes. Each delta is the bytes that
// changed, as runs; most of a state stays put from one step to the next, so
// a step costs tens of bytes. The ring is one block taken once, the oldest
// deltas dropped when it is full; nothing is allocated per step.
#include <cstdlib>
#include <cstring>

#include "shell/events.h"
#include "shell/input.h"
#include "shell/notes.h"
#include "shell/overlay.h"
#include "shell/scene.h"
#include "shell/session.h"
#include "shell/snapshot.h"

namespace {

// A record in the ring: [u16 length][delta][u16 length], so that both ends
// can be walked.
constexpr size_t FRAME = 4;
constexpr int TRIGGER_THRESHOLD = 16000;

unsigned char* g_ring = nullptr;
size_t g_head = 0;  // where the next record goes
size_t g_used = 0;  // bytes of records, ending at g_head
int64_t g_states = 0;
int64_t g_dropped = 0;

omx_snapshot g_base;  // the newest state: the session's own, after the last step
omx_snapshot g_next;
bool g_have_base = false;
bool g_requested = false;
bool g_rewound = false;  // the step just run was a rewound one
unsigned char g_delta[sizeof(omx_snapshot) + sizeof(omx_snapshot) / 64 + 64];

void ring_write(size_t at, const void* src, size_t n) {
    const unsigned char* p = static_cast<const unsigned char*>(src);
    const size_t first = n < OMX_REWIND_BYTES - at ? n : OMX_REWIND_BYTES - at;
    std::memcpy(g_ring + at, p, first);
    std::memcpy(g_ring, p + first, n - first);
}

void ring_read(size_t at, void* dst, size_t n) {
    unsigned char* p = static_cast<unsigned char*>(dst);
    const size_t first = n < OMX_REWIND_BYTES - at ? n : OMX_REWIND_BYTES - at;
    std::memcpy(p, g_ring + at, first);
    std::memcpy(p + first, g_ring, n - first);
}

size_t wrap(size_t at, ptrdiff_t by) {
    return static_cast<size_t>(
        (static_cast<ptrdiff_t>(at) + by + static_cast<ptrdiff_t>(OMX_REWIND_BYTES)) %
        static_cast<ptrdiff_t>(OMX_REWIND_BYTES));
}

uint16_t read_u16(size_t at) {
    uint16_t v;
    ring_read(at, &v, sizeof v);
    return v;
}

void drop_oldest() {
    const size_t tail = wrap(g_head, -static_cast<ptrdiff_t>(g_used));
    const size_t len = read_u16(tail);
    g_used -= len + FRAME;
    --g_states;
    ++g_dropped;
}

void push(const unsigned char* delta, size_t len) {
    while (g_used + len + FRAME > OMX_REWIND_BYTES && g_states > 0) drop_oldest();
    const uint16_t n = static_cast<uint16_t>(len);
    ring_write(g_head, &n, 2);
    ring_write(wrap(g_head, 2), delta, len);
    ring_write(wrap(g_head, static_cast<ptrdiff_t>(2 + len)), &n, 2);
    g_head = wrap(g_head, static_cast<ptrdiff_t>(len + FRAME));
    g_used += len + FRAME;
    ++g_states;
}

size_t pop(unsigned char* out) {
    const size_t len = read_u16(wrap(g_head, -2));
    const size_t start = wrap(g_head, -static_cast<ptrdiff_t>(len + 2));
    ring_read(start, out, len);
    g_head = wrap(g_head, -static_cast<ptrdiff_t>(len + FRAME));
    g_used -= len + FRAME;
    --g_states;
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
size_t encode(const unsigned char* a, const unsigned char* b, size_t n, unsigned char* out) {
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

void apply(unsigned char* s, const unsigned char* d, size_t len) {
    size_t pos = 0;
    for (size_t o = 0; o + 1 < len;) {
        pos += d[o++];
        const size_t l = d[o++];
        for (size_t k = 0; k < l; ++k) s[pos + k] ^= d[o++];
        pos += l;
    }
}

void draw_scene(omx_app* app) {
    if (omx_overlay_is_open()) {
        const omx_pad none[2] = {};
        omx_overlay_step(app, none);  // with nothing pressed it only draws
    } else {
        omx_draw_scene(app);
    }
}

}  // namespace

bool omx_rewind_enable(omx_app*) {
    if (!g_ring) g_ring = static_cast<unsigned char*>(std::malloc(OMX_REWIND_BYTES));
    g_head = g_used = 0;
    g_states = g_dropped = 0;
    g_have_base = false;
    return g_ring != nullptr;
}

bool omx_rewind_enabled() {
    return g_ring != nullptr;
}

void omx_rewind_poll(omx_app* app) {
    if (g_ring && !omx_replaying() && omx_rewind_held()) omx_apply_event(app, REC_REWIND);
}

bool omx_rewind_held() {
    const Uint8* keys = SDL_GetKeyboardState(nullptr);
    if (keys && keys[SDL_SCANCODE_BACKSPACE]) return true;
    for (int slot = 0; slot < 2; ++slot)
        if (SDL_GameController* gc = omx_controller(slot);
            gc &&
            SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_TRIGGERLEFT) > TRIGGER_THRESHOLD)
            return true;
    return false;
}

void omx_rewind_request() {
    g_requested = true;
}

bool omx_rewind_step(omx_app* app) {
    if (!g_requested) return false;
    g_requested = false;
    if (!g_ring || !g_have_base) return false;
    g_rewound = true;
    omx_note_rewound();
    if (g_states > 0) apply(omx_snap_bytes(&g_base), g_delta, pop(g_delta));
    // The session's step count and the keys down now are not history.
    const int frame = app->frame;
    omx_taps_pack(g_base.taps.keys, g_base.taps.buttons);
    omx_snap_restore(app, &g_base);
    app->frame = frame;
    draw_scene(app);
    return true;
}

void omx_rewind_after_step(omx_app* app) {
    if (!g_ring) return;
    if (g_rewound) {
        g_rewound = false;
        return;
    }
    omx_snap_save(app, &g_next);
    if (!g_have_base || g_next.shell.active != g_base.shell.active ||
        g_next.game_size != g_base.game_size) {
        // A new scene: its first state is as far back as a rewind goes.
        g_head = g_used = 0;
        g_states = 0;
        std::memcpy(&g_base, &g_next, sizeof g_base);
        g_have_base = true;
        return;
    }
    const size_t n = omx_snap_size(&g_next);
    push(g_delta, encode(omx_snap_bytes(&g_base), omx_snap_bytes(&g_next), n, g_delta));
    std::memcpy(&g_base, &g_next, OMX_SNAP_HEAD + g_next.game_size);
}

omx_rewind_stats omx_rewind_usage() {
    return {g_states, static_cast<int64_t>(g_used), g_dropped};
}
