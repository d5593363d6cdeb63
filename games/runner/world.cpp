// The runner's world that reacts to the player or moves by itself: question
// blocks and bricks hit from below with their bounce and fragments, the
// shroom, the walking enemies, the boss and pipe travel. The frame in
// rules.cpp calls these at fixed points; none of them draws or owns a timer
// of the frame.
#include <cmath>
#include <cstring>

#include "audio/sound.h"
#include "games/runner/runner_internal.h"

namespace runner {

namespace {

// The fragments take the brick's colour.
constexpr uint32_t FRAG_COLOUR = 0xffc05a30u;

// The first pipe (of those in use) whose top is `row` and that covers `col`.
int find_pipe(const state& run, int row, int col) {
    // The count is capped at the array's size, so the scan stays inside `pipe` whatever npipe
    // holds.
    const int n = run.npipe < MAX_PIPE ? run.npipe : MAX_PIPE;
    // A pipe is two columns wide, so one at col 20 matches for columns 20 and 21, and only at its
    // top row.
    for (int i = 0; i < n; ++i)
        if (run.pipe[i].top == row && (run.pipe[i].col == col || run.pipe[i].col + 1 == col))
            return i;
    return -1;
}

}  // namespace

// A cell has at most one entry: hitting a block that is still bouncing restarts its timer, so
// repeated hits on one block cannot fill the table.
void bump_tile(state& run, int col, int row) {
    for (int i = 0; i < run.nbump; ++i)
        if (run.bump[i].col == col && run.bump[i].row == row) {
            run.bump[i].t = BUMP_T;
            return;
        }
    // A full table still lets the block change; it just does not bounce.
    if (run.nbump < MAX_BUMP) run.bump[run.nbump++] = {col, row, BUMP_T};
}

// Bit by bit, i % 2 picks left or right and i / 2 the upper or lower pair. The sideways speeds
// come out as -36, 46, -56 and 66, the upward ones as -180 for the first two and -230 for the
// others, so no two fragments follow the same path. They start 2 or 9 pixels into the tile.
void spawn_brick_particles(state& run, int col, int row) {
    for (int i = 0; i < 4; ++i) {  // a pair above a pair
        int slot = -1;
        for (int k = 0; k < MAX_PART; ++k)
            if (!(run.part[k].life > 0.0f)) {
                slot = k;
                break;
            }
        // With every slot still in flight the fragment is dropped; the 24 slots hold the pieces of
        // six bricks.
        if (slot < 0) continue;
        const float side = (i % 2) ? 1.0f : -1.0f;
        run.part[slot] = {static_cast<float>(TILE * col + FRAG_OFFSET * (i % 2)) + INSET,
                          static_cast<float>(TILE * row + FRAG_OFFSET * (i / 2)) + INSET,
                          static_cast<float>(FRAG_VX + FRAG_VX_STEP * i) * side,
                          static_cast<float>(FRAG_VY + FRAG_VY_STEP * (i / 2)),
                          FRAG_LIFE,
                          FRAG_COLOUR};
    }
}

// Here x and y are the top-left of the player's box. The rise is stopped before anything else, so
// it ends even when no block is found. The row is that of the pixel just above the head: y = 160
// gives 159 / 16, row 9.
void head_bump(state& run, float x, float y) {
    run.pl.vy = 0.0f;
    const int row = static_cast<int>((y - 1.0f) / TILE_F);
    if (row < 0 || row >= ROWS) return;
    // The tile over the head's centre, else the one under its other edge.
    const int c0 = static_cast<int>(x / TILE_F), c1 = static_cast<int>((x + PLAYER_REACH) / TILE_F);
    // The box is narrower than a tile and so spans at most two columns. With x = 30, c0 is 1 and
    // both c1 and cc are 2: column 2 is tried first, then column 1. When the whole head is under
    // one column, the second try looks at the same tile again and finds nothing.
    const int cc = static_cast<int>((x + PLAYER_MID) / TILE_F);
    int col = -1;
    if (in_map(cc, row) && tile_at(run, cc, row) != TILE_EMPTY) {
        col = cc;
    } else {
        const int other = cc == c0 ? c1 : c0;
        if (in_map(other, row) && tile_at(run, other, row) != TILE_EMPTY) col = other;
    }
    if (col < 0) return;
    switch (tile_at(run, col, row)) {
        case TILE_QCOIN:
            // Turning the block into a used one is what makes it pay only once.
            set_tile(run, col, row, TILE_USED);
            run.coins += 1;
            run.score[run.turn] += SCORE_COIN;
            bump_tile(run, col, row);
            omx_sfx(SFX_BLOCK_COIN);
            break;
        case TILE_QSHROOM:
            set_tile(run, col, row, TILE_USED);
            bump_tile(run, col, row);
            // There is one shroom record, so a new shroom replaces one that is still out. It
            // starts level with its block, 2 pixels in, which centres its 12 pixels on the tile.
            run.pw = {.x = static_cast<float>(TILE * col) + INSET,
                      .y = static_cast<float>(TILE * row),
                      .vx = 0.0f,
                      .vy = 0.0f,
                      .rise_t = 0.0f,
                      .active = true,
                      .rising = true};
            omx_sfx(SFX_SHROOM_OUT);
            break;
        case TILE_BRICK:
            bump_tile(run, col, row);
            if (run.pl.big) {
                run.score[run.turn] += SCORE_BRICK;
                set_tile(run, col, row, TILE_EMPTY);
                spawn_brick_particles(run, col, row);
                omx_sfx(SFX_BRICK_BREAK);
            } else {
                omx_sfx(SFX_BRICK_BUMP);
            }
            break;
        default:
            break;
    }
}

void update_enemies(state& run, float dt) {
    for (int i = 0; i < run.nen; ++i) {
        enemy& e = run.en[i];
        // A stomped enemy keeps its slot, and only the time it shows flat runs on.
        if (!e.alive) {
            if (e.squash_t > 0.0f) e.squash_t -= dt;
            continue;
        }
        // Only enemies near the screen take part.
        if (e.x < run.cam - ENEMY_BEHIND || e.x > run.cam + ENEMY_AHEAD) continue;
        const float old = e.x;
        e.x += e.vx * dt;
        if (hits(run, e.x, e.y, ENEMY_SIZE, ENEMY_SIZE)) {
            e.x = old;
            e.vx = -e.vx;
        }
        // The probe is 2 pixels wide and lies just beyond the leading edge, at foot level. It uses
        // vx after the wall test, so an enemy that has just turned looks the new way. on_ground is
        // still the last frame's value here and keeps a falling enemy from turning in mid-air.
        const float probe = e.vx > 0.0f ? e.x + EDGE_AHEAD : e.x - EDGE_BEHIND;
        if (!hits(run, probe, e.y + ENEMY_SIZE_F, EDGE_PROBE_W, EDGE_PROBE_H) && e.on_ground)
            e.vx = -e.vx;
        const bool g = hits(run, e.x, e.y + 1.0f, ENEMY_SIZE, ENEMY_SIZE);
        if (!g) e.y += ENEMY_FALL * dt;
        e.on_ground = g;

        // Enemies go on walking after a death or a win; only contact with the player is switched
        // off.
        if (run.dead || run.won) continue;
        if (e.x + ENEMY_SIZE_F > run.pl.x && run.pl.x + PLAYER_W_F > e.x &&
            e.y + ENEMY_SIZE_F > run.pl.y && run.pl.y + run.pl_h > e.y) {
            // Subtracting vy * dt gives the height of the feet before this frame's fall. With an
            // enemy at y = 194, vy = 300 and dt = 1/60, feet now at 203 were at 198, within the
            // limit of 200, and stomp it; feet at 206 were at 201, and the contact counts as a hit
            // on the player.
            if (run.pl.vy > STOMP_MIN_VY &&
                e.y + STOMP_REACH >= run.pl.y + run.pl_h - run.pl.vy * dt) {
                e.alive = false;
                e.squash_t = SQUASH_T;
                run.score[run.turn] += SCORE_STOMP;
                run.pl.vy = STOMP_BOUNCE;
                omx_sfx(SFX_STOMP);
            } else if (!(run.invuln > 0.0f)) {
                hurt(run);
            }
        }
    }
}

void update_boss(state& run, float dt) {
    boss& b = run.boss;
    if (!b.active) return;
    if (b.flash_t > 0.0f) b.flash_t -= dt;
    const float old = b.x;
    b.x += b.vx * dt;
    if (hits(run, b.x, b.y, BOSS_W, BOSS_WALL_H)) {
        b.x = old;
        b.vx = -b.vx;
    }
    const bool g = hits(run, b.x, b.y + 1.0f, BOSS_W, BOSS_H);
    // The test of vy lets a jump start: on the frame after take-off the floor is still within a
    // pixel, and without it the upward speed would be zeroed at once.
    if (g && b.vy >= 0.0f) {
        b.vy = 0.0f;
    } else {
        b.vy = fminf(b.vy + BOSS_GRAVITY * dt, BOSS_FALL_MAX);
        b.y += b.vy * dt;
    }
    // The speed is set outright instead of negated, so a boss held at an arena end always leaves
    // it walking inward.
    if (b.x < ARENA_LEFT) {
        b.x = ARENA_LEFT;
        b.vx = BOSS_TURN_SPEED;
    }
    if (b.x > ARENA_RIGHT) {
        b.x = ARENA_RIGHT;
        b.vx = -BOSS_TURN_SPEED;
    }
    b.jump_t -= dt;
    // The timer also runs in the air, but a jump waits for the ground. The next wait is 1.05 s
    // plus 0 to 0.49 s; a remainder of 30 gives 1.35 s. The cast to unsigned comes before the
    // remainder, so that cannot be negative.
    if (b.jump_t <= 0.0f && g) {
        b.vy = BOSS_JUMP_SPEED;
        b.jump_t =
            static_cast<float>(static_cast<uint32_t>(omx_rand()) % BOSS_JUMP_SPREAD) / 100.0f +
            BOSS_JUMP_T;
        omx_sfx(SFX_BOSS_JUMP);
    }

    if (run.dead || run.won) return;
    if (b.x + BOSS_W_F > run.pl.x && run.pl.x + PLAYER_W_F > b.x && b.y + BOSS_H_F > run.pl.y &&
        run.pl.y + run.pl_h > b.y) {
        if (run.pl.vy > STOMP_MIN_VY &&
            b.y + BOSS_STOMP_REACH >= run.pl.y + run.pl_h - run.pl.vy * dt) {
            b.hp -= 1;
            run.score[run.turn] += SCORE_BOSS_HIT;
            run.pl.vy = BOSS_BOUNCE;
            b.flash_t = BOSS_FLASH_T;
            omx_sfx(SFX_BOSS_HIT);
            // On the next frame the player is moving up and fails the stomp test, so an overlap
            // that remains would otherwise reach hurt. A fresh stomp is still possible meanwhile,
            // as that branch does not look at invuln.
            run.invuln = BOSS_BOUNCE_INVULN_T;
            if (b.hp < 1) {
                b.active = false;
                spawn_brick_particles(run, static_cast<int>(b.x / TILE_F),
                                      static_cast<int>(b.y / TILE_F));
                run.score[run.turn] += SCORE_BOSS_DOWN;
                // If the course is already being cleared, its running countdown is kept and the
                // sound is not played twice.
                if (!(run.cleared_t > 0.0f) && !run.won) {
                    run.cleared_t = CLEAR_T;
                    omx_sfx(SFX_CLEAR);
                }
            }
        } else if (!(run.invuln > 0.0f)) {
            hurt(run);
        }
    }
}

void update_shroom(state& run, float dt) {
    shroom& s = run.pw;
    if (!s.active) return;
    if (s.rising) {
        // Coming out of its block: it cannot be eaten and does not fall yet.
        s.rise_t += dt;
        s.y -= SHROOM_RISE_SPEED * dt;
        // At 24 pixels a second the rise covers about 13 pixels, more than the shroom's own 12, so
        // it is clear of its block before the tile tests below apply to it.
        if (s.rise_t >= SHROOM_RISE_T) {
            s.rising = false;
            s.vx = SHROOM_SPEED;
        }
        return;
    }
    s.vy = fminf(s.vy + SHROOM_GRAVITY * dt, SHROOM_FALL_MAX);
    const float d = s.vy * dt;
    // The fall is made one pixel at a time so that the shroom stops against a floor instead of
    // ending up inside it. With vy = 200 and dt = 1/60, d is 3.33 and up to three steps are tried.
    const int n = static_cast<int>(fabsf(d));
    const float step = d < 0.0f ? -1.0f : 1.0f;
    // Whole pixels only: the fraction is dropped.
    for (int i = 0; i < n; ++i) {
        if (hits(run, s.x, s.y + step, SHROOM_SIZE, SHROOM_SIZE)) {
            s.vy = 0.0f;
            break;
        }
        s.y += step;
    }
    const float nx = s.x + s.vx * dt;
    if (hits(run, nx, s.y, SHROOM_SIZE, SHROOM_SIZE))
        s.vx = -s.vx;
    else
        s.x = nx;

    if (s.x < run.pl.x + PLAYER_W_F && run.pl.x < s.x + SHROOM_SIZE_F &&
        s.y < run.pl.y + run.pl_h && run.pl.y < s.y + SHROOM_SIZE_F) {
        s.active = false;
        run.score[run.turn] += SCORE_SHROOM;
        if (!run.pl.big) {
            // The top, the height and `big` must change together: a box at y = 192 with height 16
            // and one at 184 with height 24 both end at 208.
            run.pl.y -= BIG_H - SMALL_H;  // the feet stay where they were
            run.pl_h = BIG_H;
            run.pl.big = true;
            run.invuln = SHROOM_INVULN_T;
            omx_sfx(SFX_GROW);
        } else {
            omx_sfx(SFX_SHROOM_EATEN);
        }
    }
    if (s.y > SHROOM_GONE_Y) s.active = false;
}

void update_particles(state& run, float dt) {
    for (auto& p : run.part) {
        if (!(p.life > 0.0f)) continue;
        p.life -= dt;
        p.vy += FRAG_GRAVITY * dt;
        p.x += p.vx * dt;
        p.y += p.vy * dt;
    }
}

void update_bumps(state& run, float dt) {
    int i = 0;
    while (i < run.nbump) {
        run.bump[i].t -= dt;
        // The last entry moves into the gap and is counted down at this index.
        if (run.bump[i].t <= 0.0f)
            run.bump[i] = run.bump[--run.nbump];
        else
            ++i;
    }
}

int pipe_under_player(const state& run) {
    // One pixel below the feet lies in the pipe's top row: a small player standing on top row 10
    // has y = 144, and 161 / 16 gives 10.
    if (!run.pl.on_ground || run.npipe <= 0) return -1;
    return find_pipe(run, static_cast<int>((run.pl.y + run.pl_h + 1.0f) / TILE_F),
                     static_cast<int>((run.pl.x + PLAYER_MID) / TILE_F));
}

// pipe_t above zero means a ride is under way, and the pad is read only when there is none.
// pipe_dir is 1 while sinking, -1 while rising and 0 once the ride is over. Each frame of a ride
// returns true, the first and last included.
bool pipe_step(state& run, const omx_pad& pad, float dt) {
    if (!(run.pipe_t > 0.0f)) {
        if (!pad.pressed[BTN_DOWN] || !run.pl.on_ground) return false;
        const int i = pipe_under_player(run);
        if (i < 0 || run.pipe[i].dest < 0) return false;
        run.pipe_from = run.pipe_draw = i;
        run.pipe_t = PIPE_DOWN_T;
        run.pipe_dir = 1;
        omx_sfx(SFX_PIPE_DOWN);
    }
    run.pipe_t -= dt;
    if (run.pipe_t > 0.0f) return true;
    const int d = run.pipe[run.pipe_from].dest;
    if (run.pipe_dir == 1 && d >= 0 && d < run.npipe && d < MAX_PIPE) {
        run.pl.x = static_cast<float>(TILE * run.pipe[d].col) + INSET;
        // The player's current height is taken off, so small or big, the feet rest on the far
        // pipe's top.
        run.pl.y = static_cast<float>(TILE * run.pipe[d].top) - run.pl_h;
        run.pl.vx = run.pl.vy = 0.0f;
        run.pl.on_ground = true;
        // This must follow the move, because the target is worked out from the player's position;
        // the camera jumps there instead of gliding across the course.
        run.cam = camera_target(run);
        run.pipe_draw = d;
        run.pipe_t = PIPE_UP_T;
        run.pipe_dir = -1;
        omx_sfx(SFX_PIPE_UP);
    } else {
        // The rise has ended, or the far pipe is not one in use; in the latter case the player
        // stays where the ride began.
        run.pipe_dir = 0;
    }
    return true;
}

}  // namespace runner
