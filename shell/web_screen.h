// The browser's screen, built only for WebAssembly: where the page wants the
// picture and how it gets there, the page's fullscreen, and whether there
// is a page at all (under node there is none).
#pragma once

#include "gfx/canvas.h"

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

// True in a browser, false under node.
bool omx_web_has_page();
