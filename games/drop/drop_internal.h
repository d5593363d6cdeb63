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

extern drop_player g_p[2];
extern bool g_two;

void drop_init();
void drop_update(const omx_pad* pads, int count, float dt);
void drop_draw(omx_canvas* canvas);
void drop_shutdown();
void drop_debug(char* buf, int size);
void drop_draw_miniature(omx_canvas* canvas, int x, int y, float t);
extern const omx_tune DROP_TUNE;

// Rules, shared by play and the autopilot.
float fall_interval(int level);
void shape_of(int piece, int rot, int out[4][4]);
bool fits(const int32_t board[DROP_H][DROP_W], const int cells[4][4], int x, int y);

// Autopilot: rates one placement on a copy of the board (full rows are
// counted, not removed) and picks the best placement for the falling piece.
int simulate(const int32_t board[DROP_H][DROP_W], int piece, int rot, int cx, int* height,
             int* holes);
void choose_target(const drop_player& p, int* rot, int* col);
