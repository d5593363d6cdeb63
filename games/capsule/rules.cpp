// The capsule game: two bottles of 8 by 16 cells seeded with viruses,
// two-coloured capsules that fall, turn and lock, lines of four that clear and
// cascade. This file owns the state and the rules; the autopilot and the
// screen live beside it. It reads the pads and the shared settings and never
// touches SDL, files or the clock.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "audio/sound.h"
#include "games/capsule/capsule_internal.h"
#include "gfx/look.h"

namespace capsule {

namespace {

// The game's whole state; the screen, the autopilot and the tests reach it
// through game().
capsule_state g_cap;

}  // namespace

capsule_state& game() {
    return g_cap;
}

// Red, yellow, blue.
const uint32_t COLOURS[3] = {OMX_RED, OMX_GOLD, OMX_BLUE};

namespace {

constexpr float SHAKE_TIME = 0.14f;
constexpr float CHAIN_NOTICE = 1.1f;

// Colour for matching: a half and a virus of one colour match each other.
int match_colour(int32_t code) {
    return code > 3 ? code - 4 : code - 1;
}

void pick_next(capsule_player& p) {
    p.next[0] = omx_rand_below(3);
    p.next[1] = omx_rand_below(3);
}

}  // namespace

void halves(int rot, int x, int y, int out[2][2]) {
    switch (rot & 3) {
        case 0:
            out[0][0] = x, out[0][1] = y, out[1][0] = x, out[1][1] = y + 1;
            break;
        case 1:
            out[0][0] = x, out[0][1] = y, out[1][0] = x + 1, out[1][1] = y;
            break;
        case 2:
            out[0][0] = x, out[0][1] = y + 1, out[1][0] = x, out[1][1] = y;
            break;
        default:
            out[0][0] = x + 1, out[0][1] = y, out[1][0] = x, out[1][1] = y;
            break;
    }
}

bool capsule_fits(const int32_t cells[CAP_H][CAP_W], int rot, int x, int y) {
    int h[2][2];
    halves(rot, x, y, h);
    for (auto& cell : h) {
        int c = cell[0], r = cell[1];
        if (c < 0 || c >= CAP_W || r >= CAP_H) return false;
        // A half above the bottle always fits.
        if (r >= 0 && cells[r][c] != 0) return false;
    }
    return true;
}

void start_level(capsule_player& p, int level) {
    std::memset(p.cells, 0, sizeof p.cells);
    std::memset(p.flash, 0, sizeof p.flash);
    p.level = level;

    // The count is capped at every cell of rows 4 to 15.
    int want = level >= 23 ? 96 : 4 * level + 4;
    int placed = 0;
    for (int attempt = 0; attempt < 4000 && placed < want; ++attempt) {
        int c = omx_rand_below(8);
        int r = omx_rand_below(12) + 4;
        if (p.cells[r][c] != 0) continue;
        // The colour is drawn only for a free cell.
        p.cells[r][c] = omx_rand_below(3) + 4;
        ++placed;
    }
    int n = 0;
    for (auto& row : p.cells)
        for (int32_t v : row) n += v > 3;
    p.viruses = n;

    p.state = CAP_PLAYING;
    p.clear_t = 0;
    p.chain = 0;
    p.chain_t = 0;
    p.chain_shown = 0;
    p.shake_t = 0;
    p.lock_t = 0;
    p.cleared = 0;
    p.fall_int = std::max(0.12f, 0.7f - 0.05f * static_cast<float>(level - 1));

    // No preview yet: the first capsule draws its own colours, then the preview's.
    p.next[0] = p.next[1] = -1;
    new_capsule(p);
}

void new_capsule(capsule_player& p) {
    if (p.next[0] < 0) pick_next(p);
    p.col[0] = p.next[0];
    p.col[1] = p.next[1];
    p.rot = 0;
    p.x = 3;
    p.y = 0;
    p.fall_t = 0;
    pick_next(p);
    if (!capsule_fits(p.cells, p.rot, p.x, p.y)) p.state = CAP_FULL;
}

// Marks the runs of four or more cells of one colour along one line of
// `len` cells from (r, c), stepping by (dr, dc); returns how many it marked.
static int mark_runs(const capsule_player& p, bool mark[CAP_H][CAP_W], int r, int c, int dr, int dc,
                     int len) {
    int total = 0;
    for (int i = 0; i < len;) {
        const int32_t v = p.cells[r + i * dr][c + i * dc];
        if (v == 0) {
            ++i;
            continue;
        }
        const int k = match_colour(v);
        int n = 1;
        while (i + n < len) {
            const int32_t w = p.cells[r + (i + n) * dr][c + (i + n) * dc];
            if (w == 0 || match_colour(w) != k) break;
            ++n;
        }
        if (n >= 4) {
            for (int j = i; j < i + n; ++j) mark[r + j * dr][c + j * dc] = true;
            total += n;
        }
        i += n;
    }
    return total;
}

bool begin_clear(capsule_player& p) {
    bool mark[CAP_H][CAP_W] = {};
    int total = 0;

    // Rows, then columns, both on the cells as they stand: a cell in a row
    // run and a column run is counted twice.
    for (int r = 0; r < CAP_H; ++r) total += mark_runs(p, mark, r, 0, 0, 1, CAP_W);
    for (int c = 0; c < CAP_W; ++c) total += mark_runs(p, mark, 0, c, 1, 0, CAP_H);
    if (total == 0) return false;

    int killed = 0;
    for (int r = 0; r < CAP_H; ++r) {
        for (int c = 0; c < CAP_W; ++c) {
            if (!mark[r][c]) continue;
            p.flash[r][c] = match_colour(p.cells[r][c]) + 1;
            killed += p.cells[r][c] > 3;
            p.cells[r][c] = 0;
        }
    }
    p.shake_t = SHAKE_TIME;
    // Each further clear of a cascade doubles the points per cell. Summed
    // wide and held at the int range, so no cascade can overflow the score.
    int64_t sum = int64_t{p.score} + (int64_t{100} << p.chain) * total;
    p.score = static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX));
    p.chain += 1;
    p.viruses = std::max(p.viruses - killed, 0);
    p.cleared += killed;
    p.state = CAP_CLEARING;
    p.clear_t = CLEAR_TIME;
    if (killed > 0) {
        p.chain_t = CHAIN_NOTICE;
        p.chain_shown = p.cleared;
    }
    omx_sfx(p.chain == 1 ? 760 : 1180, 90, 45);
    return true;
}

