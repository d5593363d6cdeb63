// The capsule game's tuning, each number named once and read by the rules,
// the autopilot and the screen that animates them. Times are seconds, rows
// count from 0 at the top.
#pragma once

#include <cstdint>

#include "audio/sound.h"

namespace capsule {

// The bottle.
constexpr int W = 8;          // columns
constexpr int H = 16;         // rows
constexpr int COLOURS_N = 3;  // red, yellow, blue
constexpr int RUN = 4;        // cells of one colour in a line that clear

// A level's viruses: BASE + PER_LEVEL * level of them, drawn into free cells
// from VIRUS_TOP down, never more than those rows hold.
constexpr int VIRUS_TOP = 4;
constexpr int VIRUSES_BASE = 4;
constexpr int VIRUSES_PER_LEVEL = 4;
constexpr int VIRUSES_MAX = W * (H - VIRUS_TOP);
// Draws before a level is left with fewer viruses than it asked for; far more
// than a full bottle ever needs.
constexpr int VIRUS_ATTEMPTS = 4000;

// Where a capsule is born: upright, its top half in row 0.
constexpr int BIRTH_X = 3;

// Seconds a row: FALL_FIRST at level 1, FALL_STEP less each level, never
// below FALL_MIN.
constexpr float FALL_FIRST = 0.7f;
constexpr float FALL_STEP = 0.05f;
constexpr float FALL_MIN = 0.12f;
// Extra fall time a held down adds, in seconds a second: a player's, and the
// demo's, which hurries a little more.
constexpr float DROP_RATE = 8.0f;
constexpr float DEMO_DROP_RATE = 10.0f;

// Timings the rules set and the screen animates: a landed capsule shows
// squashed for LOCK_SQUASH, a cleared cell shrinks for CLEAR_TIME while play
// waits, the bottle shakes for SHAKE_TIME, and a clear that took viruses
// shows its notice for CHAIN_NOTICE.
constexpr float LOCK_SQUASH = 0.12f;
constexpr float CLEAR_TIME = 0.34f;
constexpr float SHAKE_TIME = 0.14f;
constexpr float CHAIN_NOTICE = 1.1f;

// Points for each cleared cell, doubled by every further clear of a cascade.
constexpr int64_t CELL_POINTS = 100;

// The music turns intense once a bottle is filled to INTENSE_ROW or player 1
// is past INTENSE_LEVEL.
constexpr int INTENSE_ROW = 6;
constexpr int INTENSE_LEVEL = 2;

// The generator's salt for this game, so its bottles differ from another
// game's draws under the same seed.
constexpr uint32_t SEED_SALT = 0x1c7bu;

// The autopilot's worth of a half's neighbour of its own colour; a placement's
// contact outweighs any depth.
constexpr int TOUCH_HALF = 12;
constexpr int TOUCH_VIRUS = 30;
constexpr int CONTACT_WEIGHT = 100;

// The computer opponent, by level (easy, normal, hard): it waits `react_s`
// seconds before it moves a new capsule, presses a button every `every`
// steps, aims a column off its best `miss` times in 100, and holds down for
// `down_of_4` of every four steps once the capsule is over its place. On a
// banner it presses A once every CPU_BANNER_STEPS steps.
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
constexpr int CPU_BANNER_STEPS = 120;

// Sounds.
constexpr omx_effect SFX_CLEAR = {760, 90, 45};
constexpr omx_effect SFX_CASCADE = {1180, 90, 45};  // every further clear of a cascade
constexpr omx_effect SFX_LOCK = {180, 40, 28};
constexpr omx_effect SFX_LEVEL_CLEAR = {1320, 200, 50};
constexpr omx_effect SFX_RESTART = {880, 90, 45};

}  // namespace capsule
