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
#include "shell/input.h"
#include "shell/present.h"
#include "shell/scene.h"

namespace {

constexpr int ITEM_COUNT = 7;
constexpr const char* LABELS[ITEM_COUNT] = {
    "RESUME", "SCANLINES", "FULLSCREEN", "MUSIC", "MUSIC VOL", "SOUND VOL", "QUIT TO MENU",
};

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

constexpr omx_prompt CONTROLS_BACK = {"A OR B BACK", "X OR Z BACK"};

// The window's own row under the items: L's controls screen and R's
// computer opponent, in the spelling of the device in use.
constexpr int EXTRA_ROW_H = 16;
// In a window the box also takes the hint in, at the row after its own, so
// that the hint covers nothing of the screen underneath.
constexpr int WINDOW_HINT_Y = 75 + 16 * 8;
constexpr int WINDOW_EXTRA_H = 2 * EXTRA_ROW_H;
constexpr omx_prompt CONTROLS_KEY = {"LB CONTROLS", "Q CONTROLS"};
constexpr omx_prompt COMPUTER_KEY = {"RB COMPUTER", "E COMPUTER"};

void draw_extra_row(omx_canvas* c, int cpu) {
    const int y = 75 + 16 * ITEM_COUNT;
    omx_text(c, 64, y, omx_prompt_text(CONTROLS_KEY), OMX_STEEL, 1);
    if (cpu < OMX_CPU_OFF || cpu > OMX_CPU_HARD) return;
    char text[32];
    std::snprintf(text, sizeof text, "%s %s", omx_prompt_text(COMPUTER_KEY), OMX_CPU_NAMES[cpu]);
    for (char* p = text; *p; ++p)
        if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
    omx_text(c, 254 - omx_text_w(text, 1), y, text, OMX_STEEL, 1);
}

// Every pad button with the keys of both players and the controller's
// buttons that hold it, from the maps the devices are read by.
void draw_controls(omx_canvas* c) {
    omx_rect(c, 6, 6, 308, 228, 0xFF121620);
    omx_frame(c, 6, 6, 308, 228, OMX_BLUE);
    omx_text_center(c, 160, 12, "CONTROLS", OMX_WHITE, 1);
    constexpr int NAME_X = 14, P1_X = 62, P2_X = 138, PAD_X = 200;
    omx_text(c, P1_X, 26, "PLAYER 1", OMX_GOLD, 1);
    omx_text(c, P2_X, 26, "PLAYER 2", OMX_GOLD, 1);
    omx_text(c, PAD_X, 26, "CONTROLLER", OMX_GOLD, 1);
    for (int b = 0; b < BTN_COUNT; ++b) {
        const int y = 38 + 11 * b;
        char name[16];
        std::snprintf(name, sizeof name, "%s", BTN_NAMES[b]);
        for (char* p = name; *p; ++p) *p = static_cast<char>(*p - 'a' + 'A');
        omx_text(c, NAME_X, y, name, OMX_STEEL, 1);
        char keys[64];
        omx_key_names(0, b, 1, keys, sizeof keys);
        omx_text(c, P1_X, y, keys, OMX_WHITE, 1);
        omx_key_names(1, b, 2, keys, sizeof keys);
        omx_text(c, P2_X, y, keys[0] ? keys : "-", OMX_WHITE, 1);
        omx_controller_names(b, keys, sizeof keys);
        omx_text(c, PAD_X, y, keys, OMX_WHITE, 1);
    }
    omx_text(c, NAME_X, 150, OMX_SHARED_KEYS_NOTE, OMX_STEEL, 1);
    int y = 164;
    for (const char* line : OMX_WINDOW_KEYS) {
        omx_text(c, NAME_X, y, line, OMX_WHITE, 1);
        y += 11;
    }
    omx_text_center(c, 160, 222, omx_prompt_text(CONTROLS_BACK), OMX_DIM, 1);
}

}  // namespace

void omx_overlay_menu_draw(const omx_overlay_menu* m, omx_canvas* c, int cpu) {
    if (m->controls) {
        draw_controls(c);
        return;
    }
    // Headless, scripted and replayed runs show the box as it always was.
    const bool window = omx_prompt_device() != OMX_DEVICE_NONE;
    const int extra = window ? WINDOW_EXTRA_H : 0;
    omx_rect(c, 52, 53, 216, 134 + extra, 0xFF121620);
    omx_frame(c, 52, 53, 216, 134 + extra, OMX_BLUE);
    omx_frame(c, 53, 54, 214, 132 + extra, 0xFF252E42);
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
    if (window) draw_extra_row(c, cpu);
    omx_text_center(c, 160, window ? WINDOW_HINT_Y : 194,
                    omx_prompt_text(omx_launcher_layout::OPTIONS_HINT), OMX_DIM, 1);
}

void omx_overlay_menu_open(omx_overlay_menu* m) {
    m->open = true;
    m->sel = 0;  // always opens on RESUME
    m->controls = false;
    omx_sfx(760, 50, 40);
}

bool omx_overlay_menu_act(omx_overlay_menu* m, const omx_pad& p1) {
    // The controls screen takes the step's presses while it shows.
    if (m->controls) {
        if (p1.pressed[BTN_A] || p1.pressed[BTN_B] || p1.pressed[BTN_L]) {
            m->controls = false;
            omx_sfx(380, 40, 30);
        }
        return false;
    }
    if (p1.pressed[BTN_L]) {
        m->controls = true;
        omx_sfx(760, 50, 40);
        return false;
    }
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

bool omx_overlay_is_open(const omx_app* app) {
    return app->overlay.menu.open;
}
int omx_overlay_sel(const omx_app* app) {
    return app->overlay.menu.sel;
}

void omx_overlay_open(omx_app* app) {
    app->overlay.under_valid = false;
    omx_overlay_menu_open(&app->overlay.menu);
}

bool omx_overlay_controls(const omx_app* app) {
    return app->overlay.menu.controls;
}

void omx_overlay_restore(omx_app* app, bool open, int sel, bool controls) {
    app->overlay.menu = {open, sel, controls};
    app->overlay.under_valid = false;
}

void omx_overlay_step(omx_app* app, const omx_pad pads[2]) {
    omx_overlay& o = app->overlay;
    // The computer takes player 2, so two play from the next game on (or at
    // once in a game of two).
    if (!o.menu.controls && pads[0].pressed[BTN_R] && !app->online) {
        app->cpu = (app->cpu + 1) % (OMX_CPU_HARD + 1);
        if (app->cpu != OMX_CPU_OFF) omx_set_players(2);
        omx_sfx(720, 35, 30);
    }
    if (omx_overlay_menu_act(&o.menu, pads[0])) omx_leave_game(app, LEAVE_TO_MENU);

    if (app->unseen) return;
    // The screen underneath is drawn but not updated, so it shows frozen.
    if (o.under_valid && o.under_active == app->active) {
        std::memcpy(g_canvas.pixels, o.under, sizeof o.under);
    } else {
        omx_draw_scene(app);
        omx_darken(&g_canvas);
        std::memcpy(o.under, g_canvas.pixels, sizeof o.under);
        o.under_valid = true;
        o.under_active = app->active;
    }
    omx_overlay_menu_draw(&o.menu, &g_canvas, app->online ? -1 : app->cpu);
}
