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

// Red, yellow, blue.
const uint32_t COLOURS[COLOURS_N] = {OMX_RED, OMX_GOLD, OMX_BLUE};

namespace {

// The game's one state record; only the descriptor's entry points reach it.
state g_state;

// Colour for matching: a half and a virus of one colour match each other.
int match_colour(int32_t code) {
    return code >= VIRUS ? code - VIRUS : code - HALF;
}

void pick_next(player& p) {
    p.next[0] = omx_rand_below(COLOURS_N);
    p.next[1] = omx_rand_below(COLOURS_N);
}

}  // namespace

state& instance() {
    return g_state;
}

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

bool fits(const int32_t cells[H][W], int rot, int x, int y) {
    int h[2][2];
    halves(rot, x, y, h);
    for (auto& cell : h) {
        int c = cell[0], r = cell[1];
        if (c < 0 || c >= W || r >= H) return false;
        // A half above the bottle always fits.
        if (r >= 0 && cells[r][c] != 0) return false;
    }
    return true;
}

void start_level(player& p, int level) {
    std::memset(p.cells, 0, sizeof p.cells);
    std::memset(p.flash, 0, sizeof p.flash);
    p.level = level;

    const int want = std::min(VIRUSES_BASE + VIRUSES_PER_LEVEL * level, VIRUSES_MAX);
    int placed = 0;
    for (int attempt = 0; attempt < VIRUS_ATTEMPTS && placed < want; ++attempt) {
        int c = omx_rand_below(W);
        int r = omx_rand_below(H - VIRUS_TOP) + VIRUS_TOP;
        if (p.cells[r][c] != 0) continue;
        // The colour is drawn only for a free cell.
        p.cells[r][c] = omx_rand_below(COLOURS_N) + VIRUS;
        ++placed;
    }
    int n = 0;
    for (auto& row : p.cells)
        for (int32_t v : row) n += v >= VIRUS;
    p.viruses = n;

    p.phase = PLAYING;
    p.clear_t = 0;
    p.chain = 0;
    p.chain_t = 0;
    p.chain_shown = 0;
    p.shake_t = 0;
    p.lock_t = 0;
    p.cleared = 0;
    p.fall_int = std::max(FALL_MIN, FALL_FIRST - FALL_STEP * static_cast<float>(level - 1));

    // No preview yet: the first capsule draws its own colours, then the preview's.
    p.next[0] = p.next[1] = -1;
    new_capsule(p);
}

void new_capsule(player& p) {
    if (p.next[0] < 0) pick_next(p);
    p.col[0] = p.next[0];
    p.col[1] = p.next[1];
    p.rot = 0;
    p.x = BIRTH_X;
    p.y = 0;
    p.fall_t = 0;
    pick_next(p);
    if (!fits(p.cells, p.rot, p.x, p.y)) p.phase = FULL;
}

namespace {

// Marks the runs of RUN or more cells of one colour along one line of `len`
// cells from (r, c), stepping by (dr, dc); returns how many it marked.
int mark_runs(const player& p, bool mark[H][W], int r, int c, int dr, int dc, int len) {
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
        if (n >= RUN) {
            for (int j = i; j < i + n; ++j) mark[r + j * dr][c + j * dc] = true;
            total += n;
        }
        i += n;
    }
    return total;
}

}  // namespace

bool begin_clear(player& p) {
    bool mark[H][W] = {};
    int total = 0;

    // Rows, then columns, both on the cells as they stand: a cell in a row
    // run and a column run is counted twice.
    for (int r = 0; r < H; ++r) total += mark_runs(p, mark, r, 0, 0, 1, W);
    for (int c = 0; c < W; ++c) total += mark_runs(p, mark, 0, c, 1, 0, H);
    if (total == 0) return false;

    int killed = 0;
    for (int r = 0; r < H; ++r) {
        for (int c = 0; c < W; ++c) {
            if (!mark[r][c]) continue;
            p.flash[r][c] = match_colour(p.cells[r][c]) + 1;
            killed += p.cells[r][c] >= VIRUS;
            p.cells[r][c] = 0;
        }
    }
    p.shake_t = SHAKE_TIME;
    // Each further clear of a cascade doubles the points per cell. Summed
    // wide and held at the int range, so no cascade can overflow the score.
    int64_t sum = int64_t{p.score} + (CELL_POINTS << p.chain) * total;
    p.score = static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX));
    p.chain += 1;
    p.viruses = std::max(p.viruses - killed, 0);
    p.cleared += killed;
    p.phase = CLEARING;
    p.clear_t = CLEAR_TIME;
    if (killed > 0) {
        p.chain_t = CHAIN_NOTICE;
        p.chain_shown = p.cleared;
    }
    omx_sfx(p.chain == 1 ? SFX_CLEAR : SFX_CASCADE);
    return true;
}

