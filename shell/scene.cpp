// The scene switch: the one way into a game and the one way out of it, used
// by the launcher's choice, --game, Escape, the overlay's QUIT TO MENU and the
// end of the program. The routes differ only in what the window title and
// the music do, and that is the switch's parameter. The scene that runs is
// drawn here too, for the step and for the overlay's frozen screen alike.
#include "shell/scene.h"

#include "audio/sound.h"
#include "launcher/launcher.h"
#include "shell/present.h"

namespace {
uint32_t g_buf[OMX_CANVAS_W * OMX_CANVAS_H];
}  // namespace

omx_canvas g_canvas = {OMX_CANVAS_W, OMX_CANVAS_H, g_buf};

void omx_enter_game(omx_app* app, int index, omx_entry how) {
    if (index < 0 || index >= app->game_count) return;
    app->active = index;
    const omx_game* g = app->games[index];
    if (g->init) g->init();
    // A game named on the command line starts under the window's first title.
    if (how == ENTER_CHOSEN && omx_window()) SDL_SetWindowTitle(omx_window(), g->title);
}

void omx_leave_game(omx_app* app, omx_exit how) {
    if (app->active < 0) return;
    const omx_game* g = app->games[app->active];
    if (g->shutdown) g->shutdown();
    app->active = -1;
    if (how == LEAVE_AT_END) return;
    omx_launcher_init(&app->launcher);
    // Escape leaves the game's title and tune in place; QUIT TO MENU is a
    // return to the launcher proper.
    if (how == LEAVE_TO_MENU) {
        if (omx_window()) SDL_SetWindowTitle(omx_window(), "Ombrix");
        omx_music_play(&LAUNCHER_TUNE);
    }
}

void omx_draw_scene(const omx_app* app) {
    if (app->active < 0) {
        // Online, the host's side chooses; the others only follow.
        const bool guest = app->join != nullptr || app->watch != nullptr;
        omx_launcher_draw(&app->launcher, &g_canvas, app->games, app->game_count, guest,
                          app->online_offered && !app->online);
    } else {
        const omx_game* g = app->games[app->active];
        if (g->draw) g->draw(&g_canvas);
    }
}
