// Capture in the WebAssembly build: Debian builds libpng and giflib for the
// desktop only, so this build has no encoder and every PNG or GIF capture
// reports a failure (the harness then prints its FAILED line and the run ends
// with exit code 1, as for any unwritable file). PPM screenshots, written by
// the shell itself, work as everywhere.
#include <cstdio>
#include <cstring>

#include "capture/capture.h"

namespace {
constexpr const char* NO_ENCODER = "this build has no PNG or GIF encoder";
}  // namespace

bool omx_write_png(const omx_canvas*, const char*, omx_why* why) {
    if (why) std::snprintf(why->text, sizeof why->text, "%s", NO_ENCODER);
    return false;
}

bool omx_gif_open(omx_gif* g, const char*, int, int, int, omx_why* why) {
    std::memset(g, 0, sizeof *g);
    if (why) std::snprintf(why->text, sizeof why->text, "%s", NO_ENCODER);
    return false;
}

bool omx_gif_frame(omx_gif*, const uint32_t*, int) {
    return false;
}

bool omx_gif_close(omx_gif*, omx_why* why) {
    if (why) std::snprintf(why->text, sizeof why->text, "%s", NO_ENCODER);
    return false;
}

bool omx_clip_start(const char*, int, int, int, omx_why* why) {
    if (why) std::snprintf(why->text, sizeof why->text, "%s", NO_ENCODER);
    return false;
}

bool omx_clip_add(const uint32_t*, int64_t, bool) {
    return false;
}

int omx_clip_frames() {
    return 0;
}

void omx_clip_stop(int64_t) {}

int omx_clip_done() {
    return -1;
}

bool omx_clip_finish(int64_t) {
    return false;
}

void omx_clip_why(omx_why* why) {
    std::snprintf(why->text, sizeof why->text, "%s", NO_ENCODER);
}
