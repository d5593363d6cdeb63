// The page hears of the program: of every frame shown, of every change of
// what is played, of the launcher's cards for its taps, and of the run's
// end. The picture itself goes through web_screen.cpp.
#include "shell/web.h"

#include <emscripten.h>

#include <cstring>

#include "core/settings.h"
#include "launcher/layout.h"
#include "shell/app.h"
#include "shell/overlay.h"

namespace {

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

}  // namespace

void omx_web_shown(const omx_app* app, omx_web_told* told) {
    // The cards shown, which scroll with the highlight when there are more
    // games than fit.
    if (!told->known || app->launcher.sel != told->last.sel) {
        namespace L = omx_launcher_layout;
        const L::card_row row = L::cards_for(app->game_count, app->launcher.sel);
        note_cards(row.left, L::CONTAINER_TOP, L::CONTAINER_W, L::CONTAINER_H, L::CONTAINER_STEP,
                   row.first, row.shown);
    }
    const omx_web_state now = {app->active,        omx_players(),
                               omx_demo() ? 1 : 0, app->launcher.sel,
                               app->launcher.row,  omx_overlay_is_open(app) ? 1 : 0,
                               omx_seed_value()};
    if (!told->known || std::memcmp(&now, &told->last, sizeof now) != 0) {
        told->known = true;
        told->last = now;
        note_state(app->active >= 0 ? app->games[app->active]->id : "", now.players, now.seed,
                   now.demo, now.sel, now.row, now.overlay);
    }
    note_shown(app->frame);
}

void omx_web_ended() {
    note_ended();
}
