// Capture in the WebAssembly build: Debian builds libpng and giflib for the
// desktop only. In a browser a PNG is the browser's own encoding of the
// canvas's pixels (lossless, so the same pixels as the desktop's file), handed
// to the page as a download named like the file. Under node, and for GIF
// clips, there is no encoder and every capture reports a failure (the harness
// then prints its FAILED line and the run ends with exit code 1, as for any
// unwritable file). PPM screenshots, written by the shell itself, work as
// everywhere.
#include <emscripten.h>

#include <cstring>

#include "capture/capture.h"

namespace {

// 0xAARRGGBB words to RGBA bytes, then the page's download; false without a
// page.
EM_JS(int, save_png, (const uint32_t* px, int w, int h, const char* name), {
    if (typeof document == 'undefined' || typeof window['omxDownload'] != 'function') return 0;
    var words = HEAPU32.subarray(px >> 2, (px >> 2) + w * h);
    var c = document.createElement('canvas');
    c.width = w;
    c.height = h;
    var ctx = c.getContext('2d');
    var img = ctx.createImageData(w, h);
    for (var i = 0; i < w * h; ++i) {
        var v = words[i];
        img.data[4 * i] = (v >>> 16) & 255;
        img.data[4 * i + 1] = (v >>> 8) & 255;
        img.data[4 * i + 2] = v & 255;
        img.data[4 * i + 3] = 255;
    }
    ctx.putImageData(img, 0, 0);
    var file = UTF8ToString(name).split('/').pop();
    c.toBlob(
        function(blob) { window['omxDownload'](blob, file); }, 'image/png');
    return 1;
});

}  // namespace

bool omx_write_png(const omx_canvas* c, const char* path) {
    return save_png(c->pixels, c->w, c->h, path) != 0;
}

int64_t omx_gif_centis(int64_t steps) {
    return (steps * 100 + 30) / 60;
}

bool omx_gif_open(omx_gif* g, const char*, int, int, int) {
    std::memset(g, 0, sizeof *g);
    return false;
}

bool omx_gif_frame(omx_gif*, const uint32_t*, int) {
    return false;
}

bool omx_gif_close(omx_gif*) {
    return false;
}

bool omx_clip_start(const char*, int, int, int) {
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
