// The falling-blocks game's state and rules, exposed to its tests and
// benchmark. Nothing else includes this header: the shell sees only GAME_DROP.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "audio/sound.h"
#include "games/drop/drop.h"
#include "games/drop/tuning.h"

namespace drop {

// The records are plain bytes with no padding the compiler adds, so that a
// copy of them is the game and their bytes can be hashed.
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wpadded"

// One player's well and falling piece. A reset zeroes every field.
struct player {
    int32_t board[H][W];  // 0 empty, 1..7 piece index + 1
    int32_t piece;
    int32_t next;
    int32_t rot;
    int32_t x;  // box column, may be negative
    int32_t y;  // box row, may be negative
    float fall_t;
    float fall_int;
    float move_t;
    int32_t score;
    int32_t lines;
    int32_t level;
    bool over;
    uint8_t unused[3];
};

// The game's whole state: both wells, and whether the second plays.
struct state {
    player p[2];
    bool two;
    uint8_t unused[3];
};

#pragma GCC diagnostic pop

static_assert(std::is_trivially_copyable_v<state>);

// The one instance the descriptor's entry points run.
state& instance();

// Rows top to bottom, columns left to right; rows 2 and 3 stay empty.
inline constexpr int SHAPES[PIECES][BOX][BOX] = {
    {{0, 0, 0, 0}, {1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {{0, 1, 1, 0}, {0, 1, 1, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {{0, 1, 0, 0}, {1, 1, 1, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {{0, 1, 1, 0}, {1, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {{1, 1, 0, 0}, {0, 1, 1, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {{1, 0, 0, 0}, {1, 1, 1, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {{0, 0, 1, 0}, {1, 1, 1, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
};

// The cell (r, c) of a piece turned (rot AND 3) quarter turns clockwise inside
// its fixed box: the box stays put, so the cells shift within it.
constexpr int turned(int piece, int rot, int r, int c) {
    const int(&in)[BOX][BOX] = SHAPES[piece];
    constexpr int E = BOX - 1;
    switch (rot & (TURNS - 1)) {
        case 0:
            return in[r][c];
        case 1:
            return in[E - c][r];
        case 2:
            return in[E - r][E - c];
        default:
            return in[c][E - r];
    }
}

// A match from the shared settings: the seed, the player count.
void init(state& s);
// One step of both wells; in the demo the autopilot's pads replace the
// players'. A new A on player 1's pad restarts a finished match.
void update(state& s, const omx_pad pads[2], float dt);
void draw(const state& s, omx_canvas* canvas);
// Every boxed text of the screen, for the self-check.
void labels(omx_label_fn fn, void* ctx);
void debug(const state& s, char* buf, int size);
void draw_miniature(omx_canvas* canvas, int x, int y, float t);
// Whether `size` bytes at `data` are a record the game can run from.
bool valid_state(const void* data, size_t size);
extern const omx_tune TUNE;

// Rules, shared by play and the autopilot.
float fall_interval(int level);
void shape_of(int piece, int rot, int out[BOX][BOX]);
bool fits(const int32_t board[H][W], const int cells[BOX][BOX], int x, int y);

void try_move(player& p, int dx);  // when the piece fits there
void try_turn(player& p, int to);

// Autopilot: rates one placement on a copy of the board (full rows are
// counted, not removed), picks the best placement for the falling piece,
// and presses what steps toward it.
int simulate(const int32_t board[H][W], int piece, int rot, int cx, int* height, int* holes);
void choose_target(const player& p, int* rot, int* col);
omx_pad autopilot(const state& s, int who);
// The computer opponent: the autopilot's plan at a human's pace, with the
// level's reaction time and mistakes; held buttons only.
omx_pad cpu(const state& s, int who, int level, int32_t step);

}  // namespace drop
