// The runner's tuning, each number named once and read by the rules, the
// world and the screen that animates it. Speeds are pixels a second,
// accelerations pixels a second squared, times seconds; y grows downward.
#pragma once

namespace runner {

// The player.
constexpr float RUN_ACCEL = 900.0f;    // while left or right is held
constexpr float RUN_BRAKE = 1500.0f;   // with neither held, toward a stop
constexpr float RUN_MAX = 148.0f;      // either way
constexpr float JUMP_SPEED = -430.0f;  // upward speed at take-off
constexpr float JUMP_CUT = -120.0f;    // a released A caps the rise at this
constexpr float GRAVITY = 1500.0f;
constexpr float FALL_MAX = 620.0f;
constexpr float JUMP_BUFFER_T = 0.12f;  // a press this early still jumps on landing
constexpr float COYOTE_T = 0.1f;        // a jump this late after leaving a ledge still goes
constexpr float SMALL_H = 16.0f;        // the player's height, small and big
constexpr float BIG_H = 24.0f;
constexpr float HURT_INVULN_T = 1.6f;    // after shrinking from a hit
constexpr float SHROOM_INVULN_T = 0.5f;  // after growing
constexpr float STOMP_BOUNCE = -330.0f;  // upward speed after stomping an enemy
constexpr float BOSS_BOUNCE = -350.0f;   // and after stomping the boss

// The course.
constexpr float COURSE_TIME = 300.0f;  // on the clock at the start of a course
constexpr float CLOCK_RATE = 2.5f;     // clock units a second
constexpr float CLEAR_T = 1.5f;        // the course-clear pause and banner

// Things that react.
constexpr float BUMP_T = 0.18f;       // a bumped block rises and settles back
constexpr float SQUASH_T = 0.25f;     // a stomped enemy shows flat
constexpr float PIPE_DOWN_T = 0.55f;  // sinking into a pipe
constexpr float PIPE_UP_T = 0.45f;    // rising out of the far one

// Scores.
constexpr int SCORE_COIN = 200;   // a loose coin or one from a block
constexpr int SCORE_BRICK = 50;   // a broken brick
constexpr int SCORE_STOMP = 100;  // a stomped enemy
constexpr int SCORE_BOSS_HIT = 400;
constexpr int SCORE_BOSS_DOWN = 2000;
constexpr int SCORE_SHROOM = 1000;

}  // namespace runner
