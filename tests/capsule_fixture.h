// Bottles drawn as text for the capsule tests: 16 strings of 8 characters,
// row 0 first; `r y b` are halves, `R Y B` viruses, `.` empty.
#pragma once

#include <string>

#include "games/capsule/capsule_internal.h"

namespace capsule_test {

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
inline capsule_player bottle(const char* const rows[CAP_H]) {
    capsule_player p{};
    for (int r = 0; r < CAP_H; ++r)
        for (int c = 0; c < CAP_W; ++c) {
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

inline std::string text_of(const capsule_player& p) {
    static const char CH[] = ".rybRYB";
    std::string s;
    for (int r = 0; r < CAP_H; ++r) {
        for (int c = 0; c < CAP_W; ++c) {
            int v = p.cells[r][c];
            s += v >= 0 && v <= 6 ? CH[v] : '?';
        }
        s += '\n';
    }
    return s;
}

inline std::string text_of(const char* const rows[CAP_H]) {
    std::string s;
    for (int r = 0; r < CAP_H; ++r) s += std::string(rows[r]) + '\n';
    return s;
}

// A pad with these buttons newly pressed (and held).
inline omx_pad press(std::initializer_list<int> buttons) {
    omx_pad pad{};
    for (int b : buttons) pad.held[b] = pad.pressed[b] = true;
    return pad;
}

constexpr float DT = 1.0f / 60.0f;

}  // namespace capsule_test