void settle(capsule_player& p) {
    for (bool moved = true; moved;) {
        moved = false;
        for (int c = 0; c < CAP_W; ++c) {
            int land = CAP_H - 1;
            for (int r = CAP_H - 1; r >= 0; --r) {
                int32_t v = p.cells[r][c];
                if (v == 0) continue;
                if (v > 3) {
                    land = r - 1;
                    continue;
                }
                if (r != land) {
                    p.cells[land][c] = v;
                    p.cells[r][c] = 0;
                    moved = true;
                }
                --land;
            }
        }
    }
}

namespace {

void lock(capsule_player& p) {
    int h[2][2];
    halves(p.rot, p.x, p.y, h);
    for (int i = 0; i < 2; ++i) {
        int c = h[i][0], r = h[i][1];
        if (c >= 0 && c < CAP_W && r >= 0 && r < CAP_H) p.cells[r][c] = p.col[i] + 1;
    }
    p.lock_t = LOCK_SQUASH;
    p.chain = 0;
    if (begin_clear(p)) return;
    omx_sfx(180, 40, 28);
    new_capsule(p);
}

void play(capsule_player& p, const omx_pad& pad, bool demo, float dt) {
    p.fall_t += dt;
    if (p.fall_t >= p.fall_int) {
        p.fall_t = 0;
        if (capsule_fits(p.cells, p.rot, p.x, p.y + 1)) {
            p.y += 1;
        } else {
            lock(p);
            return;
        }
    }
    if (demo) {
        autopilot(p, dt);
        return;
    }
    // Each step sees the one before; a move or turn that does not fit is
    // simply dropped, with no kick and no second try.
    if (pad.pressed[BTN_LEFT] && capsule_fits(p.cells, p.rot, p.x - 1, p.y)) p.x -= 1;
    if (pad.pressed[BTN_RIGHT] && capsule_fits(p.cells, p.rot, p.x + 1, p.y)) p.x += 1;
    if (pad.pressed[BTN_A] && capsule_fits(p.cells, (p.rot + 1) & 3, p.x, p.y))
        p.rot = (p.rot + 1) & 3;
    if (pad.pressed[BTN_B] && capsule_fits(p.cells, (p.rot + 3) & 3, p.x, p.y))
        p.rot = (p.rot + 3) & 3;
    if (pad.held[BTN_DOWN]) p.fall_t += 8.0f * dt;
}

void clearing(capsule_player& p, float dt) {
    p.clear_t -= dt;
    if (p.clear_t > 0) return;
    std::memset(p.flash, 0, sizeof p.flash);
    settle(p);
    if (begin_clear(p)) return;
    p.chain = 0;
    if (p.viruses > 0) {
        p.state = CAP_PLAYING;
        new_capsule(p);
    } else {
        p.state = CAP_LEVEL_CLEAR;
        omx_sfx(1320, 200, 50);
    }
}

void tick(float& t, float dt) {
    if (t > 0) t -= dt;
}

// The first row from the top holding anything; 16 for an empty bottle.
int top_row(const capsule_player& p) {
    for (int r = 0; r < CAP_H; ++r)
        for (int32_t v : p.cells[r])
            if (v != 0) return r;
    return CAP_H;
}

}  // namespace

