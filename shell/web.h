// The browser side of the shell, built only for WebAssembly: where the page
// wants the canvas, and whether there is a page at all (under node there is
// none).
#pragma once

#include <SDL.h>

// Sizes the window to the page's stage (the canvas's parent element), so the
// canvas fills it and the picture is scaled and centred in it like in a
// desktop window. Leaves a fullscreen window alone.
void omx_web_fit(SDL_Window* win);

// Tells the page that a frame was shown: Module.frame counts them, and
// Module.firstFrameMs keeps when the first one was, from the page's start.
void omx_web_shown(int frame);

// True in a browser, false under node.
bool omx_web_has_page();
