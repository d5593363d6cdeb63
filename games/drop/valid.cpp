// The check of a record that comes from outside, such as a peer's state:
// every index, count and float the rules, the autopilot and the screen read
// is in the range they rely on. Every record the game reaches passes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "games/drop/drop_internal.h"

namespace drop {

namespace {

// A row a second for thirty years stays under this, and a step adds at most
// BOX rows, so the count cannot wrap; the level follows from it.
constexpr int32_t MAX_LINES = 1'000'000'000;
constexpr int32_t MAX_LEVEL = FIRST_LEVEL + MAX_LINES / LINES_PER_LEVEL;
// A timer stops short of its interval plus one frame's soft drop; a minute is
// far past that.
constexpr float MAX_TIMER_S = 60.0f;

bool valid_board(const int32_t board[H][W]) {
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c)
            if (!omx_within(board[r][c], 0, PIECES)) return false;
    return true;
}

// The box keeps a column in the well and never rises above the row it
// enters at; a score only grows, and saturates.
bool valid_player(const player& p) {
    return valid_board(p.board) && omx_within(p.piece, 0, PIECES - 1) &&
           omx_within(p.next, 0, PIECES - 1) && omx_within(p.rot, 0, TURNS - 1) &&
           omx_within(p.x, 1 - BOX, W - 1) && omx_within(p.y, SPAWN_Y, H - 1) &&
           omx_within(p.fall_t, 0.0f, MAX_TIMER_S) &&
           omx_within(p.fall_int, FALL_MIN, FALL_START) &&
           omx_within(p.move_t, 0.0f, MAX_TIMER_S) && p.score >= 0 &&
           omx_within(p.lines, 0, MAX_LINES) && omx_within(p.level, FIRST_LEVEL, MAX_LEVEL);
}

// A bool's byte other than 0 or 1 is undefined to read, so the bytes are
// checked before the record is copied into one.
bool valid_bools(const unsigned char* bytes) {
    for (size_t who = 0; who < 2; ++who)
        if (bytes[offsetof(state, p) + who * sizeof(player) + offsetof(player, over)] > 1)
            return false;
    return bytes[offsetof(state, two)] <= 1;
}

}  // namespace

bool valid_state(const void* data, size_t size) {
    if (!data || size != sizeof(state)) return false;
    if (!valid_bools(static_cast<const unsigned char*>(data))) return false;
    state s;
    std::memcpy(&s, data, sizeof s);
    return valid_player(s.p[0]) && valid_player(s.p[1]);
}

}  // namespace drop
