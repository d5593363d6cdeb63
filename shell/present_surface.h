// The direct way of presenting: the canvas written, scaled and with its
// scanlines, in one pass straight into the window's own pixels (the window
// surface, which X11 shares with the server), where a renderer would draw
// on the CPU anyway. Only the rows that changed since the last picture are
// written and sent.
#pragma once

#include <SDL.h>

#include "gfx/look.h"

struct omx_surface_path {
    bool on;
    bool swap_rb;     // the surface keeps red in its lowest byte
    bool round_down;  // scanlines as the software renderer rounds them
    // The layout the borders were last cleared for: a new surface, size,
    // scale or look clears them again, once.
    SDL_Surface* surface;
    int w, h, scale;
    bool stale;
    bool scanlines;
    // The canvas as the surface holds it since the last whole picture: a
    // row that equals it is already there, so only changed rows are written
    // and sent (in a game, a few dozen of the 240).
    uint32_t shown[OMX_CANVAS_W * OMX_CANVAS_H];
};

// Takes the window's surface when its pixels are in a 32-bit order the rows
// can be written in (`round_down`: scanlines as the software renderer
// rounds them); false leaves the path off and the window as it was.
bool omx_surface_open(omx_surface_path* p, SDL_Window* win, bool round_down);

// Shows the canvas in the window's surface; a layout that changed (or
// `stale`) clears the borders and sends the whole picture.
void omx_surface_present(omx_surface_path* p, SDL_Window* win, const omx_canvas* c);
