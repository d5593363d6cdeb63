// The launcher screen: one framed container per game with an animated
// miniature, title and subtitle, the players line, the hint and the help
// lines. It reads player 1's new presses, writes the chosen index and paints
// the whole canvas. Each game draws its own miniature. B, select and Escape
// belong to the shell, and so does playing the launcher tune (tune.cpp);
// nothing here touches the window or a device.
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "audio/sound.h"
#include "gfx/canvas.h"
#include "gfx/look.h"
#include "launcher/launcher.h"
#include "launcher/layout.h"

namespace {

using namespace omx_launcher_layout;

void container(omx_canvas* c, const omx_launcher* l, const omx_game* g, int i, int L) {
    const bool lit = i == l->sel;
    int top = CONTAINER_TOP;
    if (lit) {
        top += static_cast<int>(2.0f * sinf(4.0f * l->t));  // the highlighted box bobs
        omx_rect(c, L, top, CONTAINER_W, CONTAINER_H, 0xff252e42);
        if (l->row != 0) {
            omx_frame(c, L, top, CONTAINER_W, CONTAINER_H, OMX_DIM);
        } else {
            omx_frame(c, L, top, CONTAINER_W, CONTAINER_H, OMX_GOLD);
            int m = static_cast<int>(sinf(6.0f * l->t) * 90.0f) + 128;
            m = m < 0 ? 0 : m > 255 ? 255 : m;
            omx_frame(
                c, L + 1, top + 1, CONTAINER_W - 2, CONTAINER_H - 2,
                0xff000000u | static_cast<uint32_t>(m) << 16 | static_cast<uint32_t>(m >> 1) << 8);
        }
    } else {
        omx_box(c, L, top, CONTAINER_W, CONTAINER_H, 0xff161b26, 0xff2a3345);
    }
    if (g->draw_miniature) g->draw_miniature(c, L, top, l->t);
    omx_text_center(c, L + CONTAINER_W / 2, top + 80, g->title, lit ? OMX_WHITE : OMX_DIM, 1);
    if (g->subtitle)
        omx_text_center(c, L + CONTAINER_W / 2, top + 92, g->subtitle, lit ? OMX_BLUE : OMX_FAINT,
                        1);
}

}  // namespace

void omx_launcher_tagline(int count, char* out, size_t size) {
    char digits[16];
    const char* games = digits;
    if (count >= 0 && count <= MAX_GAMES)
        games = GAME_COUNTS[count];
    else
        std::snprintf(digits, sizeof digits, "%d GAMES", count);
    std::snprintf(out, size, TAGLINE_FORMAT, games);
}

void omx_launcher_init(omx_launcher* l) {
    l->sel = 0;
    l->row = 0;
    l->t = 0.0f;
}

bool omx_launcher_valid(const omx_launcher* l, int game_count) {
    return l->sel >= 0 && l->sel < (game_count > 0 ? game_count : 1) &&
           (l->row == 0 || l->row == 1) && std::isfinite(l->t) && l->t >= 0.0f &&
           l->t <= OMX_LAUNCHER_MAX_T;
}

// Each step sees the one before: up/down first picks which row the rest of
// the frame's presses act on, and only one of the two rows acts.
void omx_launcher_update(omx_launcher* l, const omx_pad* pads, int, int game_count, int32_t* chosen,
                         float dt, bool online_row) {
    const omx_pad& p = pads[0];
    l->t += dt;
    if (p.pressed[BTN_UP] || p.pressed[BTN_DOWN]) {
        if (!online_row || l->row == 0)
            l->row = l->row == 0 ? 1 : 0;
        else if (l->row == 1)
            l->row = p.pressed[BTN_DOWN] ? 2 : 0;
        else
            l->row = p.pressed[BTN_UP] ? 1 : 0;
        omx_sfx(560, 35, 30);
    }
    const bool go = p.pressed[BTN_A] || p.pressed[BTN_START];
    if (l->row == 2) {
        if (go) {
            omx_sfx(880, 90, 45);
            if (chosen) *chosen = OMX_LAUNCHER_ONLINE;
        }
    } else if (l->row == 1) {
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
        if (p.pressed[BTN_LEFT] && game_count > 0) {
            l->sel = l->sel > 0 ? (l->sel - 1) % game_count : game_count - 1;
            omx_sfx(660, 35, 30);
        }
        if (p.pressed[BTN_RIGHT] && game_count > 0) {
            l->sel = (l->sel + 1) % game_count;
            omx_sfx(660, 35, 30);
        }
        if (go) {
            omx_sfx(880, 90, 45);
            if (chosen) *chosen = l->sel;
        }
    }
}

void omx_launcher_draw(const omx_launcher* l, omx_canvas* c, const omx_game* const* games,
                       int count, bool guest, bool online_row) {
    const float t = l->t;
    omx_gradient(c, 0xff1b2233, 0xff070910);

    // Stars rise 6 pixels a second and wrap from the top to the bottom.
    for (int i = 0; i < 26; ++i) {
        const int x = (97 * i + 13) % OMX_CANVAS_W;
        const int y0 = (53 * i + 7) % OMX_CANVAS_H;
        const int y =
            (static_cast<int>(static_cast<float>(y0) - 6.0f * t) % OMX_CANVAS_H + OMX_CANVAS_H) %
            OMX_CANVAS_H;
        const uint32_t g = static_cast<uint32_t>(29 * i) % 90;
        omx_px(c, x, y, 0xff000000u | (60 + g) << 16 | (60 + g) << 8 | (80 + g));
    }

    omx_text_center(c, 161, 11, HEADING, 0xff0a0c13, 2);  // shadow
    omx_text_center(c, 160, 10, HEADING, OMX_WHITE, 2);
    char tagline[48];
    omx_launcher_tagline(count, tagline, sizeof tagline);
    omx_text_center(c, 160, 30, tagline, OMX_DIM, 1);

    // Containers 92 wide, 6 apart, the row centred.
    const card_row row = cards_for(count, l->sel);
    for (int k = 0; k < row.shown; ++k)
        container(c, l, games[row.first + k], row.first + k, row.left + CONTAINER_STEP * k);
    if (row.first > 0) omx_text(c, MORE_LEFT_X, MORE_Y, "<", OMX_DIM, 1);
    if (row.first + row.shown < count) omx_text(c, MORE_RIGHT_X, MORE_Y, ">", OMX_DIM, 1);

    // The players line and hint belong to the highlighted game, if it exists.
    if (l->sel >= 0 && l->sel < count) {
        const omx_game* g = games[l->sel];
        if (g->max_players > 1) {
            char buf[32];
            std::snprintf(buf, sizeof buf, PLAYERS_FORMAT, omx_players());
            omx_text_center(c, 160, PLAYERS_Y, buf, l->row == 1 ? OMX_GOLD : OMX_WHITE, 1);
        } else {
            omx_text_center(c, 160, PLAYERS_Y, ONE_PLAYER, l->row == 1 ? OMX_GOLD : OMX_DIM, 1);
        }
        if (g->hint)
            omx_text_center(c, 160, online_row ? HINT_Y_WITH_ONLINE : HINT_Y, g->hint, OMX_DIM, 1);
    }
    if (online_row) omx_text_center(c, 160, ONLINE_Y, ONLINE, l->row == 2 ? OMX_GOLD : OMX_BLUE, 1);

    omx_hline(c, 0, 206, OMX_CANVAS_W, 0xff1e2433);
    omx_text_center(c, 160, 212, omx_prompt_text(guest ? GUEST_HELP : HELP), OMX_STEEL, 1);
    omx_text_center(c, 160, 224, KEYS, OMX_FAINT, 1);
}
