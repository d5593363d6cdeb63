// Capture in the WebAssembly build. GIF clips use the desktop's own encoder
// (gif.cpp, with giflib built for WebAssembly from Debian's source), on the
// frame loop's thread: a browser build has no threads, so a clip frame is
// encoded when the next one arrives instead of on an encoder thread. In a
// browser a finished clip and a PNG are handed to the page as downloads named
// like the file; a PNG is the browser's own lossless encoding of the canvas's
// pixels, which gives the desktop file's pixels (Debian builds no libpng for
// WebAssembly). Under node there is no PNG encoder: a PNG capture reports a
// failure, and the harness prints its FAILED line and ends with exit code 1,
// as for any unwritable file.
#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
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

// A finished file of the program's to the page as a download, and out of the
// program's memory; nothing without a page.
EM_JS(void, offer_file, (const char* path), {
    if (typeof document == 'undefined' || typeof window['omxDownload'] != 'function') return;
    var name = UTF8ToString(path);
    try {
        var bytes = FS.readFile(name);
        FS.unlink(name);
        window['omxDownload'](new Blob([bytes],
                                       {
                                           type:
                                               'image/gif'
                                       }),
                              name.split('/').pop());
    } catch (e) {
        console.warn('[ombrix] the clip could not be handed over: ' + e);
    }
});

enum clip_state { IDLE, RUNNING, FINISHED };

clip_state g_state = IDLE;
omx_gif g_gif;
char g_path[4096];
uint32_t* g_held = nullptr;  // the last frame, written once its delay is known
int64_t g_held_time = 0;
int g_pixels = 0;
int64_t g_added = 0;
bool g_ok = false;
omx_why g_why;  // why the last clip failed

// The held frame, shown until `next`.
void write_held(int64_t next) {
    if (g_ok) g_ok = omx_gif_frame(&g_gif, g_held, static_cast<int>(next - g_held_time));
}

}  // namespace

bool omx_write_png(const omx_canvas* c, const char* path, omx_why* why) {
    if (save_png(c->pixels, c->w, c->h, path) != 0) return true;
    if (why) std::snprintf(why->text, sizeof why->text, "%s", "this build has no PNG encoder");
    return false;
}

bool omx_clip_start(const char* path, int w, int h, int scale, omx_why* why) {
    if (g_state != IDLE || w <= 0 || h <= 0) return false;
    const int n = std::snprintf(g_path, sizeof g_path, "%s", path);
    if (n < 0 || static_cast<size_t>(n) >= sizeof g_path) return false;
    g_pixels = w * h;
    g_held = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) * g_pixels));
    if (!g_held || !omx_gif_open(&g_gif, path, w, h, scale, why)) {
        std::free(g_held);
        g_held = nullptr;
        return false;
    }
    g_added = 0;
    g_ok = true;
    g_state = RUNNING;
    return true;
}

bool omx_clip_add(const uint32_t* pixels, int64_t centis, bool) {
    if (g_state != RUNNING) return false;
    if (g_added > 0) {
        if (centis <= g_held_time) return false;
        write_held(centis);
    }
    std::memcpy(g_held, pixels, sizeof(uint32_t) * g_pixels);
    g_held_time = centis;
    ++g_added;
    return true;
}

int omx_clip_frames() {
    return static_cast<int>(g_added);
}

void omx_clip_stop(int64_t end) {
    if (g_state != RUNNING) return;
    // The last frame shows for at least a hundredth.
    if (g_added > 0) write_held(end > g_held_time ? end : g_held_time + 1);
    g_why.text[0] = '\0';
    if (!omx_gif_close(&g_gif, &g_why)) g_ok = false;
    std::free(g_held);
    g_held = nullptr;
    g_state = FINISHED;
    if (g_ok) offer_file(g_path);
}

int omx_clip_done() {
    if (g_state != FINISHED) return 0;
    g_state = IDLE;
    return g_ok ? 1 : -1;
}

bool omx_clip_finish(int64_t end) {
    omx_clip_stop(end);
    return omx_clip_done() > 0;
}

void omx_clip_why(omx_why* why) {
    std::snprintf(why->text, sizeof why->text, "%s", g_why.text);
}