void settle(player& p) {
    for (bool moved = true; moved;) {
        moved = false;
        for (int c = 0; c < W; ++c) {
            int land = H - 1;
            for (int r = H - 1; r >= 0; --r) {
                int32_t v = p.cells[r][c];
                if (v == 0) continue;
                if (v >= VIRUS) {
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

void lock(player& p) {
    int h[2][2];
    halves(p.rot, p.x, p.y, h);
    for (int i = 0; i < 2; ++i) {
        int c = h[i][0], r = h[i][1];
        if (c >= 0 && c < W && r >= 0 && r < H) p.cells[r][c] = p.col[i] + HALF;
    }
    p.lock_t = LOCK_SQUASH;
    p.chain = 0;
    if (begin_clear(p)) return;
    omx_sfx(SFX_LOCK);
    new_capsule(p);
}

void play(player& p, const omx_pad& human, bool demo, float dt) {
    p.fall_t += dt;
    if (p.fall_t >= p.fall_int) {
        p.fall_t = 0;
        if (fits(p.cells, p.rot, p.x, p.y + 1)) {
            p.y += 1;
        } else {
            lock(p);
            return;
        }
    }
    // The demo's pad is chosen here, after gravity, so that it steers the
    // capsule where it now stands.
    const omx_pad pad = demo ? autopilot(p) : human;
    // Each step sees the one before; a move or turn that does not fit is
    // simply dropped, with no kick and no second try.
    if (pad.pressed[BTN_LEFT] && fits(p.cells, p.rot, p.x - 1, p.y)) p.x -= 1;
    if (pad.pressed[BTN_RIGHT] && fits(p.cells, p.rot, p.x + 1, p.y)) p.x += 1;
    if (pad.pressed[BTN_A] && fits(p.cells, (p.rot + 1) & 3, p.x, p.y)) p.rot = (p.rot + 1) & 3;
    if (pad.pressed[BTN_B] && fits(p.cells, (p.rot + 3) & 3, p.x, p.y)) p.rot = (p.rot + 3) & 3;
    if (pad.held[BTN_DOWN]) p.fall_t += (demo ? DEMO_DROP_RATE : DROP_RATE) * dt;
}

void clearing(player& p, float dt) {
    p.clear_t -= dt;
    if (p.clear_t > 0) return;
    std::memset(p.flash, 0, sizeof p.flash);
    settle(p);
    if (begin_clear(p)) return;
    p.chain = 0;
    if (p.viruses > 0) {
        p.phase = PLAYING;
        new_capsule(p);
    } else {
        p.phase = LEVEL_CLEAR;
        omx_sfx(SFX_LEVEL_CLEAR);
    }
}

void tick(float& t, float dt) {
    if (t > 0) t -= dt;
}

// The first row from the top holding anything; H for an empty bottle.
int top_row(const player& p) {
    for (int r = 0; r < H; ++r)
        for (int32_t v : p.cells[r])
            if (v != 0) return r;
    return H;
}

}  // namespace

int intensity(const state& s) {
    int top = top_row(s.p[0]);
    if (s.two) top = std::min(top, top_row(s.p[1]));
    return top <= INTENSE_ROW || s.p[0].level > INTENSE_LEVEL ? 1 : 0;
}

// One branch per frame, chosen by the phase as the frame begins: a branch
// that changes the phase leaves the new phase's steps to the next frame.
void update_one(player& p, const omx_pad& pad, bool demo, float dt) {
    p.anim_t += dt;
    tick(p.chain_t, dt);
    tick(p.shake_t, dt);
    tick(p.lock_t, dt);

    switch (p.phase) {
        case FULL:
        case LEVEL_CLEAR:
            // A demo bottle stays on its banner.
            if (demo || !pad.pressed[BTN_A]) return;
            if (p.phase == LEVEL_CLEAR) {
                start_level(p, p.level + 1);
            } else {
                p.score = 0;
                start_level(p, 1);
            }
            omx_sfx(SFX_RESTART);
            return;
        case CLEARING:
            clearing(p, dt);
            return;
        default:
            play(p, pad, demo, dt);
            return;
    }
}

void init(state& s) {
    omx_srand(static_cast<uint32_t>(omx_seed()) ^ SEED_SALT);
    s = state{};
    s.two = omx_players() == 2;
    omx_music_play(&TUNE);
    start_level(s.p[0], 1);
    start_level(s.p[1], 1);
}

void update(state& s, const omx_pad pads[2], bool demo, float dt) {
    omx_music_intensity(intensity(s));
    update_one(s.p[0], pads[0], demo, dt);
    if (s.two) update_one(s.p[1], pads[1], demo, dt);
}

}  // namespace capsule

// The descriptor's entry points are thin wrappers: they alone reach the
// instance.
const omx_game GAME_CAPSULE = {
    .id = "capsule",
    .title = "GERM GAUNTLET",
    .subtitle = "MATCH VIRUSES",
    .hint = "LINE UP FOUR OF A COLOUR TO CLEAR IT",
    .max_players = 2,
    .init = [] { capsule::init(capsule::instance()); },
    .update = [](const omx_pad* pads, int,
                 float dt) { capsule::update(capsule::instance(), pads, omx_demo(), dt); },
    .draw = [](omx_canvas* canvas) { capsule::draw(capsule::instance(), canvas); },
    .shutdown = [] {},
    .debug = [](char* buf, int size) { capsule::debug(capsule::instance(), buf, size); },
    .tune = &capsule::TUNE,
    .draw_miniature = capsule::draw_miniature,
    .state = [] { return omx_state_of(capsule::instance()); },
    .valid_state = capsule::valid_state,
    .labels = capsule::labels,
    .cpu = [](int who, int level,
              int32_t step) { return capsule::cpu(capsule::instance().p[who], level, step); },
    .over =
        [] {
            const capsule::state& s = capsule::instance();
            return s.p[0].phase == capsule::FULL && (!s.two || s.p[1].phase == capsule::FULL);
        },
};
