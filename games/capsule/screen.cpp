// The capsule game's screen and debug line. Both only read the players'
// records; every pixel goes through the canvas and text primitives, and the
// whole canvas is painted each frame.
#include <cmath>
#include <cstdio>

#include "games/capsule/capsule_internal.h"
#include "gfx/look.h"

namespace capsule {

namespace {

constexpr uint32_t BOTTLE_BG = OMX_PIT;
constexpr int TOP = 56;  // y of row 0

// The animations: a landed capsule squashes every settled cell to 1 -
// SQUASH_DEPTH; a cleared cell shrinks to CLEAR_SHRINK and blinks between
// full and CLEAR_DIM alpha CLEAR_BLINK times a second; the shake swings
// SHAKE_PX either way at SHAKE_RATE radians a second; viruses hop on a wave
// and the chain notice blinks CHAIN_BLINK times a second.
constexpr float SQUASH_DEPTH = 0.25f;
constexpr float CLEAR_SHRINK = 0.3f;
constexpr float CLEAR_SHRINK_BY = 0.7f;  // 1 - CLEAR_SHRINK
constexpr float CLEAR_BLINK = 30.0f;
constexpr int CLEAR_DIM = 150;
constexpr float SHAKE_RATE = 90.0f;
constexpr float SHAKE_PX = 1.5f;
constexpr float WAVE_RATE = 3.0f;
constexpr float WAVE_STEP = 0.6f;  // phase from one cell to the next
constexpr float CHAIN_BLINK = 6.0f;

// Positions by arrangement: one player, then two players' sides 0 and 1.
struct layout {
    int bottle_x;
    int text_x;
    int next_x[2];
    int centre_x;
};
constexpr layout SOLO = {128, 12, {16, 24}, 160};
constexpr layout SIDES[2] = {{52, 6, {10, 18}, 84}, {204, 272, {276, 284}, 236}};

const layout& layout_of(const state& s, int side) {
    return s.two ? SIDES[side] : SOLO;
}

void draw_bottle(omx_canvas* cv, const state& s, int side) {
    const player& p = s.p[side];
    int dx = 0;
    if (p.shake_t > 0) dx = static_cast<int>(sinf(p.shake_t * SHAKE_RATE) * SHAKE_PX);
    int bx = layout_of(s, side).bottle_x + dx;

    omx_rect(cv, bx - 2, 54, 68, 132, BOTTLE_BG);
    omx_frame(cv, bx - 3, 53, 70, 134, OMX_STEEL);
    omx_frame(cv, bx - 4, 52, 72, 136, OMX_FAINT);

    // Every settled cell squashes to 0.75 as a capsule locks and grows back.
    float squash = p.lock_t > 0 ? 1.0f - (p.lock_t / LOCK_SQUASH) * SQUASH_DEPTH : 1.0f;
    for (int r = 0; r < H; ++r) {
        for (int c = 0; c < W; ++c) {
            int x = bx + 8 * c, y = TOP + 8 * r;
            if (p.flash[r][c] != 0) {
                // A cleared cell shrinks to 0.3 over the clear and flickers.
                float u = 1.0f - p.clear_t / CLEAR_TIME;
                float scale = u < 0 ? 1.0f : u > 1 ? CLEAR_SHRINK : 1.0f - CLEAR_SHRINK_BY * u;
                int alpha = static_cast<int>(CLEAR_BLINK * p.clear_t) % 2 != 0 ? 255 : CLEAR_DIM;
                draw_cell_at(cv, x, y, COLOURS[p.flash[r][c] - 1], alpha, scale);
                continue;
            }
            int32_t v = p.cells[r][c];
            if (v == 0) continue;
            if (v < VIRUS) {
                draw_cell_at(cv, x, y, COLOURS[v - HALF], 255, squash);
                continue;
            }
            // Viruses hop a pixel in a wave travelling across the bottle.
            float w = sinf(WAVE_RATE * p.anim_t + WAVE_STEP * static_cast<float>(r + c));
            int s = static_cast<int>(squash * 8.0f);
            int size = s > 2 ? s : 2;
            int off = (8 - size) / 2;
            int vx = x + off, vy = y + off - (w > 0.5f ? 1 : 0);
            uint32_t colour = COLOURS[v - VIRUS];
            omx_rect(cv, vx, vy, size - 1, size - 1, colour);
            if (s > 5) {
                uint32_t light = omx_lighter(colour);
                omx_hline(cv, vx, vy, size - 1, light);
                omx_vline(cv, vx, vy, size - 1, light);
                omx_px(cv, vx + 2, vy + 3, OMX_INK);
                omx_px(cv, vx + size - 4, vy + 3, OMX_INK);
                omx_hline(cv, vx + 2, vy + 5, size - 5, OMX_INK);
            }
        }
    }

    if (p.phase != PLAYING) return;
    int h[2][2];
    halves(p.rot, p.x, p.y, h);
    for (int i = 0; i < 2; ++i)
        if (h[i][1] >= 0)
            draw_cell_at(cv, bx + 8 * h[i][0], TOP + 8 * h[i][1], COLOURS[p.col[i]], 255, 1.0f);
}

void draw_hud(omx_canvas* cv, const state& s, int side) {
    const player& p = s.p[side];
    const layout& l = layout_of(s, side);
    char num[16];
    omx_text(cv, l.text_x, 62, "SCORE", OMX_DIM, 1);
    std::snprintf(num, sizeof num, "%d", p.score);
    omx_text(cv, l.text_x, 74, num, OMX_WHITE, 1);
    omx_text(cv, l.text_x, 94, "LEVEL", OMX_DIM, 1);
    std::snprintf(num, sizeof num, "%d", p.level);
    omx_text(cv, l.text_x, 106, num, OMX_WHITE, 1);
    omx_text(cv, l.text_x, 126, "VIRUS", OMX_DIM, 1);
    std::snprintf(num, sizeof num, "%d", p.viruses);
    omx_text(cv, l.text_x, 138, num, COLOURS[0], 1);
    omx_text(cv, l.text_x, 158, "NEXT", OMX_DIM, 1);
    for (int i = 0; i < 2; ++i)
        if (p.next[i] >= 0) draw_cell_at(cv, l.next_x[i], 166, COLOURS[p.next[i]], 255, 1.0f);

    if (p.chain_t > 0) {
        char line[24];
        std::snprintf(line, sizeof line, "CHAIN %d", p.chain_shown);
        uint32_t colour = static_cast<int>(CHAIN_BLINK * p.chain_t) % 2 != 0 ? OMX_GOLD : OMX_WHITE;
        omx_text_center(cv, l.centre_x, 42, line, colour, 1);
    }
}

// The texts that name a button, in both spellings.
// Each bottle restarts by its own player's A: on the keyboard, X or N.
constexpr omx_prompt RESTART[2] = {{"A TO RESTART", "X TO RESTART"},
                                   {"A TO RESTART", "N TO RESTART"}};
constexpr omx_prompt START = {"START", "ENTER"};
constexpr const char* BANNERS[] = {"LEVEL CLEAR", "BOTTLE FULL"};
constexpr int PANEL_ROOM = OMX_CANVAS_W - 236 - 4;

int banner_w(const char* text) {
    return omx_text_w(text, 1) + 22;
}

void draw_banner(omx_canvas* cv, const state& s, int side) {
    const player& p = s.p[side];
    if (p.phase != FULL && p.phase != LEVEL_CLEAR) return;
    bool won = p.phase == LEVEL_CLEAR;
    const char* text = won ? BANNERS[0] : BANNERS[1];
    uint32_t colour = won ? OMX_GREEN : OMX_RED;
    int w = banner_w(text);
    int cx = layout_of(s, side).centre_x;
    omx_box(cv, cx - w / 2, 192, w, 26, OMX_INK, colour);
    omx_text_center(cv, cx, 196, text, colour, 1);
    // After a level clear A leads on to the next level; the words stay.
    omx_text_center(cv, cx, 207, omx_prompt_text(RESTART[omx_keys_of(side)]), OMX_DIM, 1);
}

}  // namespace

void draw_cell_at(omx_canvas* cv, int x, int y, uint32_t colour, int alpha, float scale) {
    int s = static_cast<int>(scale * 8.0f);
    int size = s > 2 ? s : 2;
    int off = (8 - size) / 2;  // a shrunken cell stays centred in its slot
    if (alpha != 255) {
        uint32_t mixed = 0xff000000u;
        for (int i = 0; i < 3; ++i) {
            uint32_t ch = (colour >> (8 * i)) & 0xff;
            uint32_t bg = (BOTTLE_BG >> (8 * i)) & 0xff;
            uint32_t a = static_cast<uint32_t>(alpha);
            mixed |= ((ch * a + bg * (255 - a)) / 255) << (8 * i);
        }
        colour = mixed;
    }
    omx_rect(cv, x + off, y + off, size - 1, size - 1, colour);
    if (s > 5) {
        uint32_t light = omx_lighter(colour);
        omx_hline(cv, x + off, y + off, size - 1, light);
        omx_vline(cv, x + off, y + off, size - 1, light);
    }
}

void labels(omx_label_fn fn, void* ctx) {
    fn({"prompt", START.pad, PANEL_ROOM, 1, false}, ctx);
    fn({"prompt", START.keys, PANEL_ROOM, 1, false}, ctx);
    for (const char* b : BANNERS) {
        for (const omx_prompt& p : RESTART) {
            fn({"banner prompt", p.pad, banner_w(b) - 2, 1, false}, ctx);
            fn({"banner prompt", p.keys, banner_w(b) - 2, 1, false}, ctx);
        }
    }
}

void draw(const state& s, omx_canvas* cv) {
    omx_gradient(cv, 0xff10182a, 0xff060810);
    omx_text_center(cv, 160, 16, "GERM GAUNTLET", OMX_BLUE, 2);
    const int sides = s.two ? 2 : 1;
    for (int side = 0; side < sides; ++side) {
        draw_bottle(cv, s, side);
        draw_hud(cv, s, side);
    }
    if (s.two) {
        omx_text_center(cv, 160, 96, "P1", OMX_BLUE, 1);
        omx_text_center(cv, 160, 108, "VS", OMX_DIM, 1);
        omx_text_center(cv, 160, 120, "P2", OMX_GREEN, 1);
    } else {
        // A controller's names once one is in use; until then as always.
        const bool pad = omx_prompt_device() == OMX_DEVICE_PAD;
        omx_text(cv, 236, 62, pad ? "DPAD" : "ARROWS", OMX_BLUE, 1);
        omx_text(cv, 236, 74, pad ? "A B ROTATE" : "X Z ROTATE", OMX_DIM, 1);
        omx_text(cv, 236, 86, "DOWN DROP", OMX_DIM, 1);
        omx_text(cv, 236, 106, omx_prompt_text(START), OMX_GOLD, 1);
        omx_text(cv, 236, 118, "OPTIONS", OMX_DIM, 1);
    }
    for (int side = 0; side < sides; ++side) draw_banner(cv, s, side);
}

void debug(const state& s, char* buf, int size) {
    if (!buf || size <= 0) return;
    size_t n = static_cast<size_t>(size);
    const player &a = s.p[0], &b = s.p[1];
    if (s.two)
        std::snprintf(buf, n, "P1 sc=%d viruses=%d | P2 sc=%d viruses=%d", a.score, a.viruses,
                      b.score, b.viruses);
    else
        std::snprintf(buf, n, "sc=%d lv=%d viruses=%d cleared=%d state=%d", a.score, a.level,
                      a.viruses, a.cleared, a.phase);
}

}  // namespace capsule
