// The runner's tuning, each number named once and read by the rules, the
// world, the autopilot and the screen that animates it. Speeds are pixels a
// second, accelerations pixels a second squared, times seconds, positions
// pixels with y growing downward.
#pragma once

#include <cstdint>

#include "audio/sound.h"

#include "gfx/look.h"

namespace runner {

// The world: a grid of square tiles, the ground filling its two lowest rows.
constexpr int COLS = 140;
constexpr int ROWS = 15;
constexpr int TILE = 16;                            // pixels a side
constexpr float TILE_F = static_cast<float>(TILE);  // the same, for float positions
constexpr int GROUND_ROW = 13;                      // the top row of the ground
constexpr int POLE_TOP_ROW = 6;                     // the pole stands from here to the ground
constexpr int WALL_ROWS = 4;                        // solid this high from the ground: no way past
constexpr float JUST_INSIDE = 0.01f;  // a box's far edges, so edge to edge is no overlap
constexpr float INSET = 2.0f;         // a shroom or a player placed on a tile's column
constexpr float CAMERA_MAX = COLS * TILE_F - OMX_CANVAS_W;  // its left edge at the world's end
constexpr float SCREEN_MID = OMX_CANVAS_W / 2;              // the camera keeps the player here
constexpr float CAMERA_RATE = 12.0f;  // the camera closes this share a second (e-fold)
constexpr float FALL_OUT_Y = 272.0f;  // a player below this has fallen out

// The player.
constexpr int PLAYER_W = 12;
constexpr float PLAYER_W_F = PLAYER_W;
constexpr float PLAYER_REACH = 11.99f;  // its head's right edge, for the block it bumps
constexpr float PLAYER_MID = 6.0f;      // its centre column
constexpr float PLAYER_RIGHT = 11.0f;   // its last pixel column
constexpr float START_X = 48.0f;        // where every life starts
constexpr float START_Y = 176.0f;
constexpr int LIVES = 3;
constexpr float RUN_ACCEL = 900.0f;    // while left or right is held
constexpr float RUN_BRAKE = 1500.0f;   // with neither held, toward a stop
constexpr float RUN_MAX = 148.0f;      // either way
constexpr float JUMP_SPEED = -430.0f;  // upward speed at take-off
constexpr float JUMP_CUT = -120.0f;    // a released A caps the rise at this
constexpr float GRAVITY = 1500.0f;
constexpr float FALL_MAX = 620.0f;
constexpr float JUMP_BUFFER_T = 0.12f;  // a press this early still jumps on landing
constexpr float COYOTE_T = 0.1f;        // a jump this late after leaving a ledge still goes
constexpr float STRIDE_RATE = 10.0f;    // walking frames a second while running on the ground
constexpr float SMALL_H = 16.0f;        // the player's height, small and big
constexpr float BIG_H = 24.0f;
constexpr float HURT_INVULN_T = 1.6f;          // after shrinking from a hit
constexpr float SHROOM_INVULN_T = 0.5f;        // after growing
constexpr float STOMP_BOUNCE = -330.0f;        // upward speed after stomping an enemy
constexpr float BOSS_BOUNCE = -350.0f;         // and after stomping the boss
constexpr float BOSS_BOUNCE_INVULN_T = 0.55f;  // so the same contact does not hurt
constexpr float STOMP_MIN_VY = 60.0f;          // a stomp needs a fall at least this fast

// The course and the game.
constexpr float COURSE_TIME = 300.0f;    // on the clock at the start of a course
constexpr float CLOCK_RATE = 2.5f;       // clock units a second
constexpr float CLEAR_T = 1.5f;          // the course-clear pause and banner
constexpr float DEATH_T = 1.1f;          // the pause after a death
constexpr float INTENSE_TIME = 60.0f;    // the music turns busier with less on the clock
constexpr float INTENSE_AHEAD = 90.0f;   // or with an enemy this close ahead
constexpr uint32_t SEED_SALT = 0x7ab3u;  // mixed into the seed: the boss's draws are the game's own

// Things that react.
constexpr float BUMP_T = 0.18f;       // a bumped block rises and settles back
constexpr float SQUASH_T = 0.25f;     // a stomped enemy shows flat
constexpr float PIPE_DOWN_T = 0.55f;  // sinking into a pipe
constexpr float PIPE_UP_T = 0.45f;    // rising out of the far one

// Brick fragments: four from a broken brick, thrown up and apart.
constexpr float FRAG_LIFE = 0.85f;
constexpr float FRAG_GRAVITY = 1100.0f;
constexpr int FRAG_OFFSET = 7;  // the second column and row of them inside the tile
constexpr int FRAG_VX = 36;     // the first one's sideways speed, each next one faster by
constexpr int FRAG_VX_STEP = 10;
constexpr int FRAG_VY = -180;  // the upper pair's; the lower pair's faster by
constexpr int FRAG_VY_STEP = -50;

// The shroom.
constexpr int SHROOM_SIZE = 12;
constexpr float SHROOM_SIZE_F = SHROOM_SIZE;
constexpr float SHROOM_RISE_SPEED = 24.0f;  // out of its block
constexpr float SHROOM_RISE_T = 0.55f;
constexpr float SHROOM_SPEED = 46.0f;  // then it walks
constexpr float SHROOM_GRAVITY = 900.0f;
constexpr float SHROOM_FALL_MAX = 320.0f;
constexpr float SHROOM_GONE_Y = 280.0f;  // fallen out of the world

// Walking enemies, active only near the screen.
constexpr int ENEMY_SIZE = 14;
constexpr float ENEMY_SIZE_F = ENEMY_SIZE;
constexpr float ENEMY_SPEED = 42.0f;   // they start walking left
constexpr float ENEMY_FALL = 90.0f;    // a steady fall, no acceleration
constexpr float ENEMY_BEHIND = 96.0f;  // active this far left of the camera
constexpr float ENEMY_AHEAD = 480.0f;  // and this far right of its left edge
constexpr float EDGE_AHEAD = 16.0f;    // the pit-edge probe's left side, walking right
constexpr float EDGE_BEHIND = 2.0f;    // and walking left
constexpr int EDGE_PROBE_W = 2;
constexpr int EDGE_PROBE_H = 4;
constexpr float STOMP_REACH = 6.0f;  // the feet at most this far below its top a frame ago

// The boss, walking and jumping inside its arena.
constexpr int BOSS_W = 22;
constexpr int BOSS_H = 22;
constexpr float BOSS_W_F = BOSS_W;
constexpr float BOSS_H_F = BOSS_H;
constexpr int BOSS_WALL_H = 20;  // the wall test leaves its feet out, so the floor never turns it
constexpr int BOSS_HP = 3;
constexpr float BOSS_START_X = 1920.0f;
constexpr float BOSS_START_Y = 176.0f;
constexpr float BOSS_START_SPEED = 34.0f;  // walking left
constexpr float BOSS_TURN_SPEED = 38.0f;   // walking away from an arena end
constexpr float ARENA_LEFT = 1696.0f;
constexpr float ARENA_RIGHT = 2096.0f;
constexpr float BOSS_GRAVITY = 850.0f;
constexpr float BOSS_FALL_MAX = 400.0f;
constexpr float BOSS_JUMP_SPEED = -295.0f;
constexpr float BOSS_FIRST_JUMP_T = 1.0f;   // on the ground before its first jump
constexpr float BOSS_JUMP_T = 1.05f;        // between jumps, plus a random
constexpr uint32_t BOSS_JUMP_SPREAD = 50u;  // hundredths of a second
constexpr float BOSS_FLASH_T = 0.4f;        // it blinks after a hit
constexpr float BOSS_STOMP_REACH = 10.0f;

// The autopilot.
constexpr float BOSS_NEAR = 260.0f;  // closer than this it fights the boss
constexpr float BOSS_AIM = 6.0f;     // steers under it until this close
constexpr float WALL_LOOK = 3.0f;    // a wall this close ahead means a jump
constexpr float GAP_LOOK = 22.0f;    // so does a pit ahead of the feet
constexpr int GAP_PROBE = 4;
constexpr float ENEMY_LOOK = 46.0f;  // and an enemy this close ahead

// The computer opponent, by level (easy, normal, hard): every `cycle` steps
// it stands still for `idle` of them, the way a person stops to look.
struct cpu_level {
    int cycle;
    int idle;
};
constexpr cpu_level CPU_LEVELS[3] = {
    {150, 40},
    {240, 20},
    {1, 0},
};

// Scores.
constexpr int SCORE_COIN = 200;   // a loose coin or one from a block
constexpr int SCORE_BRICK = 50;   // a broken brick
constexpr int SCORE_STOMP = 100;  // a stomped enemy
constexpr int SCORE_BOSS_HIT = 400;
constexpr int SCORE_BOSS_DOWN = 2000;
constexpr int SCORE_SHROOM = 1000;

// Sounds.
constexpr omx_effect SFX_JUMP = {520, 90, 35};
constexpr omx_effect SFX_COIN = {1180, 55, 40};
constexpr omx_effect SFX_BLOCK_COIN = {1046, 70, 45};
constexpr omx_effect SFX_SHROOM_OUT = {760, 110, 45};
constexpr omx_effect SFX_BRICK_BREAK = {300, 90, 45};
constexpr omx_effect SFX_BRICK_BUMP = {200, 50, 35};
constexpr omx_effect SFX_GROW = {880, 130, 45};
constexpr omx_effect SFX_SHROOM_EATEN = {1180, 130, 45};  // eaten while big
constexpr omx_effect SFX_STOMP = {300, 80, 45};
constexpr omx_effect SFX_BOSS_JUMP = {520, 60, 40};
constexpr omx_effect SFX_BOSS_HIT = {240, 130, 50};
constexpr omx_effect SFX_SHRINK = {260, 150, 45};
constexpr omx_effect SFX_DIE = {220, 260, 45};
constexpr omx_effect SFX_PIPE_DOWN = {300, 150, 40};
constexpr omx_effect SFX_PIPE_UP = {620, 110, 40};
constexpr omx_effect SFX_CLEAR = {1046, 180, 55};
constexpr omx_effect SFX_NEXT_COURSE = {760, 120, 45};
constexpr omx_effect SFX_WON = {1320, 260, 55};

}  // namespace runner
