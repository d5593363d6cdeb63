// The browser's screen: the picture is put on the page's own 2D canvas,
// only when it changed, 320 pixels wide with its scanline rows and scaled up
// by the browser's compositor; fullscreen is the page's. Keys, gamepads and
// sound reach the program through SDL as on the desktop.
#include "shell/web_screen.h"

#include <emscripten.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/settings.h"
#include "gfx/look.h"
#include "shell/app.h"

namespace {

// The page's canvas's parent element, or the browser window when there is
// none.
EM_JS(int, stage_width, (), {
    var c = Module['screen'];
    return c && c.parentElement ? c.parentElement.clientWidth : window.innerWidth;
});
EM_JS(int, stage_height, (), {
    var c = Module['screen'];
    return c && c.parentElement ? c.parentElement.clientHeight : window.innerHeight;
});
EM_JS(double, pixel_ratio, (), { return window.devicePixelRatio || 1; });
// The page lays itself out anew for a new pixel ratio: its media query for
// the ratio may be heard late, or not at all until something is redrawn.
EM_JS(void, relayout, (), {
    if (Module['relayout']) Module['relayout']();
});

EM_JS(int, have_document, (), { return typeof document != 'undefined'; });

// Rows first..last of a picture `height` rows high (320 x height, bytes in
// RGBA order) onto the page's canvas, Module.screen. `moved` says that the
// placement changed: the canvas, `scale` times the picture's size in screen
// pixels at (x, y) of the stage, is placed anew and put whole. A 2D canvas
// kept in memory (it is read back for the last picture) costs the browser a
// copy of the changed rows; the compositor scales it, pixel for pixel.
EM_JS(void, put_picture,
      (const void* rows, int height, int first, int last, int x, int y, int scale, int moved), {
          var s = Module['screen'];
          if (!s) return;
          if (moved) {
              var ratio = window.devicePixelRatio || 1;
              if (s.width != 320 || s.height != height) {
                  s.width = 320;
                  s.height = height;
                  Module['screenContext'] = null;
              }
              // Sized in page pixels and scaled down by the ratio: a
              // transform keeps fractions of a page pixel that a length
              // would round, so every edge falls on a screen pixel's.
              s.style.width = 320 * scale + 'px';
              s.style.height = 240 * scale + 'px';
              s.style.transform =
                  'matrix(' + [ 1 / ratio, 0, 0, 1 / ratio, x / ratio, y / ratio ].join(',') + ')';
              Module['placed'] = {x : x, y : y, scale : scale};
          }
          var ctx = Module['screenContext'];
          if (!ctx) {
              ctx = s.getContext('2d', {alpha : false, willReadFrequently : true});
              Module['screenContext'] = ctx;
          }
          var bytes = new Uint8ClampedArray(HEAPU8.buffer, rows, 320 * height * 4);
          ctx.putImageData(new ImageData(bytes, 320, height), 0, 0, 0, first, 320, last - first);
      });

// Fullscreen is the whole page's, so that touch controls stay on screen.
// Asked for from a frame that follows the key or tap, which lets the
// browser grant it at once.
// While the browser has not answered, the page counts as what was asked.
EM_JS(void, page_fullscreen, (int on), {
    var d = document, asked = null;
    if (on && !d.fullscreenElement && d.documentElement.requestFullscreen)
        asked = d.documentElement.requestFullscreen();
    if (!on && d.fullscreenElement && d.exitFullscreen) asked = d.exitFullscreen();
    if (!asked) return;
    Module['fullscreenAsked'] = on != 0;
    var done = function() {
        Module['fullscreenAsked'] = null;
    };
    asked.then(done, done);
});
EM_JS(int, page_is_fullscreen, (), {
    var asked = Module['fullscreenAsked'];
    return typeof asked == 'boolean' ? asked : document.fullscreenElement != null;
});

// What the page's canvas shows: the placement it was put for and the canvas
// rows it was made from. Only rows that differ are made and put again.
struct put_state {
    int w, h, scale;
    bool scanlines;
};

// The page's screen, the browser's counterpart of the window and its
// texture: one per page, as the page's canvas is.
struct page_screen {
    double ratio;
    bool redraw;
    int stage_w, stage_h;  // the stage in screen pixels, as last seen
    put_state put;
    uint32_t put_rows[OMX_CANVAS_W * OMX_CANVAS_H];
    // The picture as the page's canvas takes it: grows with the largest
    // scale seen, never per frame.
    std::vector<uint32_t> picture;
};
page_screen g_page;

bool row_put(const omx_canvas* c, int y) {
    const ptrdiff_t at = static_cast<ptrdiff_t>(y) * c->w;
    return std::memcmp(c->pixels + at, g_page.put_rows + at, static_cast<size_t>(c->w) * 4) == 0;
}

}  // namespace

void omx_web_fit() {
    // Reading three numbers per frame costs less than watching for resizes,
    // and also catches layout changes that fire no resize event.
    const double ratio = pixel_ratio();
    if (ratio != g_page.ratio && g_page.ratio != 0) relayout();
    g_page.ratio = ratio;
    const int w = static_cast<int>(std::lround(stage_width() * ratio));
    const int h = static_cast<int>(std::lround(stage_height() * ratio));
    if (w != g_page.stage_w || h != g_page.stage_h) g_page.redraw = true;
    g_page.stage_w = w;
    g_page.stage_h = h;
}

void omx_web_present(const omx_canvas* c) {
    if (g_page.stage_w <= 0 || g_page.stage_h <= 0 || c->w != OMX_CANVAS_W || c->h != OMX_CANVAS_H)
        return;
    const omx_placement p = omx_place(g_page.stage_w, g_page.stage_h);
    const put_state now = {g_page.stage_w, g_page.stage_h, p.scale, p.scanlines && omx_scanlines()};
    const bool moved = now.w != g_page.put.w || now.h != g_page.put.h ||
                       now.scale != g_page.put.scale || now.scanlines != g_page.put.scanlines;
    int y0 = 0, y1 = c->h;
    if (!moved) {
        while (y0 < y1 && row_put(c, y0)) ++y0;
        while (y1 > y0 && row_put(c, y1 - 1)) --y1;
        if (y0 == y1) return;
    }
    const int per_row = now.scanlines ? now.scale : 1;
    const size_t size = static_cast<size_t>(c->w) * c->h * per_row;
    if (g_page.picture.size() < size) g_page.picture.resize(size);
    const ptrdiff_t first = static_cast<ptrdiff_t>(y0) * c->w;
    const omx_canvas band = {c->w, y1 - y0, c->pixels + first};
    char* out = reinterpret_cast<char*>(g_page.picture.data() + first * per_row);
    const int pitch = c->w * 4;
    // ImageData's bytes are red first: red and blue swapped.
    if (now.scanlines)
        omx_scanline_rows(&band, per_row, true, out, pitch);
    else
        omx_window_rows(&band, 1, {false, false, true}, out, pitch);
    std::memcpy(g_page.put_rows + first, band.pixels, static_cast<size_t>(band.w) * band.h * 4);
    g_page.put = now;
    put_picture(g_page.picture.data(), c->h * per_row, y0 * per_row, y1 * per_row, p.x, p.y,
                p.scale, moved ? 1 : 0);
}

void omx_web_set_fullscreen(bool on) {
    page_fullscreen(on ? 1 : 0);
}

bool omx_web_fullscreen() {
    return page_is_fullscreen() != 0;
}

bool omx_web_redraw_due() {
    const bool due = g_page.redraw;
    g_page.redraw = false;
    return due;
}

bool omx_web_has_page() {
    return have_document() != 0;
}
