// The options overlay, driven by player 1 while it is open. Its record
// (omx_overlay_menu, omx_overlay) is in app.h, part of the run's.
#pragma once

#include "gfx/canvas.h"
#include "shell/app.h"

// Opens a menu on RESUME.
void omx_overlay_menu_open(omx_overlay_menu* m);
// A step's presses of player 1 in an open menu: moves, settings, RESUME and
// B close it; L shows the controls screen, which A, B or L leave again. True
// when QUIT TO MENU was chosen (the menu is closed then).
bool omx_overlay_menu_act(omx_overlay_menu* m, const omx_pad& p1);
// The menu's box and items (or the controls screen) over whatever `c` holds.
// Where a player plays in a window, the box also names L's controls screen
// and, with `cpu` from OMX_CPU_OFF up, R's computer opponent at that level.
void omx_overlay_menu_draw(const omx_overlay_menu* m, omx_canvas* c, int cpu);

// The run's overlay (app->overlay).
bool omx_overlay_is_open(const omx_app* app);
void omx_overlay_open(omx_app* app);
int omx_overlay_sel(const omx_app* app);
// One step under the overlay: R chooses the next computer level (which makes
// two players), the menu acts, then the frozen scene, darkened, and the menu
// are drawn.
void omx_overlay_step(omx_app* app, const omx_pad pads[2]);
// Puts the overlay back as a snapshot had it; the frozen screen is drawn
// again from the restored scene.
void omx_overlay_restore(omx_app* app, bool open, int sel, bool controls);
bool omx_overlay_controls(const omx_app* app);  // the controls screen shows
