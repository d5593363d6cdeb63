// What the online session drives: the simulation, through a handful of entry
// points. The shell implements them over its whole-program snapshot, the
// tests over a small toy game. Everything the session needs to roll back,
// check and send a state is here; nothing else of the program is visible.
#pragma once

#include <cstddef>
#include <cstdint>

// State slots the session cycles through: one per step it may have to return
// to (8 predicted and the confirmed one), with room to spare.
constexpr int NET_SLOTS = 16;

struct omx_sim {
    void* ctx = nullptr;
    // Keeps the current state in `slot` (0..NET_SLOTS-1) / puts it back.
    void (*save)(void* ctx, int slot) = nullptr;
    void (*load)(void* ctx, int slot) = nullptr;
    // One step with both players' buttons (ten bits each, player 1 first). A
    // replayed step is a re-run of one already shown: no sound, no screenshot.
    void (*step)(void* ctx, const uint16_t inputs[2], bool replay) = nullptr;
    uint64_t (*checksum)(void* ctx) = nullptr;
    // The current state as bytes (0 when it does not fit `cap`) / the state
    // from such bytes (false, and nothing changed, when they are not one).
    size_t (*write)(void* ctx, uint8_t* buf, size_t cap) = nullptr;
    bool (*read)(void* ctx, const uint8_t* data, size_t size) = nullptr;
};
