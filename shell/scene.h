// The scene switch and the canvas: which scene runs (the launcher or one
// game), the one way into a game and out of it, and drawing the scene that
// runs into the one canvas every mode presents, captures or writes.
#pragma once

#include "gfx/look.h"
#include "shell/app.h"

extern omx_canvas g_canvas;

// Entering by the launcher's choice sets the window title to the game's;
// entering at start-up (--game) leaves it. Every exit calls the game's
// shutdown once and leaves no game running; Escape and QUIT TO MENU also
// reset the launcher, and QUIT TO MENU alone sets the title "Ombrix" and
// restarts the launcher tune. Out-of-range entries and exits with no game
// running do nothing.
enum omx_entry { ENTER_CHOSEN, ENTER_AT_START };
enum omx_exit { LEAVE_BY_ESCAPE, LEAVE_TO_MENU, LEAVE_AT_END };
void omx_enter_game(omx_app* app, int index, omx_entry how);
void omx_leave_game(omx_app* app, omx_exit how);

// The running scene, the launcher or the game, drawn into g_canvas.
void omx_draw_scene(const omx_app* app);
