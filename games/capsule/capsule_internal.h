// The capsule game's state and rules, exposed to its tests and benchmark.
// Nothing else includes this header: the shell sees only GAME_CAPSULE.
#pragma once

#include <cstdint>

#include "audio/sound.h"
#include "games/capsule/capsule.h"

// Timings the rules set and the screen animates: a landed capsule shows
// squashed for LOCK_SQUASH seconds, a cleared cell shrinks for CLEAR_TIME.
constexpr float LOCK_SQUASH = 0.12f;
constexpr float CLEAR_TIME = 0.34f;

constexpr int CAP_W = 8;   // columns
constexpr int CAP_H = 16;  // rows, 0 at the top

enum {
    CAP_PLAYING = 0,
    CAP_CLEARING = 1,
    CAP_FULL = 2,
    CAP_LEVEL_CLEAR = 3,
};

// One player's bottle and falling capsule. A reset zeroes every field.
// Cell codes: 0 empty, 1..3 a half of colour code - 1, 4..6 a virus of colour
// code - 4.
struct capsule_player {
    int32_t cells[CAP_H][CAP_W];
    int32_t flash[CAP_H][CAP_W];  // colour + 1 of each cell the running clear removed
    int32_t col[2];
    int32_t next[2];  // -1 while none has been drawn
    int32_t rot;
    int32_t x;
    int32_t y;
    float fall_t;
    float fall_int;
    int32_t score;
    int32_t level;
    int32_t viruses;
    int32_t state;
    float clear_t;
    int32_t chain;
    float chain_t;
    int32_t chain_shown;
    float shake_t;
    float lock_t;
    float anim_t;
    int32_t cleared;
};

void capsule_init();
void capsule_update(const omx_pad* pads, int count, float dt);
void capsule_draw(omx_canvas* canvas);
void capsule_shutdown();
void capsule_debug(char* buf, int size);
void capsule_draw_miniature(omx_canvas* canvas, int x, int y, float t);
extern const omx_tune CAPSULE_TUNE;

// Internals live in their own namespace: the other games may use the same plain
// names (autopilot, choose_target) and all of them link into one program.
namespace capsule {

// The game's one state record: both bottles, and whether the second plays.
struct capsule_state {
    capsule_player p[2];
    bool two;
};
capsule_state& game();

extern const uint32_t COLOURS[3];

void start_level(capsule_player& p, int level);
void new_capsule(capsule_player& p);
bool capsule_fits(const int32_t cells[CAP_H][CAP_W], int rot, int x, int y);
void update_one(capsule_player& p, const omx_pad& pad, bool demo, float dt);
bool begin_clear(capsule_player& p);
void settle(capsule_player& p);
// The music turns intense when a bottle fills to row 6 or player 1 is past
// level 2.
int intensity();

// The two cells of a capsule placement: (column, row) of the first half, then
// of the second.
void halves(int rot, int x, int y, int out[2][2]);

// The autopilot: the placement it aims for, then one steering step taken
// after the gravity step (fall_t as that step left it).
void choose_target(const capsule_player& p, int* rot, int* col);
void autopilot(capsule_player& p, float dt);

// One shaded square cell in its 8 by 8 slot, shrunk by `scale` about its
// centre and, below alpha 255, mixed toward the bottle's background.
void draw_cell_at(omx_canvas* c, int x, int y, uint32_t colour, int alpha, float scale);

}  // namespace capsule
