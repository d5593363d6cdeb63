// Captures in the window: F12 writes a PNG of the canvas, F9 starts and
// stops a GIF clip (at most 60 s), encoded off the frame loop. Files go to
// the pictures folder (see omx_capture_dir), named by the local time.
#pragma once

#include <cstddef>
#include <cstdint>

// F9's clip: recording, or stopped with the encoder still writing it.
struct omx_window_clip {
    bool running;
    bool finishing;
    char path[4096];
    uint64_t start;  // the performance counter when it started
    int64_t next;    // the earliest time of the next frame, in hundredths
};

void omx_window_shot();
void omx_window_clip_key(omx_window_clip* k);
void omx_window_clip_frame(omx_window_clip* k);  // after each displayed frame
void omx_window_clip_end(omx_window_clip* k);    // at shutdown: a running clip is finished
bool omx_window_clip_running(const omx_window_clip* k);

// The folder window captures go to: $XDG_PICTURES_DIR/ombrix when that
// folder exists, else ~/Pictures/ombrix when ~/Pictures exists (the ombrix
// folder is made if it can be), else the current folder. False when the name
// does not fit.
bool omx_capture_dir(char* out, size_t n);
// "DIR/ombrix-YYYYMMDD-HHMMSS.EXT" for the local time `now`, with -2, -3 ...
// before the extension when that name is taken. The name is taken at once,
// as an empty file made with O_CREAT | O_EXCL | O_NOFOLLOW. False when it
// does not fit or cannot be made.
bool omx_capture_name(char* out, size_t n, const char* dir, const char* ext, long long now);
