// Shared helpers for the drop tests: wells drawn as text and a pad driver that
// derives new presses the way the shell does.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "games/drop/drop_internal.h"

namespace drop_test {

// The headless frame time.
constexpr float DT = 1.0f / 60.0f;

// A well as 20 rows of '.' (empty) and 'A'..'G' (a cell of piece 0..6).
using well = std::vector<std::string>;

inline void load(int32_t board[DROP_H][DROP_W], const well& rows) {
    ASSERT_EQ(rows.size(), size_t{DROP_H});
    for (int r = 0; r < DROP_H; ++r) {
        ASSERT_EQ(rows[r].size(), size_t{DROP_W}) << "row " << r;
        for (int c = 0; c < DROP_W; ++c) {
            const char ch = rows[r][c];
            board[r][c] = ch == '.' ? 0 : ch - 'A' + 1;
        }
    }
}

inline well text_of(const int32_t board[DROP_H][DROP_W]) {
    well rows;
    for (int r = 0; r < DROP_H; ++r) {
        std::string s;
        for (int c = 0; c < DROP_W; ++c) s += board[r][c] == 0 ? '.' : char('A' + board[r][c] - 1);
        rows.push_back(s);
    }
    return rows;
}

// Starts a fresh match with the given settings.
inline void start(int players, bool demo = false, uint32_t seed = 1) {
    omx_set_seed(seed);
    omx_set_players(players);
    omx_set_demo(demo);
    drop_init();
}

// Puts a chosen piece where it would enter, with the timers cleared.
inline void place(drop_player& p, int piece, int rot = 0, int x = 3, int y = -1) {
    p.piece = piece;
    p.rot = rot;
    p.x = x;
    p.y = y;
    p.fall_t = 0.0f;
    p.move_t = 0.0f;
}

// Field by field, so padding never decides.
inline bool same(const drop_player& a, const drop_player& b) {
    return std::memcmp(a.board, b.board, sizeof a.board) == 0 && a.piece == b.piece &&
           a.next == b.next && a.rot == b.rot && a.x == b.x && a.y == b.y && a.fall_t == b.fall_t &&
           a.fall_int == b.fall_int && a.move_t == b.move_t && a.score == b.score &&
           a.lines == b.lines && a.level == b.level && a.over == b.over;
}

// Feeds drop_update one frame at a time, with `pressed` derived from the
// buttons held the frame before, as the shell does.
struct driver {
    bool prev[2][BTN_COUNT] = {};

    void frame(std::initializer_list<int> held1 = {}, std::initializer_list<int> held2 = {},
               float dt = DT) {
        omx_pad pads[2];
        std::memset(pads, 0, sizeof pads);
        for (int b : held1) pads[0].held[b] = true;
        for (int b : held2) pads[1].held[b] = true;
        for (int i = 0; i < 2; ++i) {
            for (int b = 0; b < BTN_COUNT; ++b) {
                pads[i].pressed[b] = pads[i].held[b] && !prev[i][b];
                prev[i][b] = pads[i].held[b];
            }
        }
        drop_update(pads, 2, dt);
    }
};

}  // namespace drop_test
