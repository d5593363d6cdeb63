// The contract between the shell and a game: the pad records a game reads and
// the descriptor a game exports, with the shared settings and the random
// generator. This header (with gfx/canvas.h and audio/sound.h) is all a game
// or the launcher sees; core/ includes nothing above gfx/, and nothing here
// touches SDL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/random.h"
#include "core/settings.h"
#include "gfx/canvas.h"

struct omx_tune;

enum {
    BTN_UP = 0,
    BTN_DOWN = 1,
    BTN_LEFT = 2,
    BTN_RIGHT = 3,
    BTN_A = 4,
    BTN_B = 5,
    BTN_START = 6,
    BTN_SELECT = 7,
    BTN_L = 8,
    BTN_R = 9,
    BTN_COUNT = 10,
};

// The buttons' names, as scripts and recordings spell them.
constexpr const char* BTN_NAMES[BTN_COUNT] = {"up", "down",  "left",   "right", "a",
                                              "b",  "start", "select", "l",     "r"};

// One player's buttons for one frame. The shell always passes two records,
// player 1 first.
struct omx_pad {
    bool held[BTN_COUNT];
    bool pressed[BTN_COUNT];  // held now and not held the frame before
};
static_assert(sizeof(omx_pad) == 20);

// Sets `pressed` from `held` and the previous frame's held flags, then keeps
// this frame's in `prev`: the one rule every driver of a game uses.
inline void omx_derive_pressed(omx_pad& pad, bool prev[BTN_COUNT]) {
    for (int b = 0; b < BTN_COUNT; ++b) {
        pad.pressed[b] = pad.held[b] && !prev[b];
        prev[b] = pad.held[b];
    }
}

// The computer opponent's levels; 0 is none.
enum { OMX_CPU_OFF = 0, OMX_CPU_EASY = 1, OMX_CPU_NORMAL = 2, OMX_CPU_HARD = 3 };
constexpr const char* OMX_CPU_NAMES[4] = {"off", "easy", "normal", "hard"};

// A game's whole state record: everything that decides its later steps, as
// plain bytes (no pointers, no implicit padding), so that a copy of `size`
// bytes at `data` saves it and copying them back restores it.
struct omx_state_ref {
    void* data;
    size_t size;
};

// The largest record a snapshot holds: a game over it would lose rewind,
// replay checks and online play, so its record is checked when it builds.
constexpr size_t OMX_GAME_STATE_MAX = 8192;

// A game's one instance as its `state` entry hands it out.
template <class Record>
omx_state_ref omx_state_of(Record& record) {
    static_assert(sizeof(Record) <= OMX_GAME_STATE_MAX, "the game record outgrows the snapshot");
    static_assert(std::is_trivially_copyable_v<Record>, "a game record is copied as bytes");
    return omx_state_ref{&record, sizeof(Record)};
}

// The range test of a record check (`valid_state` below): false for a NaN,
// and with finite bounds for an infinity too.
inline bool omx_within(int32_t v, int32_t lo, int32_t hi) {
    return v >= lo && v <= hi;
}
inline bool omx_within(float v, float lo, float hi) {
    return v >= lo && v <= hi;
}

// A text a game draws inside a box of its own, one spelling at a time, with
// the width the box leaves it, for the self-check. `spills` marks a text that
// runs over its box as its screen is laid out today; it is not counted.
struct omx_label {
    const char* what;  // names the text in a finding
    const char* text;
    int room;
    int scale;
    bool spills;
};
using omx_label_fn = void (*)(const omx_label& label, void* ctx);

// Every field has a default, so a descriptor names only what it has.
struct omx_game {
    const char* id = nullptr;
    const char* title = nullptr;
    const char* subtitle = nullptr;  // may be null
    const char* hint = nullptr;      // may be null
    int max_players = 1;
    void (*init)() = nullptr;
    void (*update)(const omx_pad* pads, int count, float dt) = nullptr;
    void (*draw)(omx_canvas* canvas) = nullptr;
    void (*shutdown)() = nullptr;
    void (*debug)(char* buf, int size) = nullptr;
    // The game's tune, which the game starts itself; a snapshot names the
    // tune that plays by it.
    const omx_tune* tune = nullptr;
    // What the launcher shows of a game outside its run: its picture, drawn
    // t seconds into the launcher inside the 92x110 container whose top-left
    // corner is (x, y).
    void (*draw_miniature)(omx_canvas* canvas, int x, int y, float t) = nullptr;
    // The running game's state record (the one instance the entry points
    // above work on), for snapshots.
    omx_state_ref (*state)() = nullptr;
    // Whether `size` bytes at `data` are a record this game can run from: a
    // peer's state is outside input, so every index, count, kind and float
    // its rules, autopilot and drawing rely on must be in range. Every record
    // the game itself reaches passes. Without it, no state is taken from a peer.
    bool (*valid_state)(const void* data, size_t size) = nullptr;
    // Hands every boxed text of the game's screens, in every spelling, to fn.
    void (*labels)(omx_label_fn fn, void* ctx) = nullptr;
    // The computer playing player `who` of the running game at `level`
    // (OMX_CPU_EASY to OMX_CPU_HARD) on step `step`: the buttons it holds,
    // planned by the game's autopilot from the record as it stands. It draws
    // no random numbers and changes nothing; the caller derives the presses,
    // so its pad goes through the player's own rules.
    omx_pad (*cpu)(int who, int level, int32_t step) = nullptr;
    // Whether the running game has come to its end and shows it (every well
    // or bottle full, every life lost, the last course won): what an online
    // session offers a rematch on. Reads the record, changes nothing.
    bool (*over)() = nullptr;
};
