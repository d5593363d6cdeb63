// The window's own notes: "SAVED name" when a capture is written, "FAILED"
// when one is not, a REC mark while a clip records and a rewind mark while
// steps go back. They are drawn over a copy of the picture just before it is
// shown, so no picture, clip, recording or headless output ever holds them;
// small, in the left corner that the scene keeps free, and gone
// after a couple of seconds. No SDL here: the caller passes the time.
#pragma once

#include <cstdint>

#include "gfx/canvas.h"
#include "gfx/look.h"

constexpr uint64_t OMX_NOTE_MS = 2500;        // how long a note shows
constexpr uint64_t OMX_REWIND_MARK_MS = 200;  // the mark outlasts the last rewound step by this

// The notes of one window: what is due and where it goes, and the copy of
// the picture they are drawn over. The window keeps one (present.h).
struct omx_notes {
    char text[48];
    bool failed;
    uint64_t until;  // the note shows until then
    bool recording;
    bool rewound;  // since the last picture
    uint64_t rewind_until;
    int row;          // the top of the nine rows the notes take
    omx_canvas over;  // the copy with the notes, as the window is given it
    uint32_t copy[OMX_CANVAS_W * OMX_CANVAS_H];
};

// Nothing due, at the bottom.
void omx_notes_init(omx_notes* n);

// A note about the capture at `path` (its folder is left out): written, or
// failed. A null path is a capture that never got a name.
void omx_notes_capture(omx_notes* n, bool written, const char* path, uint64_t now_ms);
void omx_notes_recording(omx_notes* n, bool on);  // a clip records from now on, or no longer
void omx_notes_rewound(omx_notes* n);             // a step went back

// Where they go: the launcher keeps its top rows free, every game its
// bottom ones (the launcher's last line of help sits just above them).
void omx_notes_place(omx_notes* n, bool top);

// What the window shows: `c` itself while no note or mark is due, else the
// record's copy of it with them drawn over.
const omx_canvas* omx_notes_over(omx_notes* n, const omx_canvas* c, uint64_t now_ms);
