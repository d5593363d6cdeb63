// Shared helpers for the drop tests: wells drawn as text, matches in records
// of the tests' own, and a pad driver that derives new presses the way the
// shell does.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "games/drop/drop_internal.h"

namespace drop_test {

using drop::H;
using drop::W;

// The headless frame time.
constexpr float DT = 1.0f / 60.0f;

// A well as 20 rows of '.' (empty) and 'A'..'G' (a cell of piece 0..6).
using well = std::vector<std::string>;

inline void load(int32_t board[H][W], const well& rows) {
    ASSERT_EQ(rows.size(), size_t{H});
    for (int r = 0; r < H; ++r) {
        ASSERT_EQ(rows[r].size(), size_t{W}) << "row " << r;
        for (int c = 0; c < W; ++c) {
            const char ch = rows[r][c];
            board[r][c] = ch == '.' ? 0 : ch - 'A' + 1;
        }
    }
}

inline well text_of(const int32_t board[H][W]) {
    well rows;
    for (int r = 0; r < H; ++r) {
        std::string s;
        for (int c = 0; c < W; ++c) s += board[r][c] == 0 ? '.' : char('A' + board[r][c] - 1);
        rows.push_back(s);
    }
    return rows;
}

// Starts a fresh match in `s` with the given settings.
inline void start(drop::state& s, int players, bool demo = false, uint32_t seed = 1) {
    omx_set_seed(seed);
    omx_set_players(players);
    omx_set_demo(demo);
    drop::init(s);
}

// Puts a chosen piece where it would enter, with the timers cleared.
inline void place(drop::player& p, int piece, int rot = 0, int x = 3, int y = -1) {
    p.piece = piece;
    p.rot = rot;
    p.x = x;
    p.y = y;
    p.fall_t = 0.0f;
    p.move_t = 0.0f;
}

// The records have no padding, so their bytes are their fields.
template <typename T>
bool same(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Feeds drop::update one frame at a time, with `pressed` derived from the
// buttons held the frame before, as the shell does.
struct driver {
    drop::state& s;
    bool prev[2][BTN_COUNT] = {};

    explicit driver(drop::state& match) : s(match) {}

    void frame(std::initializer_list<int> held1 = {}, std::initializer_list<int> held2 = {},
               float dt = DT) {
        omx_pad pads[2] = {};
        for (int b : held1) pads[0].held[b] = true;
        for (int b : held2) pads[1].held[b] = true;
        for (int i = 0; i < 2; ++i) omx_derive_pressed(pads[i], prev[i]);
        drop::update(s, pads, dt);
    }
};

}  // namespace drop_test
