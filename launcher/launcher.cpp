// The launcher screen: one framed container per game with an animated
// miniature, title and subtitle, the players line, the hint and the help
// lines. It reads player 1's new presses, writes the chosen index and paints
// the whole canvas. B, select and Escape belong to the shell, and so does the
// launcher tune; nothing here touches the window or a device.
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "audio/sound.h"
#include "gfx/canvas.h"
#include "launcher/launcher.h"

namespace {

// Block colours of the falling-blocks miniature and virus colours of the
// capsule one.
constexpr uint32_t COL[5] = {0xff4ac8e8, 0xffecc448, 0xffc06ce0, 0xff5cc96e, 0xffe23e32};
constexpr uint32_t VC[3] = {0xff5cc96e, 0xffe23e32, 0xffecc448};

// The stack of the falling-blocks miniature, column heights left to right.
constexpr int STACK[7] = {1, 1, 3, 4, 3, 1, 1};

constexpr int CONTAINER_W = 92;
constexpr int CONTAINER_H = 110;

void cell(omx_canvas* c, int x, int y, uint32_t colour) {
    omx_rect(c, x, y, 6, 6, colour);
}

void mini_blocks(omx_canvas* c, int L, int top, float t) {
    omx_rect(c, L + 21, top + 12, 49, 50, 0xff0b0e16);
    omx_frame(c, L + 20, top + 11, 51, 52, 0xff3a465e);
    for (int m = 0; m < 7; ++m)
        for (int j = 0; j < STACK[m]; ++j)
            cell(c, L + 21 + 7 * m, top + 55 - 7 * j, COL[(m + j) % 5]);
    // A T that falls 26 pixels a second through a 28-pixel span, then starts over.
    const int fy = top + 12 + static_cast<int>(26.0f * t) % 28;
    cell(c, L + 42, fy, 0xffc06ce0);
    cell(c, L + 49, fy, 0xffc06ce0);
    cell(c, L + 56, fy, 0xffc06ce0);
    cell(c, L + 49, fy + 7, 0xffc06ce0);
}

void mini_capsule(omx_canvas* c, int L, int top, float t) {
    omx_rect(c, L + 25, top + 12, 42, 50, 0xff0b0e16);
    omx_frame(c, L + 24, top + 11, 44, 52, 0xff8a94a8);
    cell(c, L + 25, top + 55, 0xffe23e32);
    cell(c, L + 32, top + 55, 0xffecc448);
    cell(c, L + 39, top + 55, 0xffe23e32);
    cell(c, L + 46, top + 55, 0xffecc448);
    cell(c, L + 25, top + 48, 0xffecc448);
    cell(c, L + 32, top + 48, 0xff4a9ee2);
    // Each virus blinks on its own phase: dimmed and eyeless while its wave is low.
    for (int j = 0; j < 3; ++j) {
        const int x = L + 26 + 14 * j, y = top + 20 + 7 * (j % 2);
        const float s = sinf(0.7f * static_cast<float>(j) + 2.4f * t);
        if (s > -0.3f) {
            cell(c, x, y, VC[j]);
            omx_px(c, x + 2, y + 2, 0xff10141c);
            omx_px(c, x + 4, y + 2, 0xff10141c);
        } else {
            cell(c, x, y, 0xff2a303e);
        }
    }
    const int fy = top + 12 + static_cast<int>(22.0f * t) % 28;
    cell(c, L + 39, fy, 0xffe23e32);
    cell(c, L + 39, fy + 7, 0xffecc448);
}

void mini_runner(omx_canvas* c, int L, int top, float t) {
    omx_rect(c, L + 12, top + 54, 68, 4, 0xff5a8c3e);   // grass
    omx_rect(c, L + 12, top + 58, 68, 10, 0xff7a4a28);  // earth
    for (int k = 0; k < 3; ++k) omx_rect(c, L + 20 + 12 * k, top + 20, 11, 11, 0xffc05a30);
    const int q = static_cast<int>(2.0f * sinf(3.0f * t));
    omx_rect(c, L + 56, top + 20 + q, 11, 11, 0xffecc448);
    omx_text(c, L + 59, top + 23 + q, "?", 0xff5a4010, 1);
    const int w = static_cast<int>(fabsf(sinf(4.0f * t)) * 5.0f) + 2;  // the coin's edge-on width
    omx_rect(c, L + 74 - w / 2, top + 30, w, 8, 0xffecc448);
    omx_rect(c, L + 28, top + 38, 6, 4, 0xff4a2c18);  // hair
    omx_rect(c, L + 28, top + 41, 6, 5, 0xfff2c8a0);  // face
    omx_rect(c, L + 27, top + 46, 8, 5, 0xffe23e32);  // body
    if (static_cast<int>(8.0f * t) % 2 != 0) {        // stride
        omx_rect(c, L + 26, top + 51, 4, 3, 0xff3a4a8c);
        omx_rect(c, L + 31, top + 51, 4, 3, 0xff3a4a8c);
    } else {  // closed
        omx_rect(c, L + 28, top + 51, 3, 3, 0xff3a4a8c);
        omx_rect(c, L + 32, top + 51, 3, 3, 0xff3a4a8c);
    }
}

void container(omx_canvas* c, const omx_launcher* l, const omx_game* g, int i, int L) {
    const bool lit = i == l->sel;
    int top = 46;
    if (lit) {
        top += static_cast<int>(2.0f * sinf(4.0f * l->t));  // the highlighted box bobs
        omx_rect(c, L, top, CONTAINER_W, CONTAINER_H, 0xff252e42);
        if (l->row == 1) {
            omx_frame(c, L, top, CONTAINER_W, CONTAINER_H, 0xff6c778c);
        } else {
            omx_frame(c, L, top, CONTAINER_W, CONTAINER_H, 0xffecc448);
            int m = static_cast<int>(sinf(6.0f * l->t) * 90.0f) + 128;
            m = m < 0 ? 0 : m > 255 ? 255 : m;
            omx_frame(c, L + 1, top + 1, CONTAINER_W - 2, CONTAINER_H - 2,
                      0xff000000u | uint32_t(m) << 16 | uint32_t(m >> 1) << 8);
        }
    } else {
        omx_rect(c, L, top, CONTAINER_W, CONTAINER_H, 0xff161b26);
        omx_frame(c, L, top, CONTAINER_W, CONTAINER_H, 0xff2a3345);
    }
    // The miniature follows the position, not the game's id.
    if (i == 0)
        mini_blocks(c, L, top, l->t);
    else if (i == 1)
        mini_capsule(c, L, top, l->t);
    else
        mini_runner(c, L, top, l->t);
    omx_text_center(c, L + 46, top + 80, g->title, lit ? 0xfff2f6ff : 0xff6c778c, 1);
    if (g->subtitle)
        omx_text_center(c, L + 46, top + 92, g->subtitle, lit ? 0xff4a9ee2 : 0xff4a5468, 1);
}

}  // namespace

