// The notes over the window's picture: what is due and where it goes. A
// picture with nothing due is shown as it is, so the copy costs only the
// frames a note is on.
#include "shell/notes.h"

#include <cstdio>
#include <cstring>

#include "gfx/look.h"

namespace {

// One piece of the corner at `x`: the text on ink, nine rows high. The next
// piece's x.
int piece(omx_canvas* c, int row, int x, const char* text, uint32_t colour) {
    const int w = omx_text_w(text, 1) + 3;
    omx_rect(c, x, row, w, 9, OMX_INK);
    omx_text(c, x + 2, row + 1, text, colour, 1);
    return x + w + 2;
}

// Capitals only: the font has no others.
void upper(char* s) {
    for (; *s; ++s)
        if (*s >= 'a' && *s <= 'z') *s = static_cast<char>(*s - 'a' + 'A');
}

}  // namespace

void omx_notes_init(omx_notes* n) {
    n->text[0] = '\0';
    n->failed = n->recording = n->rewound = false;
    n->until = n->rewind_until = 0;
    n->row = OMX_CANVAS_H - 9;
}

void omx_notes_capture(omx_notes* n, bool written, const char* path, uint64_t now_ms) {
    const char* slash = path ? std::strrchr(path, '/') : nullptr;
    const char* name = slash ? slash + 1 : path;
    if (name && *name)
        std::snprintf(n->text, sizeof n->text, "%s %s", written ? "SAVED" : "FAILED", name);
    else
        std::snprintf(n->text, sizeof n->text, "%s", written ? "SAVED" : "CAPTURE FAILED");
    upper(n->text);
    n->failed = !written;
    n->until = now_ms + OMX_NOTE_MS;
}

void omx_notes_recording(omx_notes* n, bool on) {
    n->recording = on;
}

void omx_notes_rewound(omx_notes* n) {
    n->rewound = true;
}

void omx_notes_place(omx_notes* n, bool top) {
    n->row = top ? 0 : OMX_CANVAS_H - 9;
}

const omx_canvas* omx_notes_over(omx_notes* n, const omx_canvas* c, uint64_t now_ms) {
    if (n->rewound) n->rewind_until = now_ms + OMX_REWIND_MARK_MS;
    n->rewound = false;
    const bool note = now_ms < n->until;
    const bool rewinding = now_ms < n->rewind_until;
    if ((!note && !rewinding && !n->recording) || c->w != OMX_CANVAS_W || c->h != OMX_CANVAS_H)
        return c;
    n->over = {OMX_CANVAS_W, OMX_CANVAS_H, n->copy};
    std::memcpy(n->copy, c->pixels, sizeof n->copy);
    int x = 0;
    if (n->recording) x = piece(&n->over, n->row, x, "REC", OMX_RED);
    if (rewinding) x = piece(&n->over, n->row, x, "<< REWIND", OMX_GOLD);
    if (note) piece(&n->over, n->row, x, n->text, n->failed ? OMX_RED : OMX_GREEN);
    return &n->over;
}
