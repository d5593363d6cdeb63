// Shared helpers for the runner tests, each on a state record of the test's
// own: a pad driver that derives new presses the way the shell does, course
// slices drawn as rows of tile letters, and small ways to put the player
// somewhere.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "games/runner/runner_internal.h"

namespace runner_test {

using namespace runner;

// The headless frame time.
constexpr float DT = 1.0f / 60.0f;

// Starts a fresh game on `run` with the given settings.
inline void start(state& run, int level = 1, int players = 1, bool demo = false,
                  uint32_t seed = 1) {
    omx_set_seed(seed);
    omx_set_players(players);
    omx_set_demo(demo);
    omx_set_start_level(level);
    init(run);
}

// Two pads built frame by frame from the buttons held, with `pressed`
// derived as every driver of a game derives it, stepping `run`.
struct driver {
    state& run;
    omx_pad pads[2] = {};
    bool prev[2][BTN_COUNT] = {};
    void frame(std::initializer_list<int> p1 = {}, std::initializer_list<int> p2 = {}) {
        for (int p = 0; p < 2; ++p) {
            pads[p] = {};
            for (int b : p == 0 ? p1 : p2) pads[p].held[b] = true;
            omx_derive_pressed(pads[p], prev[p]);
        }
        update(run, pads, 2, DT);
    }
    void frames(int n, std::initializer_list<int> p1 = {}) {
        for (int i = 0; i < n; ++i) frame(p1);
    }
};

// A walking enemy at (x, y), on the ground unless said otherwise.
inline enemy walker(float x, float y, float vx = -42.0f, bool on_ground = true) {
    return {.x = x, .y = y, .vx = vx, .squash_t = 0.0f, .alive = true, .on_ground = on_ground};
}

// One letter per tile code: . # B ? U P o | S.
constexpr char LETTERS[] = ".#B?UPo|S";

// Rows r0..r1 of columns c0..c1 as text.
inline std::vector<std::string> slice(const state& run, int c0, int c1, int r0, int r1) {
    std::vector<std::string> rows;
    for (int r = r0; r <= r1; ++r) {
        std::string s;
        for (int c = c0; c <= c1; ++c) s += LETTERS[tile_at(run, c, r)];
        rows.push_back(s);
    }
    return rows;
}

inline int count_tiles(const state& run, uint8_t code) {
    int n = 0;
    for (uint8_t t : run.tile) n += t == code;
    return n;
}

// Stands the player (small) with its feet on the top of row `row`.
inline void stand(state& run, float x, int row = 13) {
    run.pl.x = x;
    run.pl.y = 16.0f * static_cast<float>(row) - run.pl_h;
    run.pl.vx = run.pl.vy = 0.0f;
    run.pl.on_ground = true;
    run.pl.coyote_t = 0.1f;
    run.cam = camera_target(run);
}

inline void make_big(state& run) {
    run.pl.big = true;
    run.pl.y -= 8.0f;
    run.pl_h = 24.0f;
}

// No enemies, so that nothing walks into a test by accident.
inline void no_enemies(state& run) {
    run.nen = 0;
}

// The canvas as FNV-1a over its pixels, in 16 hex digits so that a failure
// prints the new value.
inline std::string hash_of(const omx_canvas& canvas) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (int i = 0; i < canvas.w * canvas.h; ++i) h = (h ^ canvas.pixels[i]) * 0x100000001b3ull;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    return hex;
}

}  // namespace runner_test
