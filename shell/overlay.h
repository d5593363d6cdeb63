// The options overlay, driven by player 1 while it is open.
#pragma once

#include "shell/app.h"

bool omx_overlay_is_open();
void omx_overlay_open();
int omx_overlay_sel();
// One step under the overlay: the menu acts, then the frozen scene, darkened,
// and the menu are drawn.
void omx_overlay_step(omx_app* app, const omx_pad pads[2]);
// Puts the overlay back as a snapshot had it; the frozen screen is drawn
// again from the restored scene.
void omx_overlay_restore(bool open, int sel);
