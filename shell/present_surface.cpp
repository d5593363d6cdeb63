// The canvas straight into the window's own pixels: a renderer's stretch
// and blend cost many times the bytes of the picture where it draws on the
// CPU, so the rows are written scaled, with their scanlines, in one pass.
#include "shell/present_surface.h"

#include <cstring>

#include "shell/app.h"

namespace {

uint32_t surface_pixel(uint32_t p, bool swap_rb) {
    return swap_rb ? (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | (p & 0xFFu) << 16 : p;
}

// A window smaller than the canvas (a window manager that ignores the
// minimum size): the middle of the canvas, as the renderer crops it.
void write_cropped(const omx_canvas* c, SDL_Surface* s, omx_placement p, bool swap_rb) {
    for (int y = 0; y < s->h; ++y) {
        const int cy = y - p.y;
        uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<char*>(s->pixels) +
                                                    static_cast<ptrdiff_t>(y) * s->pitch);
        for (int x = 0; x < s->w; ++x) {
            const int cx = x - p.x;
            const bool in = cx >= 0 && cx < c->w && cy >= 0 && cy < c->h;
            row[x] = in ? surface_pixel(c->pixels[cy * c->w + cx], swap_rb) : 0;
        }
    }
}

// Rows y0..y1 of the canvas written into the surface at `at` (the picture's
// top left) and kept as shown.
void write_rows(omx_surface_path* sp, const omx_canvas* c, int y0, int y1, int scale,
                omx_rows_look look, char* at, int pitch) {
    const ptrdiff_t first = static_cast<ptrdiff_t>(y0) * c->w;
    const omx_canvas band = {c->w, y1 - y0, c->pixels + first};
    omx_window_rows(&band, scale, look, at + static_cast<ptrdiff_t>(y0) * scale * pitch, pitch);
    std::memcpy(sp->shown + first, band.pixels, static_cast<size_t>(band.w) * band.h * 4);
}

bool row_shown(const omx_surface_path* sp, const omx_canvas* c, int y) {
    const ptrdiff_t at = static_cast<ptrdiff_t>(y) * c->w;
    return std::memcmp(c->pixels + at, sp->shown + at, static_cast<size_t>(c->w) * 4) == 0;
}

}  // namespace

bool omx_surface_open(omx_surface_path* p, SDL_Window* win, bool round_down) {
    SDL_Surface* s = SDL_GetWindowSurface(win);
    if (!s) return false;
    const uint32_t f = s->format->format;
    const bool swap = f == SDL_PIXELFORMAT_BGR888 || f == SDL_PIXELFORMAT_ABGR8888;
    if (!swap && f != SDL_PIXELFORMAT_RGB888 && f != SDL_PIXELFORMAT_ARGB8888) return false;
    p->on = true;
    p->swap_rb = swap;
    p->round_down = round_down;
    p->surface = nullptr;
    p->w = p->h = p->scale = 0;
    p->stale = true;
    p->scanlines = false;
    return true;
}

void omx_surface_present(omx_surface_path* sp, SDL_Window* win, const omx_canvas* c) {
    SDL_Surface* s = SDL_GetWindowSurface(win);
    if (!s || s->w <= 0 || s->h <= 0) return;
    const omx_placement p = omx_place(s->w, s->h);
    if (SDL_LockSurface(s) != 0) return;
    if (p.x < 0 || p.y < 0 || c->w * c->h != OMX_CANVAS_W * OMX_CANVAS_H) {
        write_cropped(c, s, p, sp->swap_rb);
        sp->stale = true;
        SDL_UnlockSurface(s);
        SDL_UpdateWindowSurface(win);
        return;
    }
    const omx_rows_look look = {p.scanlines && omx_scanlines(), sp->round_down, sp->swap_rb};
    char* at = static_cast<char*>(s->pixels) + static_cast<ptrdiff_t>(p.y) * s->pitch + p.x * 4;
    if (sp->stale || s != sp->surface || s->w != sp->w || s->h != sp->h || p.scale != sp->scale ||
        look.scanlines != sp->scanlines) {
        // The borders stay black from here on; only the picture changes.
        for (int y = 0; y < s->h; ++y)
            std::memset(static_cast<char*>(s->pixels) + static_cast<ptrdiff_t>(y) * s->pitch, 0,
                        static_cast<size_t>(s->w) * 4);
        sp->surface = s;
        sp->w = s->w;
        sp->h = s->h;
        sp->scale = p.scale;
        sp->scanlines = look.scanlines;
        sp->stale = false;
        write_rows(sp, c, 0, c->h, p.scale, look, at, s->pitch);
        SDL_UnlockSurface(s);
        SDL_UpdateWindowSurface(win);
        return;
    }
    // Each run of changed rows is written and sent as one band.
    SDL_Rect bands[OMX_CANVAS_H / 2 + 1];
    int n = 0;
    for (int y = 0; y < c->h;) {
        if (row_shown(sp, c, y)) {
            ++y;
            continue;
        }
        int end = y + 1;
        while (end < c->h && !row_shown(sp, c, end)) ++end;
        write_rows(sp, c, y, end, p.scale, look, at, s->pitch);
        bands[n++] = {p.x, p.y + y * p.scale, c->w * p.scale, (end - y) * p.scale};
        y = end;
    }
    SDL_UnlockSurface(s);
    if (n > 0) SDL_UpdateWindowSurfaceRects(win, bands, n);
}
