// Shared helpers for the runner tests: a pad driver that derives new presses
// the way the shell does, course slices drawn as rows of tile letters, and
// small ways to put the player somewhere.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "games/runner/runner_internal.h"

namespace runner_test {

using namespace runner;

// The headless frame time.
constexpr float DT = 1.0f / 60.0f;

// Starts a fresh game with the given settings.
inline void start(int level = 1, int players = 1, bool demo = false, uint32_t seed = 1) {
    omx_set_seed(seed);
    omx_set_players(players);
    omx_set_demo(demo);
    omx_set_start_level(level);
    init();
}

// Two pads built frame by frame from the buttons held, with `pressed` set on
// the first frame of a hold, as the shell does.
struct driver {
    omx_pad pads[2] = {};
    void frame(std::initializer_list<int> p1 = {}, std::initializer_list<int> p2 = {}) {
        for (int p = 0; p < 2; ++p) {
            bool held[BTN_COUNT] = {};
            for (int b : p == 0 ? p1 : p2) held[b] = true;
            for (int b = 0; b < BTN_COUNT; ++b) {
                pads[p].pressed[b] = held[b] && !pads[p].held[b];
                pads[p].held[b] = held[b];
            }
        }
        update(pads, 2, DT);
    }
    void frames(int n, std::initializer_list<int> p1 = {}) {
        for (int i = 0; i < n; ++i) frame(p1);
    }
};

// One letter per tile code: . # B ? U P o | S.
constexpr char LETTERS[] = ".#B?UPo|S";

// Rows r0..r1 of columns c0..c1 as text.
inline std::vector<std::string> slice(int c0, int c1, int r0, int r1) {
    std::vector<std::string> rows;
    for (int r = r0; r <= r1; ++r) {
        std::string s;
        for (int c = c0; c <= c1; ++c) s += LETTERS[tile_at(c, r)];
        rows.push_back(s);
    }
    return rows;
}

inline int count_tiles(uint8_t code) {
    int n = 0;
    for (uint8_t t : g_run.tile) n += t == code;
    return n;
}

// Stands the player (small) with its feet on the top of row `row`.
inline void stand(float x, int row = 13) {
    g_run.pl.x = x;
    g_run.pl.y = 16.0f * static_cast<float>(row) - g_run.pl_h;
    g_run.pl.vx = g_run.pl.vy = 0.0f;
    g_run.pl.on_ground = true;
    g_run.pl.coyote_t = 0.1f;
    g_run.cam = camera_target();
}

inline void make_big() {
    g_run.pl.big = true;
    g_run.pl.y -= 8.0f;
    g_run.pl_h = 24.0f;
}

// No enemies, so that nothing walks into a test by accident.
inline void no_enemies() {
    g_run.nen = 0;
}

}  // namespace runner_test
