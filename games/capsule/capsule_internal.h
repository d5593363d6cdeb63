// The capsule game's state and rules, exposed to its tests and benchmark.
// Nothing else includes this header: the shell sees only GAME_CAPSULE.
//
// Everything lives in namespace `capsule` so that its plain names (player,
// autopilot, ...) cannot meet the other games' at link time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "audio/sound.h"
#include "games/capsule/capsule.h"
#include "games/capsule/tuning.h"

namespace capsule {

enum : int32_t {
    PLAYING = 0,
    CLEARING = 1,
    FULL = 2,
    LEVEL_CLEAR = 3,
};

// Cell codes: 0 empty, HALF + k a capsule half of colour k, VIRUS + k a virus
// of colour k.
constexpr int32_t HALF = 1;
constexpr int32_t VIRUS = HALF + COLOURS_N;

// A capsule's turns, 0 upright with its first half on top, then a quarter
// turn forward each.
constexpr int TURNS = 4;

// The records below are the game's whole state, copied and hashed as plain
// bytes: every padding byte is a named field, so no byte is left undefined.
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wpadded"

// One player's bottle and falling capsule. A reset zeroes every field.
struct player {
    int32_t cells[H][W];
    int32_t flash[H][W];  // colour + 1 of each cell the running clear removed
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
    int32_t phase;  // PLAYING, CLEARING, FULL or LEVEL_CLEAR
    float clear_t;
    int32_t chain;
    float chain_t;
    int32_t chain_shown;
    float shake_t;
    float lock_t;
    float anim_t;
    int32_t cleared;
};

// Both bottles, and whether the second plays.
struct state {
    player p[2];
    bool two;
    uint8_t spare[3];
};

#pragma GCC diagnostic pop

static_assert(std::is_trivially_copyable_v<state>);

// The one record the descriptor's entry points work on.
state& instance();

extern const uint32_t COLOURS[COLOURS_N];
extern const omx_tune TUNE;

// A new game: the generator seeded from the shared seed, both bottles at
// level 1 (player 2 drawn after player 1, so they differ) and the music on.
void init(state& s);
// One step of both bottles; in the demo the autopilot steers and the pads are
// not read.
void update(state& s, const omx_pad pads[2], bool demo, float dt);
void draw(const state& s, omx_canvas* canvas);
// Every boxed text of the screen, for the self-check.
void labels(omx_label_fn fn, void* ctx);
void debug(const state& s, char* buf, int size);
// Whether `size` bytes at `data` are a record the game can run from.
bool valid_state(const void* data, size_t size);
void draw_miniature(omx_canvas* canvas, int x, int y, float t);

void start_level(player& p, int level);
void new_capsule(player& p);
bool fits(const int32_t cells[H][W], int rot, int x, int y);
void update_one(player& p, const omx_pad& pad, bool demo, float dt);
bool begin_clear(player& p);
void settle(player& p);
// 1 while the music should be intense, else 0.
int intensity(const state& s);

// The two cells of a capsule placement: (column, row) of the first half, then
// of the second.
void halves(int rot, int x, int y, int out[2][2]);

// The autopilot: the placement it aims for, and the pad that steers one step
// toward it, for the bottle as the step's gravity left it.
struct placement {
    int rot, col;
};
placement choose_target(const player& p);
omx_pad autopilot(const player& p);
// The computer opponent: the autopilot's plan at a human's pace, with the
// level's reaction time and mistakes; held buttons only.
omx_pad cpu(const player& p, int level, int32_t step);

// One shaded square cell in its 8 by 8 slot, shrunk by `scale` about its
// centre and, below alpha 255, mixed toward the bottle's background.
void draw_cell_at(omx_canvas* c, int x, int y, uint32_t colour, int alpha, float scale);

}  // namespace capsule
