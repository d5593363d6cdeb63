// Rewind: a history of the current scene's states, one per step, as XOR
// deltas between neighbours in a fixed ring (OMX_REWIND_BYTES), the oldest
// dropped first. The record is the loop's; it reads no device and draws
// nothing: the step asks it for the state one step back and shows it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shell/snapshot.h"

constexpr size_t OMX_REWIND_BYTES = size_t{8} << 20;

struct omx_rewind {
    unsigned char* ring = nullptr;  // OMX_REWIND_BYTES, taken once
    size_t head = 0;                // where the next delta goes
    size_t used = 0;                // bytes of deltas and their framing, ending at head
    int64_t states = 0;
    int64_t dropped = 0;
    omx_snapshot base;  // the newest state: the session's own, after the last step
    omx_snapshot next;
    bool have_base = false;
    bool requested = false;  // the next step is a rewound one
    bool rewound = false;    // the step just run was a rewound one
    unsigned char delta[sizeof(omx_snapshot) + sizeof(omx_snapshot) / 64 + 64];
};

// Starts an empty history; false when its memory cannot be had.
bool omx_rewind_enable(omx_rewind* r);
void omx_rewind_free(omx_rewind* r);

// The event REC_REWIND: the next step is a rewound one.
void omx_rewind_request(omx_rewind* r);
// When a rewound step was requested: the state one step back (or the
// scene's first, which it stays on), for the step to put back in place of
// running; null when there is none to go back to.
omx_snapshot* omx_rewind_back(omx_rewind* r);
// After a step: a step that ran adds its state to the history; a new scene
// starts it again.
void omx_rewind_after_step(omx_rewind* r, const omx_app* app);

// The history's use: states kept, bytes in use (deltas and their framing).
struct omx_rewind_stats {
    int64_t states;
    int64_t bytes;
    int64_t dropped;  // states let go at the ring's end
};
omx_rewind_stats omx_rewind_usage(const omx_rewind* r);

// The delta codec: `a` XOR `b` over n bytes as runs into `out` (at most n +
// n / 64 + 64 bytes), and a delta applied to `s`, which turns either state
// into the other.
size_t omx_rewind_encode(const unsigned char* a, const unsigned char* b, size_t n,
                         unsigned char* out);
void omx_rewind_apply(unsigned char* s, const unsigned char* delta, size_t len);
