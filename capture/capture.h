// Pictures and clips of the canvas: PNG screenshots and looping animated GIF
// clips, encoded by libpng and giflib, each written whole or not at all.
// Nothing here knows SDL, windows or games; the shell decides what is
// captured, when, and where it goes.
#pragma once

#include <cstdint>
#include <cstdio>

#include "capture/file.h"
#include "gfx/canvas.h"

// Why a capture failed, for its FAILED line.
struct omx_why {
    char text[160];
};

// Writes the canvas as an 8-bit RGB PNG (alpha is dropped, as in a PPM);
// false when any part of it failed, with the reason in `why` when given.
bool omx_write_png(const omx_canvas* c, const char* path, omx_why* why = nullptr);

// Hundredths of a second at `steps` 1/60 s steps, rounded to the nearest:
// delays taken as differences of these add up to the clip's true length.
inline int64_t omx_gif_centis(int64_t steps) {
    return (steps * 100 + 30) / 60;
}

struct GifFileType;

// One GIF being written, a frame at a time. Each frame is encoded as the
// rectangle that differs from what a viewer already shows, unchanged pixels
// in it transparent, with a colour table of its own. A frame of at most 256
// colours is exact; a frame of more is reduced to 256 by giflib's quantizer.
// Memory: the buffers are allocated once, when the clip is opened.
struct omx_gif {
    GifFileType* gif;
    omx_file out;
    int w, h, scale;
    bool ok;
    bool first;
    int frames;
    uint32_t* seen;   // the canvas colour each shown pixel stands for, 0x00RRGGBB
    int approx;       // pixels shown quantized
    uint8_t* index;   // one row of output indices
    uint8_t* planes;  // red, green, blue and index planes for the quantizer
};

constexpr int OMX_GIF_MAX_SCALE = 3;

// Opens `path` for a looping clip of w x h canvases scaled by `scale` (1 to
// OMX_GIF_MAX_SCALE). False when the file cannot be opened; nothing is left
// to close then (the reason goes to `why` when given). The clip takes its
// name only when closed whole, with at least one frame.
bool omx_gif_open(omx_gif* g, const char* path, int w, int h, int scale, omx_why* why = nullptr);
// Appends one canvas of w x h pixels shown for `delay` hundredths of a
// second (at least 1). False once anything has failed.
bool omx_gif_frame(omx_gif* g, const uint32_t* pixels, int delay);
// Ends the file and frees everything; true when all of it was written. The
// reason of a failure goes to `why` when given.
bool omx_gif_close(omx_gif* g, omx_why* why = nullptr);

// A clip recorder with a thread of its own, so that the frame loop only
// copies canvases into a few fixed slots. One clip at a time. Times are in
// hundredths of a second since the clip began; a frame's delay is the time
// to the next one (or to the end), so the clip keeps its length.
constexpr int OMX_CLIP_SLOTS = 8;

// False when a clip is already running or the file cannot be opened (the
// reason goes to `why` when given).
bool omx_clip_start(const char* path, int w, int h, int scale, omx_why* why = nullptr);
// Hands over a copy of one canvas taken at time `centis` (later than the
// last one). With `wait` a full set of slots blocks until the encoder frees
// one; without, the frame is dropped and the one before shows longer. True
// when the frame was taken.
bool omx_clip_add(const uint32_t* pixels, int64_t centis, bool wait);
// The frames taken so far.
int omx_clip_frames();
// Ends the clip at time `end`: the encoder finishes what it holds, on its own
// thread; omx_clip_done then reports the result.
void omx_clip_stop(int64_t end);
// After a stop: 0 while the encoder still works, 1 once the whole file was
// written, -1 when something failed. The clip is then over and another may
// start.
int omx_clip_done();
// Stops (if still running), waits for the encoder, and returns true when the
// whole file was written.
bool omx_clip_finish(int64_t end);
// Why the last clip failed (after omx_clip_done or omx_clip_finish).
void omx_clip_why(omx_why* why);
