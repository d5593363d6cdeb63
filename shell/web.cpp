// The browser side of the shell: the canvas follows the size of its parent
// element on the page and the screen's pixel ratio, and the page hears of
// every frame and of every change of what is played. Keys, gamepads, sound
// and fullscreen reach the program through SDL as on the desktop.
#include "shell/web.h"

#include <emscripten.h>

#include <cstring>

#include "core/settings.h"
#include "launcher/layout.h"
#include "shell/app.h"
#include "shell/overlay.h"

namespace {

// The canvas's parent element, or the browser window when there is none.
EM_JS(int, stage_width, (), {
    var c = Module['canvas'];
    return c && c.parentElement ? c.parentElement.clientWidth : window.innerWidth;
});
EM_JS(int, stage_height, (), {
    var c = Module['canvas'];
    return c && c.parentElement ? c.parentElement.clientHeight : window.innerHeight;
});
EM_JS(double, pixel_ratio, (), { return window.devicePixelRatio || 1; });
// The page lays itself out anew for a new pixel ratio: its media query for
// the ratio may be heard late, or not at all until something is redrawn.
EM_JS(void, relayout, (), {
    if (Module['relayout']) Module['relayout']();
});

EM_JS(void, note_shown, (int frame), {
    if (!Module['firstFrameMs']) Module['firstFrameMs'] = performance.now();
    Module['frame'] = frame;
});

EM_JS(void, note_state,
      (const char* game, int players, unsigned seed, int demo, int sel, int row, int overlay), {
          var s = {
              game : UTF8ToString(game),
              players : players,
              seed : seed >>> 0,
              demo : demo != 0,
              launcherSel : sel,
              launcherRow : row,
              overlay : overlay != 0
          };
          Module['state'] = s;
          if (Module['onState']) Module['onState'](s);
      });

// The launcher's game cards in canvas pixels, for the page's taps.
EM_JS(void, note_cards, (int left, int top, int w, int h, int step, int first, int count), {
    var cards = [];
    for (var i = 0; i < count; ++i)
        cards.push({x : left + i * step, y : top, w : w, h : h, game : first + i});
    Module['cards'] = cards;
});

EM_JS(void, note_ended, (), {
    if (Module['onEnded']) Module['onEnded']();
});

EM_JS(int, have_document, (), { return typeof document != 'undefined'; });

struct shown_state {
    int active, players, demo, sel, row, overlay;
    unsigned seed;
};

shown_state g_shown = {-2, 0, 0, 0, 0, 0, 0};
double g_ratio = 0;
bool g_redraw = false;

}  // namespace

void omx_web_fit(SDL_Window* win) {
    if (!win || (SDL_GetWindowFlags(win) & SDL_WINDOW_FULLSCREEN)) return;
    // Reading three numbers per frame costs less than watching for resizes,
    // and also catches layout changes that fire no resize event.
    const double ratio = pixel_ratio();
    if (ratio != g_ratio && g_ratio != 0) relayout();
    const int w = stage_width(), h = stage_height();
    int cw = 0, ch = 0;
    SDL_GetWindowSize(win, &cw, &ch);
    if (w <= 0 || h <= 0) return;
    if (ratio != g_ratio && w == cw && h == ch) {
        // SDL takes the ratio anew only on a change of size: one pixel
        // narrower and back makes it size the canvas for the new ratio.
        SDL_SetWindowSize(win, w > 1 ? w - 1 : w + 1, h);
        cw = -1;
    }
    if (w != cw || h != ch) {
        SDL_SetWindowSize(win, w, h);
        g_redraw = true;
    }
    g_ratio = ratio;
}

bool omx_web_redraw_due() {
    const bool due = g_redraw;
    g_redraw = false;
    return due;
}

void omx_web_shown(const omx_app* app) {
    // The cards shown, which scroll with the highlight when there are more
    // games than fit.
    if (g_shown.active == -2 || app->launcher.sel != g_shown.sel) {
        namespace L = omx_launcher_layout;
        const L::card_row row = L::cards_for(app->game_count, app->launcher.sel);
        note_cards(row.left, L::CONTAINER_TOP, L::CONTAINER_W, L::CONTAINER_H, L::CONTAINER_STEP,
                   row.first, row.shown);
    }
    const shown_state now = {app->active,       omx_players(),     omx_demo() ? 1 : 0,
                             app->launcher.sel, app->launcher.row, omx_overlay_is_open() ? 1 : 0,
                             omx_seed_value()};
    if (std::memcmp(&now, &g_shown, sizeof now) != 0) {
        g_shown = now;
        note_state(app->active >= 0 ? app->games[app->active]->id : "", now.players, now.seed,
                   now.demo, now.sel, now.row, now.overlay);
    }
    note_shown(app->frame);
}

void omx_web_ended() {
    note_ended();
}

bool omx_web_has_page() {
    return have_document() != 0;
}