void omx_launcher_init(omx_launcher* l) {
    l->sel = 0;
    l->row = 0;
    l->t = 0.0f;
}

// Each step sees the one before: up/down first picks which row the rest of
// the frame's presses act on, and only one of the two rows acts.
void omx_launcher_update(omx_launcher* l, const omx_pad* pads, int, int32_t* chosen, float dt) {
    const omx_pad& p = pads[0];
    l->t += dt;
    if (p.pressed[BTN_UP] || p.pressed[BTN_DOWN]) {
        l->row ^= 1;
        omx_sfx(560, 35, 30);
    }
    const bool go = p.pressed[BTN_A] || p.pressed[BTN_START];
    if (l->row == 1) {
        if (p.pressed[BTN_LEFT] || p.pressed[BTN_RIGHT]) {
            omx_set_players(omx_players() == 1 ? 2 : 1);
            omx_sfx(720, 35, 30);
        }
        // On the players line A only hands the focus back; the next press starts.
        if (go) {
            l->row = 0;
            omx_sfx(660, 35, 30);
        }
    } else if (l->row == 0) {
        if (p.pressed[BTN_LEFT]) {
            l->sel = (l->sel + 2) % 3;
            omx_sfx(660, 35, 30);
        }
        if (p.pressed[BTN_RIGHT]) {
            l->sel = (l->sel + 1) % 3;
            omx_sfx(660, 35, 30);
        }
        if (go) {
            omx_sfx(880, 90, 45);
            if (chosen) *chosen = l->sel;
        }
    }
}

void omx_launcher_draw(const omx_launcher* l, omx_canvas* c, const omx_game* const* games,
                       int count) {
    const float t = l->t;
    omx_gradient(c, 0xff1b2233, 0xff070910);

    // Stars rise 6 pixels a second and wrap from the top to the bottom.
    for (int i = 0; i < 26; ++i) {
        const int x = (97 * i + 13) % 320;
        const int y0 = (53 * i + 7) % 240;
        const int y = (static_cast<int>(static_cast<float>(y0) - 6.0f * t) % 240 + 240) % 240;
        const uint32_t g = uint32_t(29 * i) % 90;
        omx_px(c, x, y, 0xff000000u | (60 + g) << 16 | (60 + g) << 8 | (80 + g));
    }

    omx_text_center(c, 161, 11, "OMBRIX", 0xff0a0c13, 2);  // shadow
    omx_text_center(c, 160, 10, "OMBRIX", 0xfff2f6ff, 2);
    omx_text_center(c, 160, 30, "THREE GAMES - ONE LAUNCHER", 0xff6c778c, 1);

    // Containers 92 wide, 6 apart, the row centred. The edges are computed
    // wide; a container so far off that its own offsets could overflow is
    // skipped, as nothing of it could reach the canvas.
    if (count > 0) {
        const int64_t left = (int64_t{326} - int64_t{98} * count) >> 1;
        for (int i = 0; i < count; ++i) {
            const int64_t L = left + int64_t{98} * i;
            if (L < -(int64_t{1} << 30) || L > (int64_t{1} << 30)) continue;
            container(c, l, games[i], i, static_cast<int>(L));
        }
    }

    // The players line and hint belong to the highlighted game, if it exists.
    if (l->sel >= 0 && l->sel < count) {
        const omx_game* g = games[l->sel];
        if (g->max_players > 1) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "PLAYERS  < %d >", omx_players());
            omx_text_center(c, 160, 172, buf, l->row == 1 ? 0xffecc448 : 0xfff2f6ff, 1);
        } else {
            omx_text_center(c, 160, 172, "1 PLAYER ONLY", l->row == 1 ? 0xffecc448 : 0xff6c778c, 1);
        }
        if (g->hint) omx_text_center(c, 160, 192, g->hint, 0xff6c778c, 1);
    }

    omx_hline(c, 0, 206, 320, 0xff1e2433);
    omx_text_center(c, 160, 212, "DPAD CHOOSE    A START    SELECT OPTIONS", 0xff8a94a8, 1);
    omx_text_center(c, 160, 224, "ESC BACK    F11 FULLSCREEN    F3 SCANLINES", 0xff4a5468, 1);
}
