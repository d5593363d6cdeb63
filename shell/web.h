// The browser side of the shell, built only for WebAssembly: where the page
// wants the canvas, what the page is told after each frame, and whether there
// is a page at all (under node there is none). The page (web/index.html)
// does the rest: the start screen, touch controls, the address and downloads.
#pragma once

#include <SDL.h>

struct omx_app;

// Sizes the window to the page's stage (the canvas's parent element), so the
// canvas fills it and the picture is scaled and centred in it like in a
// desktop window. Leaves a fullscreen window alone. A change of the screen's
// pixel ratio counts as a change of size: the canvas then gets as many
// pixels as the screen has again.
void omx_web_fit(SDL_Window* win);

// True when the browser must be given a new picture although no step ran:
// once after the canvas was resized, which clears it. Reading it clears it.
bool omx_web_redraw_due();

// Tells the page that a frame was shown: Module.frame counts the steps run,
// Module.firstFrameMs keeps when the first frame was, from the page's start,
// and Module.onState(state) hears of every change of what is played (game,
// players, seed, demo, the launcher's highlight, the overlay).
void omx_web_shown(const omx_app* app);

// The run is over and its last picture on the canvas: the page keeps that
// picture and the session's recording before the program shuts down.
void omx_web_ended();

// True in a browser, false under node.
bool omx_web_has_page();
