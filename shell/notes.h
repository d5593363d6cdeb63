// The window's own notes: "SAVED name" when a capture is written, "FAILED"
// when one is not, a REC mark while a clip records and a rewind mark while
// steps go back. They are drawn over a copy of the picture just before it is
// shown, so no picture, clip, recording or headless output ever holds them;
// small, in the left corner that the scene keeps free, and gone
// after a couple of seconds. No SDL here: the caller passes the time.
#pragma once

#include <cstdint>

#include "gfx/canvas.h"

constexpr uint64_t OMX_NOTE_MS = 2500;        // how long a note shows
constexpr uint64_t OMX_REWIND_MARK_MS = 200;  // the mark outlasts the last rewound step by this

// A note about the capture at `path` (its folder is left out): written, or
// failed. A null path is a capture that never got a name.
void omx_note_capture(bool written, const char* path, uint64_t now_ms);
void omx_note_recording(bool on);  // a clip records from now on, or no longer
void omx_note_rewound();           // a step went back

// Where they go: the launcher keeps its top rows free, every game its
// bottom ones (the launcher's last line of help sits just above them).
void omx_notes_at_top(bool top);

// What the window shows: `c` itself while no note or mark is due, else a
// copy of it with them drawn over.
const omx_canvas* omx_noted(const omx_canvas* c, uint64_t now_ms);
