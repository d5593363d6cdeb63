// The falling-blocks game's state and rules, exposed to its tests and
// benchmark. Nothing else includes this header: the shell sees only GAME_DROP.
#pragma once

#include <cstdint>

#include "audio/sound.h"
#include "games/drop/drop.h"

constexpr int DROP_W = 10;
constexpr int DROP_H = 20;

// One player's well and falling piece. A reset zeroes every field.
struct drop_player {
    int32_t board[DROP_H][DROP_W];  // 0 empty, 1..7 piece index + 1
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
};

// The game's one state record: both wells, and whether the second plays.
struct drop_state {
    drop_player p[2];
    bool two;
};
drop_state& drop_game();

// Rows top to bottom, columns left to right; rows 2 and 3 stay empty.
inline constexpr int DROP_SHAPES[7][4][4] = {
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
constexpr int drop_turned(int piece, int rot, int r, int c) {
    const int(&in)[4][4] = DROP_SHAPES[piece];
    switch (rot & 3) {
        case 0:
            return in[r][c];
        case 1:
            return in[3 - c][r];
        case 2:
            return in[3 - r][3 - c];
        default:
            return in[c][3 - r];
    }
}

void drop_init();
void drop_update(const omx_pad* pads, int count, float dt);
void drop_draw(omx_canvas* canvas);
void drop_shutdown();
void drop_debug(char* buf, int size);
void drop_draw_miniature(omx_canvas* canvas, int x, int y, float t);
extern const omx_tune DROP_TUNE;

// Rules, shared by play and the autopilot.
float drop_fall_interval(int level);
void drop_shape_of(int piece, int rot, int out[4][4]);
bool drop_fits(const int32_t board[DROP_H][DROP_W], const int cells[4][4], int x, int y);

void drop_try_move(drop_player& p, int dx);  // when the piece fits there
void drop_try_turn(drop_player& p, int to);

// Autopilot: rates one placement on a copy of the board (full rows are
// counted, not removed) and picks the best placement for the falling piece.
int drop_simulate(const int32_t board[DROP_H][DROP_W], int piece, int rot, int cx, int* height,
                  int* holes);
void drop_choose_target(const drop_player& p, int* rot, int* col);
void drop_autopilot_step(drop_player& p, float dt);
