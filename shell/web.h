// The browser side of the shell, built only for WebAssembly: where the page
// wants the picture and how it gets there, the page's fullscreen, what the
// page is told after each frame, and whether there is a page at all (under
// node there is none). The page (web/index.html)
// does the rest: the start screen, touch controls, the address and downloads.
#pragma once

#include "gfx/canvas.h"

struct omx_app;

// Reads the size of the page's stage (the parent element of its canvas,
// Module.screen) in screen pixels, where the picture is scaled and centred
// as in a desktop window. A change of the screen's pixel ratio counts as a
// change of size: the picture then gets as many pixels as the screen has.
void omx_web_fit();

// True when the page must be given the picture although no step ran: once
// after the stage changed size. Reading it clears it.
bool omx_web_redraw_due();

// Shows the canvas on the page: only the rows that changed since the last
// time, and nothing when none did; all of it after the stage changed.
void omx_web_present(const omx_canvas* c);

// The page's fullscreen, which the browser may also leave on its own.
void omx_web_set_fullscreen(bool on);
bool omx_web_fullscreen();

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
