// The scene switch: the one way into a game and the one way out of it, used
// by the launcher's choice, --game, Escape, the overlay's QUIT TO MENU and the
// end of the program. The routes differ only in what the window title and
// the music do, and that is the switch's parameter.
#include "launcher/launcher.h"
#include "shell/host_internal.h"

void omx_enter_game(omx_app* app, int index, omx_entry how) {
    if (index < 0 || index >= app->game_count) return;
    app->active = index;
    const omx_game* g = app->games[index];
    if (g->init) g->init();
    // A game named on the command line starts under the window's first title.
    if (how == ENTER_CHOSEN && g_win) SDL_SetWindowTitle(g_win, g->title);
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
        if (g_win) SDL_SetWindowTitle(g_win, "Ombrix");
        omx_music_play(&LAUNCHER_TUNE);
    }
}
