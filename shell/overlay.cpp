// The options overlay: a modal menu of seven items drawn over the frozen,
// darkened screen. Only player 1 drives it. It is the one place where the
// volumes change, and its QUIT TO MENU is the one way back to the launcher
// that also restarts the launcher tune.
#include "shell/overlay.h"

#include <cstdio>
#include <cstring>

#include "audio/sound.h"
#include "gfx/look.h"
#include "launcher/layout.h"
#include "shell/present.h"
#include "shell/scene.h"

namespace {

omx_overlay_menu g_menu = {false, 0};

// The frozen scene, drawn and darkened once per opening: it cannot change
// while the overlay is open, so later steps copy it instead of drawing it
// again. It is drawn again when the scene itself changes (a game left under
// the overlay shows the launcher).
uint32_t g_under[OMX_CANVAS_W * OMX_CANVAS_H];
bool g_under_valid = false;
int g_under_active = -1;

constexpr int ITEM_COUNT = 7;
constexpr const char* LABELS[ITEM_COUNT] = {
    "RESUME", "SCANLINES", "FULLSCREEN", "MUSIC", "MUSIC VOL", "SOUND VOL", "QUIT TO MENU",
};

// The hint sits inside the frame, under the last item's bar: below the box
// it would fall on the scene's own text.
constexpr int HINT_Y = 75 + 16 * ITEM_COUNT + 1;
constexpr int BOX_H = HINT_Y + 7 + 5 - 53;

const char* on_off(bool on) {
    return on ? "ON" : "OFF";
}

// The highlighted item's response; true for QUIT TO MENU.
bool act(omx_overlay_menu* m, const omx_pad& p1) {
    switch (m->sel) {
        case 0:
            if (p1.pressed[BTN_A]) m->open = false;
            break;
        case 1:
            if (p1.pressed[BTN_A]) omx_set_scanlines(!omx_scanlines());
            break;
        case 2:
            if (p1.pressed[BTN_A]) omx_set_fullscreen(!omx_fullscreen());
            break;
        case 3:
            if (p1.pressed[BTN_A]) omx_set_music_enabled(!omx_music_enabled());
            break;
        case 4:
            if (p1.pressed[BTN_RIGHT])
                omx_set_music_volume(omx_music_volume() + 5);
            else if (p1.pressed[BTN_LEFT])
                omx_set_music_volume(omx_music_volume() - 5);
            break;
        case 5:
            if (p1.pressed[BTN_RIGHT] || p1.pressed[BTN_LEFT]) {
                omx_set_sfx_volume(omx_sfx_volume() + (p1.pressed[BTN_RIGHT] ? 5 : -5));
                omx_sfx(900, 50, 50);  // so the new level is heard
            }
            break;
        case 6:
            if (p1.pressed[BTN_A]) {
                m->open = false;
                return true;
            }
            break;
    }
    return false;
}

}  // namespace

void omx_overlay_menu_draw(const omx_overlay_menu* m, omx_canvas* c) {
    omx_rect(c, 52, 53, 216, BOX_H, 0xFF121620);
    omx_frame(c, 52, 53, 216, BOX_H, OMX_BLUE);
    omx_frame(c, 53, 54, 214, BOX_H - 2, 0xFF252E42);
    omx_text_center(c, 160, 60, "OPTIONS", OMX_WHITE, 1);
    for (int i = 0; i < ITEM_COUNT; ++i) {
        const int y = 75 + 16 * i;
        const bool selected = i == m->sel;
        if (selected) omx_rect(c, 57, y - 4, 206, 14, 0xFF253A52);
        omx_text(c, 64, y, LABELS[i], selected ? OMX_GOLD : 0xFFB8C2D4, 1);
        char value[16];
        value[0] = '\0';
        switch (i) {
            case 1:
                std::snprintf(value, sizeof value, "%s", on_off(omx_scanlines()));
                break;
            case 2:
                std::snprintf(value, sizeof value, "%s", on_off(omx_fullscreen()));
                break;
            case 3:
                std::snprintf(value, sizeof value, "%s", on_off(omx_music_enabled()));
                break;
            case 4:
                std::snprintf(value, sizeof value, "%d%%", omx_music_volume());
                break;
            case 5:
                std::snprintf(value, sizeof value, "%d%%", omx_sfx_volume());
                break;
            default:
                break;
        }
        if (value[0])
            omx_text(c, 254 - omx_text_w(value, 1), y, value, selected ? OMX_WHITE : OMX_STEEL, 1);
    }
    omx_text_center(c, 160, HINT_Y, omx_prompt_text(omx_launcher_layout::OPTIONS_HINT), OMX_DIM, 1);
}

void omx_overlay_menu_open(omx_overlay_menu* m) {
    m->open = true;
    m->sel = 0;  // always opens on RESUME
    omx_sfx(760, 50, 40);
}

bool omx_overlay_menu_act(omx_overlay_menu* m, const omx_pad& p1) {
    if (p1.pressed[BTN_UP]) {
        m->sel = (m->sel + 6) % ITEM_COUNT;
        omx_sfx(620, 30, 30);
    }
    if (p1.pressed[BTN_DOWN]) {
        m->sel = (m->sel + 1) % ITEM_COUNT;
        omx_sfx(620, 30, 30);
    }
    const bool quit = act(m, p1);
    if (p1.pressed[BTN_B]) {
        omx_sfx(380, 40, 30);
        m->open = false;
    }
    return quit;
}

bool omx_overlay_is_open() {
    return g_menu.open;
}
int omx_overlay_sel() {
    return g_menu.sel;
}

void omx_overlay_open() {
    g_under_valid = false;
    omx_overlay_menu_open(&g_menu);
}

void omx_overlay_restore(bool open, int sel) {
    g_menu.open = open;
    g_menu.sel = sel;
    g_under_valid = false;
}

void omx_overlay_step(omx_app* app, const omx_pad pads[2]) {
    if (omx_overlay_menu_act(&g_menu, pads[0])) omx_leave_game(app, LEAVE_TO_MENU);

    if (app->unseen) return;
    // The screen underneath is drawn but not updated, so it shows frozen.
    if (g_under_valid && g_under_active == app->active) {
        std::memcpy(g_canvas.pixels, g_under, sizeof g_under);
    } else {
        omx_draw_scene(app);
        omx_darken(&g_canvas);
        std::memcpy(g_under, g_canvas.pixels, sizeof g_under);
        g_under_valid = true;
        g_under_active = app->active;
    }
    omx_overlay_menu_draw(&g_menu, &g_canvas);
}
