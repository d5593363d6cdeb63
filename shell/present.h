// Presentation: the window and the canvas shown in it at the
// largest whole scale that fits, centred, with scanlines from scale 2 on.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "gfx/look.h"
#include "shell/app.h"

// The program's window: the largest whole scale of the canvas that fits 80%
// of the display, resizable, never smaller than the canvas.
SDL_Window* omx_create_window();

// The window and the way to show the canvas in it: its own pixels where the
// renderer would draw on the CPU, else the renderer (accelerated with
// vertical sync, else software) and the canvas texture; false, with a
// message, when neither can be made.
bool omx_open_video();
void omx_close_video();
SDL_Window* omx_window();  // null while no video is open
bool omx_window_unseen();  // minimised or hidden

// Shows the canvas once: cleared to black, placed, scanlines when on, the
// window's notes over it (shell/notes.h); a minimised or hidden window shows
// nothing and costs nothing.
void omx_present(const omx_canvas* c);

// The window changed size or lost what it showed: the next present sends
// all of it, borders included.
void omx_present_damaged();

// Whether the canvas goes straight into the window's pixels (no renderer).
bool omx_present_direct();

// --present-info: the window's size in points, the output's in pixels and
// the scale the placement picks for it.
void omx_present_report();

// Fullscreen follows the window, so it lives here, not with the settings.
bool omx_fullscreen();
void omx_set_fullscreen(bool on);
// Takes the flag from the window, for a browser that leaves fullscreen on
// its own.
void omx_follow_fullscreen();

// The window's notes (shell/notes.h): a capture written or failed, a clip
// recording, a step rewound, and where they go.
void omx_note_capture(bool written, const char* path, uint64_t now_ms);
void omx_note_recording(bool on);
void omx_note_rewound();
void omx_notes_at_top(bool top);
