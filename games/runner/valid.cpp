// Whether a runner record from outside (a peer's) is one the game can run
// from: every index, count, kind and float its rules, autopilot, screen and
// debug line rely on is in range. It reads a local copy, so the bytes may sit
// anywhere, and it reads the bytes behind each bool before any bool. It
// looks only at what the code reads: entries past a table's count, a spent
// fragment, a shroom or boss not out, are written whole before they are read
// again, and a new game leaves them as they were. It does not ask whether the
// record is one play could reach, only whether the code is safe on it.
#include <cstring>

#include "games/runner/runner_internal.h"

namespace runner {

namespace {

// Every position the game holds lies within the 2240 x 240 world or near it,
// but for an enemy left walking in a pit: it sinks 90 pixels a second until
// its course is built again, which a few lives of clock bring about within
// some 33000 pixels. Within this bound every conversion to an int, and every
// tile loop made from one, stays small.
constexpr float REACH = 100000.0f;
// A countdown stops at most a step below zero, and a count-up at most a step
// past its mark; a second's slack.
constexpr float SLACK = 1.0f;
// Far above a game's worth of points and coins (some tens of thousands a
// course), and far enough below INT32_MAX that no game from here reaches it.
constexpr int32_t SCORE_LIMIT = 1000000000;
// A player who dies on the step that touches the pole plays the next course
// anyway, one life down, so a count can fall below zero, by one a course.
constexpr int32_t LIVES_FLOOR = -1000000;
// Either part of a fragment's speed: its throw, plus what gravity adds over
// its life.
constexpr float FRAG_SPEED =
    static_cast<float>(FRAG_VX + 3 * FRAG_VX_STEP - FRAG_VY - FRAG_VY_STEP) +
    FRAG_GRAVITY * (FRAG_LIFE + SLACK);

bool flag(const bool& b) {
    uint8_t byte;
    std::memcpy(&byte, &b, 1);
    return byte <= 1;
}

bool at(float x, float y) {
    return omx_within(x, -REACH, REACH) && omx_within(y, -REACH, REACH);
}

bool countdown(float t, float from) {
    return omx_within(t, -SLACK, from);
}

bool pipe_ok(const pipe& p) {
    // Two columns wide; a ride ends on its top.
    return omx_within(p.col, 0, COLS - 2) && omx_within(p.top, 0, GROUND_ROW) &&
           omx_within(p.dest, -1, MAX_PIPE - 1);
}

bool enemy_ok(const enemy& e) {
    return flag(e.alive) && flag(e.on_ground) && at(e.x, e.y) &&
           omx_within(e.vx, -ENEMY_SPEED, ENEMY_SPEED) && countdown(e.squash_t, SQUASH_T);
}

// Nothing reads a boss that is not out: a course with one builds it anew.
bool boss_ok(const boss& b) {
    constexpr float speed = BOSS_TURN_SPEED > BOSS_START_SPEED ? BOSS_TURN_SPEED : BOSS_START_SPEED;
    constexpr float jump_wait = BOSS_JUMP_T + static_cast<float>(BOSS_JUMP_SPREAD) / 100.0f;
    if (!flag(b.active)) return false;
    return !b.active ||
           (at(b.x, b.y) && omx_within(b.vx, -speed, speed) &&
            omx_within(b.vy, BOSS_JUMP_SPEED, BOSS_FALL_MAX) && omx_within(b.hp, 0, BOSS_HP) &&
            countdown(b.flash_t, BOSS_FLASH_T) && countdown(b.jump_t, jump_wait));
}

bool player_ok(const player& p) {
    // A stride grows only while running, and every life starts it at zero.
    return flag(p.on_ground) && flag(p.big) && at(p.x, p.y) &&
           omx_within(p.vx, -RUN_MAX, RUN_MAX) && omx_within(p.vy, JUMP_SPEED, FALL_MAX) &&
           countdown(p.coyote_t, COYOTE_T) && countdown(p.jump_buf_t, JUMP_BUFFER_T) &&
           omx_within(p.anim, 0.0f, REACH);
}

// Only a shroom that is out moves or is drawn; the debug line prints the
// last one's place, which any float can be.
bool shroom_ok(const shroom& s) {
    if (!flag(s.active)) return false;
    return !s.active ||
           (flag(s.rising) && at(s.x, s.y) && omx_within(s.vx, -SHROOM_SPEED, SHROOM_SPEED) &&
            omx_within(s.vy, 0.0f, SHROOM_FALL_MAX) &&
            omx_within(s.rise_t, 0.0f, SHROOM_RISE_T + SLACK));
}

bool bump_ok(const bump& b) {
    return in_map(b.col, b.row) && countdown(b.t, BUMP_T);
}

// A spent fragment's slot is taken whole by the next one.
bool particle_ok(const particle& p) {
    return countdown(p.life, FRAG_LIFE) &&
           (!(p.life > 0.0f) || (at(p.x, p.y) && omx_within(p.vx, -FRAG_SPEED, FRAG_SPEED) &&
                                 omx_within(p.vy, -FRAG_SPEED, FRAG_SPEED)));
}

// The tables' entries past their counts are built anew before they are read.
bool world_ok(const state& run) {
    if (!omx_within(run.npipe, 0, MAX_PIPE) || !omx_within(run.nen, 0, MAX_EN)) return false;
    bool ok = omx_within(run.blocked, 0, COLS) && boss_ok(run.boss);
    for (uint8_t t : run.tile) ok = ok && t <= TILE_QSHROOM;
    for (int i = 0; i < run.npipe; ++i) ok = ok && pipe_ok(run.pipe[i]);
    for (int i = 0; i < run.nen; ++i) ok = ok && enemy_ok(run.en[i]);
    return ok;
}

bool game_ok(const state& run) {
    constexpr float invuln =
        HURT_INVULN_T > BOSS_BOUNCE_INVULN_T ? HURT_INVULN_T : BOSS_BOUNCE_INVULN_T;
    static_assert(invuln >= SHROOM_INVULN_T);
    if (!flag(run.two) || !flag(run.dead) || !flag(run.won)) return false;
    // Past the last course only the ending is shown, which names no course.
    const bool course = omx_within(run.level, 0, LEVELS - 1) ||
                        (run.level == LEVELS && run.won && !(run.cleared_t > 0.0f));
    bool ok = player_ok(run.pl) && (run.pl_h == SMALL_H || run.pl_h == BIG_H) && course &&
              omx_within(run.turn, 0, 1) && omx_within(run.coins, 0, SCORE_LIMIT) &&
              omx_within(run.time_left, 0.0f, COURSE_TIME) && countdown(run.invuln, invuln) &&
              omx_within(run.dead_timer, 0.0f, DEATH_T + SLACK) &&
              omx_within(run.cleared_t, 0.0f, CLEAR_T) && omx_within(run.cam, 0.0f, CAMERA_MAX);
    for (int p = 0; p < 2; ++p)
        ok = ok && omx_within(run.score[p], 0, SCORE_LIMIT) &&
             omx_within(run.lives[p], LIVES_FLOOR, LIVES);
    return ok;
}

bool moving_ok(const state& run) {
    constexpr float ride = PIPE_DOWN_T > PIPE_UP_T ? PIPE_DOWN_T : PIPE_UP_T;
    if (!omx_within(run.nbump, 0, MAX_BUMP) || !countdown(run.pipe_t, ride)) return false;
    // The pipe a ride started from is read only during the ride.
    bool ok = shroom_ok(run.pw) && omx_within(run.pipe_dir, -1, 1) &&
              omx_within(run.pipe_draw, -1, MAX_PIPE - 1) &&
              (!(run.pipe_t > 0.0f) || omx_within(run.pipe_from, 0, MAX_PIPE - 1));
    for (int i = 0; i < run.nbump; ++i) ok = ok && bump_ok(run.bump[i]);
    for (const particle& p : run.part) ok = ok && particle_ok(p);
    return ok;
}

}  // namespace

bool valid_state(const void* data, size_t size) {
    if (!data || size != sizeof(state)) return false;
    state run;
    std::memcpy(&run, data, sizeof run);
    return world_ok(run) && game_ok(run) && moving_ok(run);
}

}  // namespace runner
