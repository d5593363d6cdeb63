// The notes over the window's picture: what is due and where it goes. A
// picture with nothing due is shown as it is, so the copy costs only the
// frames a note is on.
#include "shell/notes.h"

#include <cstdio>
#include <cstring>

#include "gfx/look.h"

namespace {

char g_text[48];
bool g_failed = false;
uint64_t g_until = 0;  // the note shows until then
bool g_recording = false;
bool g_rewound = false;  // since the last picture
uint64_t g_rewind_until = 0;
int g_row = OMX_CANVAS_H - 9;  // the top of the nine rows the notes take

uint32_t g_copy[OMX_CANVAS_W * OMX_CANVAS_H];

// One piece of the corner at `x`: the text on ink, nine rows high. The next
// piece's x.
int piece(omx_canvas* c, int x, const char* text, uint32_t colour) {
    const int w = omx_text_w(text, 1) + 3;
    omx_rect(c, x, g_row, w, 9, OMX_INK);
    omx_text(c, x + 2, g_row + 1, text, colour, 1);
    return x + w + 2;
}

// Capitals only: the font has no others.
void upper(char* s) {
    for (; *s; ++s)
        if (*s >= 'a' && *s <= 'z') *s = static_cast<char>(*s - 'a' + 'A');
}

}  // namespace

void omx_note_capture(bool written, const char* path, uint64_t now_ms) {
    const char* slash = path ? std::strrchr(path, '/') : nullptr;
    const char* name = slash ? slash + 1 : path;
    if (name && *name)
        std::snprintf(g_text, sizeof g_text, "%s %s", written ? "SAVED" : "FAILED", name);
    else
        std::snprintf(g_text, sizeof g_text, "%s", written ? "SAVED" : "CAPTURE FAILED");
    upper(g_text);
    g_failed = !written;
    g_until = now_ms + OMX_NOTE_MS;
}

void omx_note_recording(bool on) {
    g_recording = on;
}

void omx_note_rewound() {
    g_rewound = true;
}

void omx_notes_at_top(bool top) {
    g_row = top ? 0 : OMX_CANVAS_H - 9;
}

const omx_canvas* omx_noted(const omx_canvas* c, uint64_t now_ms) {
    if (g_rewound) g_rewind_until = now_ms + OMX_REWIND_MARK_MS;
    g_rewound = false;
    const bool note = now_ms < g_until;
    const bool rewinding = now_ms < g_rewind_until;
    if ((!note && !rewinding && !g_recording) || c->w != OMX_CANVAS_W || c->h != OMX_CANVAS_H)
        return c;
    static omx_canvas copy = {OMX_CANVAS_W, OMX_CANVAS_H, g_copy};
    std::memcpy(g_copy, c->pixels, sizeof g_copy);
    int x = 0;
    if (g_recording) x = piece(&copy, x, "REC", OMX_RED);
    if (rewinding) x = piece(&copy, x, "<< REWIND", OMX_GOLD);
    if (note) piece(&copy, x, g_text, g_failed ? OMX_RED : OMX_GREEN);
    return &copy;
}
