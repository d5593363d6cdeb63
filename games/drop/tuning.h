// The falling-blocks game's numbers, each named once: the well and the box,
// the pace of the fall, the pad's timing, the scores, the sounds and the
// autopilot's weights. The rules, the autopilot and the screen read them here.
#pragma once

#include <cstdint>

#include "audio/sound.h"

namespace drop {

// The well, in cells, and the fixed box each piece turns inside.
constexpr int W = 10;
constexpr int H = 20;
constexpr int BOX = 4;
constexpr int PIECES = 7;
constexpr int TURNS = 4;  // a power of two, so a mask wraps a rotation

// A new piece enters with its box here: column 3, one row above the well.
constexpr int SPAWN_X = 3;
constexpr int SPAWN_Y = -1;

// Levels count from FIRST_LEVEL, and LINES_PER_LEVEL rows make a level. The
// fall interval starts at FALL_START seconds a row and shortens by FALL_STEP
// a level, down to FALL_MIN.
constexpr int FIRST_LEVEL = 1;
constexpr float FALL_START = 0.9f;
constexpr float FALL_STEP = 0.07f;
constexpr float FALL_MIN = 0.08f;
constexpr int LINES_PER_LEVEL = 10;

// A held left or right moves again every REPEAT_S seconds.
constexpr float REPEAT_S = 0.09f;
// Holding down makes gravity this many times faster, on top of its own pace.
constexpr float SOFT_DROP_GAIN = 9.0f;
// The demo's down is faster than a hand's, so its matches keep moving.
constexpr float DEMO_DROP_GAIN = 14.0f;

// Points per clear by the number of rows removed at once, times the level
// before the clear; a piece spans BOX rows, so that many clear at most.
constexpr int POINTS[BOX + 1] = {0, 100, 300, 500, 800};

// The music turns busier once a player reaches this level.
constexpr int INTENSE_LEVEL = 3;

// Mixed into the seed, so one seed deals this game a sequence of its own.
constexpr uint32_t SEED_SALT = 0x5f3au;

// A landing, a clear of up to three rows, and a clear of four.
constexpr omx_effect LAND_SOUND = {160, 35, 25};
constexpr omx_effect CLEAR_SOUND = {880, 70, 45};
constexpr omx_effect FOUR_SOUND = {1400, 70, 45};

// The autopilot: a placement is worth its full rows, less its stack height
// and its holes.
constexpr int LINE_WEIGHT = 1200;
constexpr int HEIGHT_WEIGHT = 10;
constexpr int HOLE_WEIGHT = 40;

// The computer opponent's worth of a placement: its full rows, less the
// stack's summed column heights, its holes and the steps between columns.
constexpr int CPU_LINE_WEIGHT = 760;
constexpr int CPU_HEIGHT_WEIGHT = 510;
constexpr int CPU_HOLE_WEIGHT = 360;
constexpr int CPU_STEP_WEIGHT = 180;

// The computer opponent, by level (easy, normal, hard): it waits `react_s`
// seconds before it moves a new piece, presses a button every `every` steps,
// aims a column off its best `miss` times in 100, and holds down for
// `down_of_4` of every four steps once the piece is over its place.
struct cpu_level {
    float react_s;
    int every;
    int miss;
    int down_of_4;
};
constexpr cpu_level CPU_LEVELS[3] = {
    {0.70f, 12, 30, 1},
    {0.35f, 6, 10, 2},
    {0.05f, 2, 0, 4},
};

}  // namespace drop