int intensity() {
    int top = top_row(g_cap.p[0]);
    if (g_cap.two) top = std::min(top, top_row(g_cap.p[1]));
    return top <= 6 || g_cap.p[0].level > 2 ? 1 : 0;
}

// One branch per frame, chosen by the state as the frame begins: a branch that
// changes the state leaves the new state's steps to the next frame.
void update_one(capsule_player& p, const omx_pad& pad, bool demo, float dt) {
    p.anim_t += dt;
    tick(p.chain_t, dt);
    tick(p.shake_t, dt);
    tick(p.lock_t, dt);

    switch (p.state) {
        case CAP_FULL:
        case CAP_LEVEL_CLEAR:
            // A demo bottle stays on its banner.
            if (demo || !pad.pressed[BTN_A]) return;
            if (p.state == CAP_LEVEL_CLEAR) {
                start_level(p, p.level + 1);
            } else {
                p.score = 0;
                start_level(p, 1);
            }
            omx_sfx(880, 90, 45);
            return;
        case CAP_CLEARING:
            clearing(p, dt);
            return;
        default:
            play(p, pad, demo, dt);
            return;
    }
}

}  // namespace capsule

using namespace capsule;

void capsule_init() {
    omx_srand(static_cast<uint32_t>(omx_seed()) ^ 0x1c7bu);
    g_cap.two = omx_players() == 2;
    omx_music_play(&CAPSULE_TUNE);
    // Player 2 draws after player 1, so the two bottles differ.
    g_cap.p[0] = capsule_player{};
    start_level(g_cap.p[0], 1);
    g_cap.p[1] = capsule_player{};
    start_level(g_cap.p[1], 1);
}

void capsule_update(const omx_pad* pads, int count, float dt) {
    (void)count;
    bool demo = omx_demo();
    omx_music_intensity(intensity());
    update_one(g_cap.p[0], pads[0], demo, dt);
    if (g_cap.two) update_one(g_cap.p[1], pads[1], demo, dt);
}

void capsule_shutdown() {}

const omx_game GAME_CAPSULE = {
    .id = "capsule",
    .title = "GERM GAUNTLET",
    .subtitle = "MATCH VIRUSES",
    .hint = "LINE UP FOUR OF A COLOUR TO CLEAR IT",
    .max_players = 2,
    .init = capsule_init,
    .update = capsule_update,
    .draw = capsule_draw,
    .shutdown = capsule_shutdown,
    .debug = capsule_debug,
    .tune = &CAPSULE_TUNE,
    .draw_miniature = capsule_draw_miniature,
    .state =
        [] {
            return omx_state_ref{&capsule::game(), sizeof(capsule::capsule_state)};
        },
};
