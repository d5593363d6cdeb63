// The runner game's state, tables and rules, exposed to its tests and
// benchmark. Nothing else includes this header: the shell sees only
// GAME_RUNNER.
//
// Everything of the game lives in namespace `runner`, so that its plain
// names (state, hits, TUNE, ...) cannot meet the other games' at link time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "audio/sound.h"
#include "games/runner/runner.h"
#include "games/runner/tuning.h"

namespace runner {

// The courses, and how many of each thing the state holds at most.
constexpr int LEVELS = 8;
constexpr int MAX_EN = 16;
constexpr int MAX_PIPE = 8;
constexpr int MAX_BUMP = 6;
constexpr int MAX_PART = 24;

enum : uint8_t {
    TILE_EMPTY = 0,
    TILE_GROUND = 1,
    TILE_BRICK = 2,
    TILE_QCOIN = 3,
    TILE_USED = 4,
    TILE_PIPE = 5,
    TILE_COIN = 6,
    TILE_POLE = 7,
    TILE_QSHROOM = 8,
};

// One course record. Every list is a fixed array; entries past its count
// are zero and never read.
constexpr int MAX_GAPS = 6;
constexpr int MAX_QBLOCKS = 8;
constexpr int MAX_BRICK_RUNS = 9;
constexpr int MAX_PIPE_DEFS = 5;
constexpr int MAX_COINS = 20;
constexpr int MAX_ENEMY_DEFS = 14;

struct gap {
    int32_t first, last;
};
struct qblock {
    int32_t col, row, shroom;
};
struct brick_run {
    int32_t first, last, row;
};
struct pipe_def {
    int32_t col, height, dest;
};
struct cell {
    int32_t col, row;
};
struct course {
    const char* name;
    gap gaps[MAX_GAPS];
    int32_t gap_n;
    qblock qblocks[MAX_QBLOCKS];
    int32_t qblock_n;
    brick_run bricks[MAX_BRICK_RUNS];
    int32_t brick_n;
    pipe_def pipes[MAX_PIPE_DEFS];
    int32_t pipe_n;
    cell coins[MAX_COINS];
    int32_t coin_n;
    cell enemies[MAX_ENEMY_DEFS];
    int32_t enemy_n;
    int32_t flag_col;  // -1: no flag
    int32_t boss;
};

extern const course COURSES[LEVELS];

// The state record and its parts are plain bytes with no padding the
// compiler adds, so that a copy saves the game and its bytes can be hashed:
// each bool sits at the end of its record, filled out to a whole word.
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wpadded"

struct pipe {
    int32_t col;   // left column
    int32_t top;   // top row, GROUND_ROW - height
    int32_t dest;  // index into state::pipe, -1: not enterable
};

struct player {
    float x, y;  // top-left of a 12 x state::pl_h box
    float vx, vy;
    float coyote_t;
    float jump_buf_t;
    float anim;
    bool on_ground;
    bool big;
    uint8_t pad_[2] = {};
};

struct bump {
    int32_t col, row;
    float t;
};

struct particle {
    float x, y, vx, vy;
    float life;
    uint32_t colour;
};

struct shroom {
    float x, y, vx, vy;
    float rise_t;
    bool active;
    bool rising;
    uint8_t pad_[2] = {};
};

struct enemy {
    float x, y, vx;
    float squash_t;
    bool alive;
    bool on_ground;
    uint8_t pad_[2] = {};
};

struct boss {
    float x, y, vx, vy;
    int32_t hp;
    float flash_t;
    float jump_t;
    bool active;
    uint8_t pad_[3] = {};
};

// The game's whole state, one record: the world as build_level makes it,
// the player and the game, and the things that react or move by themselves.
// Nothing else of the game changes from one step to the next.
struct state {
    // The world, rebuilt by build_level.
    uint8_t tile[ROWS * COLS];
    runner::pipe pipe[MAX_PIPE];
    int32_t npipe;
    enemy en[MAX_EN];
    int32_t nen;
    runner::boss boss;
    int32_t blocked;

    // The player and the game.
    player pl;
    float pl_h = SMALL_H;
    int32_t level;
    int32_t turn;
    int32_t score[2];
    int32_t lives[2];
    int32_t coins;
    float time_left;
    float invuln;
    float dead_timer;
    float cleared_t;
    float cam;
    bool two;
    bool dead;
    bool won;
    uint8_t pad_[1] = {};

    // Things that react or move by themselves.
    runner::bump bump[MAX_BUMP];
    int32_t nbump;
    particle part[MAX_PART];
    shroom pw;
    float pipe_t;
    int32_t pipe_dir;
    int32_t pipe_from;
    int32_t pipe_draw = -1;
};

#pragma GCC diagnostic pop

static_assert(std::is_trivially_copyable_v<state>);

// The one record the descriptor's entry points work on.
state& instance();

inline uint8_t tile_at(const state& run, int col, int row) {
    return run.tile[row * COLS + col];
}
inline bool in_map(int col, int row) {
    return col >= 0 && col < COLS && row >= 0 && row < ROWS;
}
// Writes a tile; a place off the map is left alone, so that no caller has to
// check first.
inline void set_tile(state& run, int col, int row, uint8_t code) {
    if (in_map(col, row)) run.tile[row * COLS + col] = code;
}
bool solid(uint8_t code);

void build_level(state& run, const course* c);
bool hits(const state& run, float x, float y, int w, int h);
void reset_player(state& run, bool full);
void hurt(state& run);
// The player's centre at the screen's, kept inside the world.
float camera_target(const state& run);

// Part of the frame, in the order the update calls them.
bool pipe_step(state& run, const omx_pad& pad, float dt);  // true: the frame ends
void head_bump(state& run, float x, float y);
void bump_tile(state& run, int col, int row);
void spawn_brick_particles(state& run, int col, int row);
void update_enemies(state& run, float dt);
void update_boss(state& run, float dt);
void update_shroom(state& run, float dt);
void update_particles(state& run, float dt);
void update_bumps(state& run, float dt);

// The pipe under the player's feet (the entry test without its dest rule), or -1.
int pipe_under_player(const state& run);
// The demo's pad for the player in play, from the state alone.
omx_pad autopilot(const state& run);
// The computer as the player in play: the autopilot at `level`, with its
// pauses; held buttons only.
omx_pad cpu(const state& run, int level, int32_t step);
void draw_pipe(const state& run, omx_canvas* canvas, int col, int row, int x, int y);

// A new game from the shared settings; a frame with the pads of both
// players (the autopilot's in the demo); the screen; the debug line.
void init(state& run);
void update(state& run, const omx_pad* pads, int count, float dt);
void draw(const state& run, omx_canvas* canvas);
// Every boxed text of the screen, for the self-check.
void labels(omx_label_fn fn, void* ctx);
void debug(const state& run, char* buf, int size);
void draw_miniature(omx_canvas* canvas, int x, int y, float t);
extern const omx_tune TUNE;
// Whether `size` bytes at `data` are a record the game can run from.
bool valid_state(const void* data, size_t size);

}  // namespace runner
