// The runner's screen and debug line: sky, scrolling hills, the 22 tile
// columns around the camera, enemies, shroom, boss, fragments, the player
// (also while riding a pipe), the status bars and the banners. Drawing
// changes no game state.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "games/runner/runner_internal.h"
#include "gfx/look.h"

namespace runner {
namespace {

constexpr float PI = 3.14159265f;

constexpr uint32_t COL_SKIN = 0xfff2c8a0;
constexpr uint32_t COL_HAIR = 0xff4a2c18;
constexpr uint32_t COL_BLUE = 0xff3a4a8c;
constexpr uint32_t COL_PIPE = 0xff3e9e5c;
constexpr uint32_t COL_PIPE_LIGHT = 0xff8adca0;
constexpr uint32_t COL_PIPE_SHADE = 0xff24703e;
constexpr uint32_t COL_PIPE_EDGE = 0xff123e24;

// The camera moves only sideways, so x is shifted by cam and y is used as it is.
int screen_x(const state& run, float wx) {
    return static_cast<int>(wx - run.cam);
}

// How far a bumped block is raised: up and back within its 0.18 seconds.
int bounce(const state& run, int col, int row) {
    // A fresh bump has t = BUMP_T, which gives sin(0) and no lift; at half the time sin(PI / 2)
    // gives -3, three pixels up; at t = 0 the block is back in place. A block without a bump entry
    // gives 0.
    for (int i = 0; i < run.nbump; ++i)
        if (run.bump[i].col == col && run.bump[i].row == row)
            return static_cast<int>(-3.0f * sinf((1.0f - run.bump[i].t / BUMP_T) * PI));
    return 0;
}

// Eight hills 96 pixels apart form a loop of 768 that scrolls at 0.35 of the camera's pace, so
// they seem far away. Heights repeat as 34, 46 and 58.
void draw_hills(const state& run, omx_canvas* c) {
    for (int i = 0; i < 8; ++i) {
        const int t = static_cast<int>(static_cast<float>(96 * i) - 0.35f * run.cam);
        // The remainder of a negative number is negative, hence the second step: t = -100 gives
        // -100, then 668, and hx = 572.
        const int hx = ((t % 768) + 768) % 768 - 96;
        const int hh = 34 + 12 * (i % 3);
        // Row j is 3 * (j + 1) wide around hx + 40, which makes a triangle; its last row is at y =
        // 207.
        for (int j = 0; j < hh; ++j)
            omx_hline(c, hx + 40 - (3 * (j + 1)) / 2, 208 - hh + j, 3 * (j + 1), 0xff6ea874);
    }
}

// The pole and pipes return before the bounce is looked up; the other tiles are drawn at yb, so a
// bumped block moves with all its details.
void draw_tile(const state& run, omx_canvas* c, int col, int row, uint8_t t, int x, int y) {
    if (t == TILE_POLE) {
        omx_rect(c, x + 7, y, 3, 16, 0xffb0b8c8);
        // The pole is drawn a cell at a time, but the flag must appear once, so it hangs on row 6
        // alone: that row starts at y = 96, and the flag two pixels lower.
        if (row == 6) {
            omx_rect(c, x + 10, 98, 12, 9, OMX_GREEN);
            omx_px(c, x + 11, 100, 0xff2a6a3c);
        }
        return;
    }
    if (t == TILE_PIPE) {
        draw_pipe(run, c, col, row, x, y);
        return;
    }
    const int yb = y + bounce(run, col, row);
    switch (t) {
        case TILE_GROUND:
            omx_rect(c, x, yb, 16, 16, 0xff7a4a28);
            omx_rect(c, x, yb, 16, 3, 0xff5a8c3e);
            omx_hline(c, x, yb + 15, 16, 0xff4a2c18);
            omx_px(c, x + 4, yb + 8, 0xff643a1e);
            omx_px(c, x + 11, yb + 11, 0xff643a1e);
            break;
        case TILE_BRICK:
            omx_rect(c, x, yb, 16, 16, 0xffc05a30);
            omx_hline(c, x, yb, 16, 0xffe08250);
            omx_hline(c, x, yb + 7, 16, 0xff7a3218);
            omx_hline(c, x, yb + 15, 16, 0xff7a3218);
            // One upright joint in the upper half and two in the lower, set apart so that the
            // bricks overlap.
            omx_vline(c, x + 7, yb, 7, 0xff7a3218);
            omx_vline(c, x + 3, yb + 8, 7, 0xff7a3218);
            omx_vline(c, x + 11, yb + 8, 7, 0xff7a3218);
            break;
        case TILE_QCOIN:
        // Both kinds look the same, so the screen does not give away which block holds the shroom.
        case TILE_QSHROOM:
            omx_box(c, x, yb, 16, 16, OMX_GOLD, 0xff8a6e20);
            omx_text(c, x + 5, yb + 4, "?", 0xff5a4010, 1);
            break;
        case TILE_USED:
            omx_box(c, x, yb, 16, 16, 0xff8a6e4a, 0xff5a462e);
            break;
        case TILE_COIN:
            omx_rect(c, x + 5, yb + 3, 6, 10, OMX_GOLD);
            omx_rect(c, x + 7, yb + 4, 2, 8, 0xffc09620);
            break;
        default:
            break;
    }
}

// Twenty-two columns fill the 320 pixels wherever the camera stands: at cam = 40 they are columns
// 1 to 22, from x = -24 to x = 312. The extra one on the left is there for the flag, which reaches
// six pixels past its own tile.
void draw_tiles(const state& run, omx_canvas* c) {
    const int first = static_cast<int>(run.cam / 16.0f) - 1;
    for (int row = 0; row < ROWS; ++row)
        for (int col = first; col <= first + 21; ++col) {
            // Near the ends of the world the range runs off the map, and tile_at does not check.
            if (col < 0 || col >= COLS) continue;
            const uint8_t t = tile_at(run, col, row);
            if (t == TILE_EMPTY) continue;
            draw_tile(run, c, col, row, t, static_cast<int>(static_cast<float>(16 * col) - run.cam),
                      16 * row);
        }
}

void draw_enemies(const state& run, omx_canvas* c) {
    for (int i = 0; i < run.nen; ++i) {
        const enemy& e = run.en[i];
        // Skips what lies more than 32 pixels off either side of the 320-pixel screen, well over
        // the 14 pixels an enemy is wide.
        if (e.x < run.cam - 32.0f || e.x > run.cam + 352.0f) continue;
        const int ex = screen_x(run, e.x), ey = static_cast<int>(e.y);
        if (e.alive) {
            omx_rect(c, ex, ey + 2, 14, 12, 0xff9a5a2c);
            omx_rect(c, ex + 1, ey, 12, 4, 0xffc0824a);
            omx_rect(c, ex + 2, ey + 5, 4, 4, OMX_WHITE);
            omx_rect(c, ex + 8, ey + 5, 4, 4, OMX_WHITE);
            omx_px(c, ex + 4, ey + 6, OMX_INK);
            omx_px(c, ex + 10, ey + 6, OMX_INK);
            omx_rect(c, ex + 1, ey + 12, 4, 2, 0xff5a3214);
            omx_rect(c, ex + 9, ey + 12, 4, 2, 0xff5a3214);
        } else if (e.squash_t > 0.0f) {
            omx_rect(c, ex, ey + 11, 14, 3, 0xff8a5a2c);
        }
    }
}

void draw_shroom(const state& run, omx_canvas* c) {
    if (!run.pw.active) return;
    const int sx = screen_x(run, run.pw.x), sy = static_cast<int>(run.pw.y);
    omx_rect(c, sx + 1, sy + 1, 10, 10, OMX_RED);
    // Painted over the top four of the ten red rows, so it must come after them, and the two red
    // dots after it.
    omx_rect(c, sx + 1, sy + 1, 10, 4, OMX_WHITE);
    omx_px(c, sx + 4, sy + 2, OMX_RED);
    omx_px(c, sx + 7, sy + 2, OMX_RED);
    omx_rect(c, sx + 3, sy + 11, 6, 2, COL_SKIN);
}

// Reads the boss only while active is set, since its other fields may be left from an earlier
// course.
void draw_boss(const state& run, omx_canvas* c) {
    const boss& b = run.boss;
    if (!b.active) return;
    const int bx = screen_x(run, b.x), by = static_cast<int>(b.y);
    if (bx < -40 || bx > 360) return;
    // A hit turns both colours white; the eyes and the hit points above the head keep theirs.
    uint32_t body = 0xff6a2e8c, dark = 0xff3c1852;
    // It blinks white 15 times a second after a hit.
    if (b.flash_t > 0.0f && static_cast<int>(30.0f * b.flash_t) % 2 == 1) body = dark = OMX_WHITE;
    omx_rect(c, bx + 1, by + 4, 20, 18, body);
    omx_rect(c, bx + 3, by, 16, 6, dark);
    omx_px(c, bx + 4, by + 1, body);
    omx_px(c, bx + 13, by + 1, body);
    omx_rect(c, bx + 4, by + 9, 5, 5, OMX_GOLD);
    omx_rect(c, bx + 13, by + 9, 5, 5, OMX_GOLD);
    omx_px(c, bx + 6, by + 11, OMX_INK);
    omx_px(c, bx + 15, by + 11, OMX_INK);
    omx_rect(c, bx + 2, by + 20, 5, 2, dark);
    omx_rect(c, bx + 15, by + 20, 5, 2, dark);
    // One mark per hit point, five pixels wide with a gap of one: hp = 3 puts them at bx + 3, bx +
    // 9 and bx + 15.
    for (int k = 0; k < b.hp; ++k) omx_rect(c, bx + 3 + 6 * k, by - 8, 5, 4, OMX_GOLD);
}

// Keeps the ride's progress in range, so a pipe_t that has run below zero cannot push the figure
// too far.
float clamp01(float v) {
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

// Draws the player at the recorded position; a pipe ride lowers only the picture, through sink,
// and leaves pl.y alone.
void draw_player(const state& run, omx_canvas* c) {
    if (run.dead) return;
    // After a hit the figure is hidden in every other fourteenth of a second: 0.25 seconds left
    // gives 3.5, cut to 3, which is odd, so it is not drawn.
    if (run.invuln > 0.0f && static_cast<int>(14.0f * run.invuln) % 2 == 1) return;
    int sink = 0;
    // Going in, sink grows from 0 to pl_h + 4 as pipe_t falls from PIPE_DOWN_T to 0; coming out,
    // it shrinks back the same way. For a pl_h of 16, halfway is 10 pixels. The 4 extra pixels put
    // the head below the rim.
    if (run.pipe_dir == 1)
        sink = static_cast<int>((4.0f + run.pl_h) * clamp01(1.0f - run.pipe_t / PIPE_DOWN_T));
    else if (run.pipe_dir == -1)
        sink = static_cast<int>((4.0f + run.pl_h) * clamp01(run.pipe_t / PIPE_UP_T));
    const int px = screen_x(run, run.pl.x), py = static_cast<int>(run.pl.y) + sink;
    // The whole part of anim, odd or even, picks one of two leg positions. It grows only while the
    // player runs on the ground, so the legs rest when the player does.
    const int phase = static_cast<int>(run.pl.anim) & 1;
    if (!run.pl.big) {
        omx_rect(c, px + 2, py, 8, 4, COL_HAIR);
        omx_rect(c, px + 2, py + 3, 8, 5, COL_SKIN);
        omx_px(c, px + 4, py + 5, OMX_INK);
        omx_px(c, px + 7, py + 5, OMX_INK);
        omx_rect(c, px + 1, py + 8, 10, 5, OMX_RED);
        omx_rect(c, px + 2, py + 8, 2, 5, COL_SKIN);
        omx_rect(c, px + 8, py + 8, 2, 5, COL_SKIN);
        // In the air the legs have one fixed pose, whatever the phase.
        if (!run.pl.on_ground) {
            omx_rect(c, px + 1, py + 13, 5, 3, COL_BLUE);
            omx_rect(c, px + 7, py + 13, 4, 3, COL_BLUE);
        } else if (phase == 0) {
            omx_rect(c, px + 3, py + 13, 3, 3, COL_BLUE);
            omx_rect(c, px + 7, py + 13, 3, 3, COL_BLUE);
        } else {
            omx_rect(c, px + 1, py + 13, 4, 3, COL_BLUE);
            omx_rect(c, px + 8, py + 13, 4, 3, COL_BLUE);
        }
        return;
    }
    omx_rect(c, px + 1, py, 10, 6, COL_HAIR);
    omx_rect(c, px, py + 5, 12, 6, COL_SKIN);
    // Hair again, over the top of the face, so it has to follow the skin.
    omx_rect(c, px + 2, py + 5, 8, 2, COL_HAIR);
    omx_px(c, px + 3, py + 8, OMX_INK);
    omx_px(c, px + 8, py + 8, OMX_INK);
    omx_rect(c, px - 1, py + 11, 14, 8, OMX_RED);
    omx_rect(c, px, py + 11, 3, 8, COL_SKIN);
    omx_rect(c, px + 9, py + 11, 3, 8, COL_SKIN);
    omx_rect(c, px + 2, py + 13, 8, 5, COL_BLUE);
    if (!run.pl.on_ground) {
        omx_rect(c, px, py + 19, 6, 5, COL_BLUE);
        omx_rect(c, px + 7, py + 19, 6, 5, COL_BLUE);
    } else if (phase == 0) {
        omx_rect(c, px + 3, py + 19, 4, 5, COL_BLUE);
        omx_rect(c, px + 8, py + 19, 4, 5, COL_BLUE);
    } else {
        omx_rect(c, px + 1, py + 19, 5, 5, COL_BLUE);
        omx_rect(c, px + 8, py + 19, 5, 5, COL_BLUE);
    }
}

// The pipe's top drawn again over a player sinking into it or rising out.
void draw_pipe_mouth(const state& run, omx_canvas* c) {
    // With no ride, or no pipe chosen (-1), there is nothing to cover. The index is held against
    // both the count in use and the array's size before it is used.
    if (run.pipe_dir == 0 || run.pipe_draw < 0 || run.pipe_draw >= run.npipe ||
        run.pipe_draw >= MAX_PIPE)
        return;
    const pipe& p = run.pipe[run.pipe_draw];
    if (p.top > 14) return;
    for (int col = p.col; col <= p.col + 1; ++col) {
        const int x = static_cast<int>(static_cast<float>(16 * col) - run.cam);
        // At x = -15 one pixel column of the tile still shows, and at 319 the first one does.
        if (x < -15 || x > 319) continue;
        // The record can name a top above the map, and the cell may no longer be a pipe; either
        // way it is left alone.
        if (!in_map(col, p.top) || tile_at(run, col, p.top) != TILE_PIPE) continue;
        draw_pipe(run, c, col, p.top, x, 16 * p.top);
        // Two rows hide 32 pixels, enough for a player 24 high, who sinks 28 at most.
        if (p.top + 1 < ROWS && tile_at(run, col, p.top + 1) == TILE_PIPE)
            draw_pipe(run, c, col, p.top + 1, x, 16 * (p.top + 1));
    }
}

// Score and lives belong to the player whose turn it is, but coins is one count that both players
// add to.
void draw_status(const state& run, omx_canvas* c) {
    char buf[64];
    omx_rect(c, 0, 0, OMX_CANVAS_W, 12, 0xc00a0c13);
    std::snprintf(buf, sizeof buf, "L%d", run.level + 1);
    omx_text(c, 4, 3, buf, OMX_GOLD, 1);
    std::snprintf(buf, sizeof buf, "P%d  SCORE %d", run.turn + 1, run.score[run.turn]);
    omx_text(c, 24, 3, buf, OMX_WHITE, 1);
    std::snprintf(buf, sizeof buf, "COIN %d", run.coins);
    omx_text(c, 124, 3, buf, OMX_GOLD, 1);
    std::snprintf(buf, sizeof buf, "LIVES %d", run.lives[run.turn]);
    omx_text(c, 170, 3, buf, OMX_GREEN, 1);
    if (run.pl.big) omx_text(c, 238, 3, "BIG", OMX_GOLD, 1);
    // The cast drops the fraction, so the last part of a unit already shows as 0.
    std::snprintf(buf, sizeof buf, "TIME %d", static_cast<int>(run.time_left));
    omx_text(c, 268, 3, buf, OMX_BLUE, 1);

    // The second bar shows both players' lives, with the one in play in gold.
    if (!run.two) return;
    omx_rect(c, 0, 12, OMX_CANVAS_W, 13, 0xb00a0c13);
    std::snprintf(buf, sizeof buf, "P1  LIVES %d", run.lives[0]);
    omx_text(c, 8, 15, buf, run.turn == 0 ? OMX_GOLD : OMX_DIM, 1);
    std::snprintf(buf, sizeof buf, "P2  LIVES %d", run.lives[1]);
    omx_text(c, 196, 15, buf, run.turn == 1 ? OMX_GOLD : OMX_DIM, 1);
    omx_text_center(c, 160, 15, run.turn == 0 ? "P1 UP" : "P2 UP", OMX_WHITE, 1);
}

// The texts that name a button, in both spellings, for the player whose
// turn it is: on the keyboard player 2 has keys of their own.
constexpr omx_prompt PLAY_AGAIN[2] = {{"PRESS A TO PLAY AGAIN", "PRESS X TO PLAY AGAIN"},
                                      {"PRESS A TO PLAY AGAIN", "PRESS N TO PLAY AGAIN"}};
constexpr omx_prompt CONTROLS[2] = {
    {"DPAD RUN   A JUMP   DOWN PIPE", "ARROWS RUN   X JUMP   DOWN PIPE"},
    {"DPAD RUN   A JUMP   DOWN PIPE", "J L RUN   N JUMP   K PIPE"}};
constexpr const char* CLEARED[] = {"COURSE CLEAR", "FINAL COURSE CLEAR"};
// The inside of the 184-pixel box in draw_banner, less a border pixel on each side; labels gives
// it as the room for the prompt.
constexpr int WON_ROOM = 184 - 2;
// The controls' box under the status lines, shown for the first seconds of
// the course a game starts on.
constexpr int CONTROLS_W = 200, CONTROLS_Y = 30;
// Measured on the course clock, which runs at CLOCK_RATE.
constexpr float CONTROLS_SHOWN = 4.0f;

// The heading's width plus 13 pixels on each side. draw_banner and labels both use it, so the
// self-check measures the box that is really drawn.
int cleared_w(const char* m) {
    return omx_text_w(m, 1) + 26;
}

// The same clamping as in init, and it has to stay the same, or the controls would show on another
// course than the one the game starts on.
int first_course() {
    const int start = omx_start_level();
    return start < 1 ? 0 : (start > LEVELS ? LEVELS - 1 : start - 1);
}

// Only once a player has used a device: headless frames stay as they were.
void draw_controls(const state& run, omx_canvas* c) {
    if (omx_prompt_device() == OMX_DEVICE_NONE || run.level != first_course()) return;
    // time_left starts at COURSE_TIME, so this holds for the first moments only. A restart of that
    // course refills the clock and shows the box again.
    if (run.time_left <= COURSE_TIME - CONTROLS_SHOWN || run.cleared_t > 0.0f || run.won) return;
    omx_box(c, 160 - CONTROLS_W / 2, CONTROLS_Y, CONTROLS_W, 15, 0xe00a0c13, OMX_BLUE);
    omx_text_center(c, 160, CONTROLS_Y + 4, omx_prompt_text(CONTROLS[run.turn & 1]), OMX_WHITE, 1);
}

// Shows one banner at most, and a cleared course comes before the others. update raises the level
// only when cleared_t has run out, so until then run.level still names the course just finished
// and is a valid index.
void draw_banner(const state& run, omx_canvas* c) {
    char buf[64];
    if (run.cleared_t > 0.0f) {
        // Index 7 is the last of the eight courses.
        const char* m = run.level >= 7 ? CLEARED[1] : CLEARED[0];
        const int w = cleared_w(m);
        const int bx = 160 - w / 2;
        omx_box(c, bx, 100, w, 32, 0xe00a0c13, OMX_GOLD);
        omx_text_center(c, 160, 107, m, OMX_GOLD, 1);
        std::snprintf(buf, sizeof buf, "%s COMPLETE", COURSES[run.level].name);
        omx_text_center(c, 160, 119, buf, OMX_WHITE, 1);
    } else if (run.won) {
        // 68 + 184 / 2 = 160, so the box is centred on the same line as its texts.
        omx_box(c, 68, 96, 184, 42, 0xe00a0c13, OMX_GREEN);
        omx_text_center(c, 160, 104, "ALL COURSES CLEAR", OMX_GREEN, 1);
        std::snprintf(buf, sizeof buf, "FINAL SCORE %d", run.score[run.turn]);
        omx_text_center(c, 160, 116, buf, OMX_WHITE, 1);
        omx_text_center(c, 160, 128, omx_prompt_text(PLAY_AGAIN[omx_keys_of(run.turn & 1)]),
                        OMX_DIM, 1);
    } else if (run.dead && run.lives[run.turn] < 1) {
        // With two players the message waits until both are out; if the other still has lives,
        // update hands over the turn and nothing is shown.
        if (!run.two)
            omx_text_center(c, 160, 112, "GAME OVER", OMX_RED, 2);
        else if (run.lives[1 - run.turn] < 1)
            omx_text_center(c, 160, 112, "BOTH PLAYERS OUT", OMX_RED, 2);
    }
}

}  // namespace

// Works out the tile's part from its neighbours: a pipe cell to the left makes this the right
// half, and no pipe cell above makes it the top. So draw_tiles and draw_pipe_mouth need to pass
// only the cell and where it goes.
void draw_pipe(const state& run, omx_canvas* c, int col, int row, int x, int y) {
    const bool right = col > 0 && tile_at(run, col - 1, row) == TILE_PIPE;
    // Row 0 is tested first because tile_at must not be asked for row -1; the test for col above
    // does the same for column -1.
    const bool top = row == 0 || tile_at(run, col, row - 1) != TILE_PIPE;
    omx_rect(c, x, y, 16, 16, COL_PIPE);
    if (right) {
        omx_rect(c, x + 12, y, 3, 16, COL_PIPE_SHADE);
        omx_vline(c, x + 15, y, 16, COL_PIPE_EDGE);
    } else {
        omx_rect(c, x + 2, y, 3, 16, COL_PIPE_LIGHT);
        omx_vline(c, x, y, 16, COL_PIPE_EDGE);
    }
    if (!top) return;
    // The lip sticks out 2 pixels on the pipe's outer side.
    const int lx = right ? x : x - 2;
    // Each half of the lip is 18 wide, from x - 2 on the left tile and from x on the right, so the
    // whole lip spans 36 pixels over a pipe of 32. It is painted last to cover the body's edge
    // lines.
    omx_rect(c, lx, y, 18, 7, COL_PIPE);
    omx_rect(c, lx + 2, y + 2, 14, 3, COL_PIPE_LIGHT);
    omx_hline(c, lx, y, 18, COL_PIPE_EDGE);
    omx_hline(c, lx, y + 6, 18, COL_PIPE_EDGE);
    omx_vline(c, lx, y, 7, COL_PIPE_EDGE);
    omx_vline(c, lx + 17, y, 7, COL_PIPE_EDGE);
    if (right)
        omx_vline(c, x + 15, y + 7, 9, COL_PIPE_EDGE);
    else
        omx_vline(c, x, y + 7, 9, COL_PIPE_EDGE);
}

// Paints from back to front, so the order decides what hides what: the pipe mouth must come right
// after the player to cover a sinking figure, and the bars, controls and banner stay on top of the
// world.
void draw(const state& run, omx_canvas* c) {
    omx_gradient(c, 0xff4a84d8, 0xffa8d0f0);
    draw_hills(run, c);
    draw_tiles(run, c);
    draw_enemies(run, c);
    draw_shroom(run, c);
    draw_boss(run, c);
    for (const auto& p : run.part)
        if (p.life > 0.0f) omx_rect(c, screen_x(run, p.x), static_cast<int>(p.y), 4, 4, p.colour);
    draw_player(run, c);
    draw_pipe_mouth(run, c);
    draw_status(run, c);
    draw_controls(run, c);
    draw_banner(run, c);
}

namespace {

// Appends at the current end with the room left, so the line is cut at size - 1.
__attribute__((format(printf, 3, 4))) void append(char* buf, int size, const char* fmt, ...) {
    const int len = static_cast<int>(std::strlen(buf));
    // The text so far must end in a zero byte, which debug's first snprintf sees to. With only
    // that byte's room left, nothing is added.
    if (len >= size - 1) return;
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf + len, static_cast<size_t>(size - len), fmt, ap);
    va_end(ap);
}

}  // namespace

// Hands each text to fn with the width it has to fit, taken from the same constants the drawing
// uses, less the two border pixels. Both players' pad and keyboard spellings are listed, so the
// check does not depend on the device in use.
void labels(omx_label_fn fn, void* ctx) {
    for (int p = 0; p < 2; ++p) {
        fn({"controls", CONTROLS[p].pad, CONTROLS_W - 2, 1, false}, ctx);
        fn({"controls", CONTROLS[p].keys, CONTROLS_W - 2, 1, false}, ctx);
        fn({"banner prompt", PLAY_AGAIN[p].pad, WON_ROOM, 1, false}, ctx);
        fn({"banner prompt", PLAY_AGAIN[p].keys, WON_ROOM, 1, false}, ctx);
    }
    // The course-clear box is sized to its heading, not to the course's
    // name: the first six courses' lines run over it as it is laid out today.
    char line[64];
    for (int i = 0; i < LEVELS; ++i) {
        std::snprintf(line, sizeof line, "%s COMPLETE", COURSES[i].name);
        // The choice of heading follows draw_banner, where the last course has the longer one. The
        // final value is true for the six courses named above.
        fn({"course clear", line, cleared_w(i >= 7 ? CLEARED[1] : CLEARED[0]) - 2, 1, i < 6}, ctx);
    }
}

// Writes the state as one line of text, with score and lives for the player in play and with
// player and level counted from 1.
void debug(const state& run, char* buf, int size) {
    if (!buf || size <= 0) return;
    int bricks = 0, qs = 0, used = 0;
    // The blocks are counted from the tiles at each call, so the state needs no counters; a true
    // comparison adds 1. Both kinds of question block go into qs.
    for (uint8_t t : run.tile) {
        bricks += t == TILE_BRICK;
        qs += t == TILE_QCOIN || t == TILE_QSHROOM;
        used += t == TILE_USED;
    }
    std::snprintf(buf, static_cast<size_t>(size),
                  "x=%.1f y=%.1f cam=%.1f sc=%d coins=%d lives=%d won=%d dead=%d p=%d big=%d "
                  "shroom=%d sw=%.1f,%.1f brick=%d q=%d used=%d pipes=%d pipe=%d/%d lvl=%d "
                  "cleared=%.1f boss=%d/%d",
                  static_cast<double>(run.pl.x), static_cast<double>(run.pl.y),
                  static_cast<double>(run.cam), run.score[run.turn], run.coins, run.lives[run.turn],
                  run.won ? 1 : 0, run.dead ? 1 : 0, run.turn + 1, run.pl.big ? 1 : 0,
                  run.pw.active ? 1 : 0, static_cast<double>(run.pw.x),
                  static_cast<double>(run.pw.y), bricks, qs, used, run.npipe, run.pipe_dir,
                  pipe_under_player(run), run.level + 1, static_cast<double>(run.cleared_t),
                  run.boss.active ? 1 : 0, run.boss.hp);
    append(buf, size, " blocked=%d", run.blocked);
    // The boss's position and the player's vy are added only while there is a boss, after the
    // fixed part, so the fields before them keep their order.
    if (run.boss.active)
        append(buf, size, " bossx=%.1f bossy=%.1f vy=%.1f", static_cast<double>(run.boss.x),
               static_cast<double>(run.boss.y), static_cast<double>(run.pl.vy));
}

}  // namespace runner
