// Bottles drawn as text for the capsule tests: 16 strings of 8 characters,
// row 0 first; `r y b` are halves, `R Y B` viruses, `.` empty.
#pragma once

#include <cstdint>
#include <string>

#include "core/settings.h"
#include "games/capsule/capsule_internal.h"

namespace capsule_test {

using namespace capsule;

inline int code_of(char ch) {
    switch (ch) {
        case 'r':
            return 1;
        case 'y':
            return 2;
        case 'b':
            return 3;
        case 'R':
            return 4;
        case 'Y':
            return 5;
        case 'B':
            return 6;
        default:
            return 0;
    }
}

// A level-1 bottle in play holding these cells, with a red/blue capsule
// upright at its birth place.
inline player bottle(const char* const rows[H]) {
    player p{};
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c) {
            p.cells[r][c] = code_of(rows[r][c]);
            p.viruses += p.cells[r][c] > 3;
        }
    p.level = 1;
    p.fall_int = 0.7f;
    p.col[0] = 0;
    p.col[1] = 2;
    p.next[0] = p.next[1] = 0;
    p.x = 3;
    return p;
}

inline std::string text_of(const player& p) {
    static const char CH[] = ".rybRYB";
    std::string s;
    for (int r = 0; r < H; ++r) {
        for (int c = 0; c < W; ++c) {
            int v = p.cells[r][c];
            s += v >= 0 && v <= 6 ? CH[v] : '?';
        }
        s += '\n';
    }
    return s;
}

inline std::string text_of(const char* const rows[H]) {
    std::string s;
    for (int r = 0; r < H; ++r) s += std::string(rows[r]) + '\n';
    return s;
}

// A pad with these buttons newly pressed (and held).
inline omx_pad press(std::initializer_list<int> buttons) {
    omx_pad pad{};
    for (int b : buttons) pad.held[b] = true;
    bool before[BTN_COUNT] = {};
    omx_derive_pressed(pad, before);
    return pad;
}

constexpr float DT = 1.0f / 60.0f;

// FNV-1a over a canvas's pixels: a picture's fingerprint, stable across builds.
inline uint64_t pixels_hash(const omx_canvas& cv) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < static_cast<size_t>(cv.w) * static_cast<size_t>(cv.h); ++i)
        h = (h ^ cv.pixels[i]) * 0x100000001b3ull;
    return h;
}

// Puts the shared settings a test changes back as they were.
struct settings_guard {
    uint32_t seed = omx_seed_value();
    int players = omx_players();
    bool demo = omx_demo();
    ~settings_guard() {
        omx_set_seed(seed);
        omx_set_players(players);
        omx_set_demo(demo);
    }
};

// A game of its own driven as the shell drives one: held buttons in, new
// presses derived from the step before.
struct session {
    capsule::state s{};
    bool before[2][BTN_COUNT] = {};
    bool demo = false;

    session(uint32_t seed, int players, bool demo_on) : demo(demo_on) {
        const settings_guard keep;
        omx_set_seed(seed);
        omx_set_players(players);
        capsule::init(s);
    }
    void step(omx_pad p1 = {}, omx_pad p2 = {}) {
        omx_pad pads[2] = {p1, p2};
        for (int i = 0; i < 2; ++i) omx_derive_pressed(pads[i], before[i]);
        capsule::update(s, pads, demo, DT);
    }
};

}  // namespace capsule_test
