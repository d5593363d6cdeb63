// Presentation: the window and the way the canvas reaches it. Where the
// renderer draws on the CPU anyway (SDL's software renderer, or a GL that is
// a software rasteriser), a renderer's stretch and blend cost many times the
// bytes of the picture, so the canvas is written, scaled and with its
// scanlines, in one pass straight into the window's own pixels (the window
// surface, which X11 shares with the server); OMBRIX_PRESENT=surface or
// =renderer forces either way. A real GPU gets a texture: the canvas with
// its scanlines written in on the CPU (omx_scanline_rows), uploaded and
// copied once, stretched across only; should that texture fail, a prepared
// column per scale is stretched over the picture and blended.
#include "shell/present.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "shell/app.h"
#include "shell/notes.h"
#include "shell/window_gone.h"
#ifdef __EMSCRIPTEN__
#include "shell/web_screen.h"
#endif

namespace {

SDL_Window* g_win = nullptr;
SDL_Renderer* g_ren = nullptr;
SDL_Texture* g_tex = nullptr;
bool g_fullscreen = false;
bool g_on_page = false;  // the page shows the picture (shell/web.cpp)

// The window surface the canvas is written into, when that is the way.
struct omx_surface_path {
    bool on;
    bool swap_rb;     // the surface keeps red in its lowest byte
    bool round_down;  // scanlines as the software renderer rounds them
    // The layout the borders were last cleared for: a new surface, size,
    // scale or look clears them again, once.
    SDL_Surface* surface;
    int w, h, scale;
    bool stale;
    bool scanlines;
};
omx_surface_path g_surf;

// The canvas as the surface holds it since the last whole picture: a row
// that equals it is already there, so only changed rows are written and
// sent (in a game, a few dozen of the 240).
uint32_t g_shown[OMX_CANVAS_W * OMX_CANVAS_H];

// The largest whole scale in 1..8 that fits 80% of the usable display.
int window_scale() {
    SDL_Rect bounds;
    int w = 1024, h = 768;
    if (SDL_GetDisplayUsableBounds(0, &bounds) == 0) {
        w = bounds.w * 80 / 100;
        h = bounds.h * 80 / 100;
    }
    int s = 1;
    for (int k = 1; k <= 8; ++k)
        if (OMX_CANVAS_W * k <= w && OMX_CANVAS_H * k <= h) s = k;
    return s;
}

// What a renderer draws the scanlines with, made for one scale.
struct omx_scan_textures {
    SDL_Renderer* ren;     // the renderer the textures belong to
    bool software;         // that renderer is SDL's software one
    bool swap_rb;          // the picture is ABGR8888 (red byte first), not ARGB8888
    int scale;             // the scale they were made for, 0 for none
    SDL_Texture* picture;  // OMX_CANVAS_W x OMX_CANVAS_H * scale
    SDL_Texture* column;   // 1 x OMX_CANVAS_H * scale, alpha on the scanlines
};
omx_scan_textures g_scan;

void drop_scan_textures() {
    if (g_scan.picture) SDL_DestroyTexture(g_scan.picture);
    if (g_scan.column) SDL_DestroyTexture(g_scan.column);
    g_scan.picture = g_scan.column = nullptr;
    g_scan.scale = 0;
}

void make_scan_column(int scale) {
    g_scan.column = SDL_CreateTexture(g_ren, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                      1, OMX_CANVAS_H * scale);
    void* texels = nullptr;
    int pitch = 0;
    if (g_scan.column && SDL_LockTexture(g_scan.column, nullptr, &texels, &pitch) == 0) {
        for (int y = 0; y < OMX_CANVAS_H * scale; ++y) {
            const uint32_t texel = y % scale == 0 ? SCANLINE_ALPHA << 24 : 0;
            std::memcpy(static_cast<char*>(texels) + static_cast<ptrdiff_t>(y) * pitch, &texel,
                        sizeof texel);
        }
        SDL_UnlockTexture(g_scan.column);
        SDL_SetTextureBlendMode(g_scan.column, SDL_BLENDMODE_BLEND);
    } else if (g_scan.column) {
        SDL_DestroyTexture(g_scan.column);
        g_scan.column = nullptr;
    }
}

void prepare_scanlines(int scale) {
    if (g_scan.ren != g_ren) {
        SDL_RendererInfo info;
        g_scan = {};  // textures die with their renderer
        g_scan.ren = g_ren;
        const bool known = SDL_GetRendererInfo(g_ren, &info) == 0;
        g_scan.software = !known || (info.flags & SDL_RENDERER_SOFTWARE);
        // Mesa's GL keeps a texture red byte first and converts any other
        // order texel by texel on each upload; written in that order where
        // the renderer takes it as is, the picture costs a plain copy.
        for (Uint32 i = 0; known && i < info.num_texture_formats; ++i)
            if (info.texture_formats[i] == SDL_PIXELFORMAT_ABGR8888) g_scan.swap_rb = true;
    }
    if (g_scan.software || g_scan.scale == scale) return;
    drop_scan_textures();
    g_scan.scale = scale;
    g_scan.picture = SDL_CreateTexture(
        g_ren, g_scan.swap_rb ? SDL_PIXELFORMAT_ABGR8888 : SDL_PIXELFORMAT_ARGB8888,
        SDL_TEXTUREACCESS_STREAMING, OMX_CANVAS_W, OMX_CANVAS_H * scale);
    if (g_scan.picture) {
        // Drawn as the canvas texture is, so that only the scanlines differ.
        SDL_BlendMode mode = SDL_BLENDMODE_NONE;
        SDL_GetTextureBlendMode(g_tex, &mode);
        SDL_SetTextureBlendMode(g_scan.picture, mode);
    } else {
        make_scan_column(scale);
    }
}

// The canvas with its scanlines into the picture texture; false when the
// texture cannot be written, which leaves the column for this scale.
bool write_scan_picture(const omx_canvas* c, int scale) {
    void* texels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(g_scan.picture, nullptr, &texels, &pitch) != 0) {
        SDL_DestroyTexture(g_scan.picture);
        g_scan.picture = nullptr;
        make_scan_column(scale);
        return false;
    }
    omx_scanline_rows(c, scale, g_scan.swap_rb, texels, pitch);
    SDL_UnlockTexture(g_scan.picture);
    return true;
}

}  // namespace

// Hidden until shown: a window manager reads the size hints when the window
// first maps.
SDL_Window* omx_create_window() {
    const int s = window_scale();
    SDL_Window* win = SDL_CreateWindow(
        "ombrix", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, OMX_CANVAS_W * s,
        OMX_CANVAS_H * s, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
    // Smaller than the canvas, the window would crop it.
    if (win) SDL_SetWindowMinimumSize(win, OMX_CANVAS_W, OMX_CANVAS_H);
    return win;
}

namespace {

// Whether a renderer draws on the CPU: SDL's own software renderer, or a GL
// whose renderer string names a software rasteriser.
bool draws_on_cpu(SDL_Renderer* ren) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(ren, &info) != 0) return true;
    if (info.flags & SDL_RENDERER_SOFTWARE) return true;
#ifdef __EMSCRIPTEN__
    return false;  // a browser's GL says nothing of how it draws
#else
    if (std::strncmp(info.name, "opengl", 6) != 0) return false;
    using get_string = const unsigned char* (*)(unsigned);
    constexpr unsigned GL_RENDERER_NAME = 0x1F01;
    const auto get = reinterpret_cast<get_string>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name = get ? get(GL_RENDERER_NAME) : nullptr;
    if (!name) return false;
    const char* text = reinterpret_cast<const char*>(name);
    for (const char* soft : {"llvmpipe", "softpipe", "swrast"})
        if (std::strstr(text, soft)) return true;
    return false;
#endif
}

bool open_renderer() {
    g_ren = SDL_CreateRenderer(g_win, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!g_ren) g_ren = SDL_CreateRenderer(g_win, -1, SDL_RENDERER_SOFTWARE);
    return g_ren != nullptr;
}

// The window surface in a 32-bit order the rows can be written in; false
// leaves the window as it was.
bool open_surface(bool round_down) {
    SDL_Surface* s = SDL_GetWindowSurface(g_win);
    if (!s) return false;
    switch (s->format->format) {
        case SDL_PIXELFORMAT_RGB888:
        case SDL_PIXELFORMAT_ARGB8888:
            g_surf = {true, false, round_down, nullptr, 0, 0, 0, true, false};
            return true;
        case SDL_PIXELFORMAT_BGR888:
        case SDL_PIXELFORMAT_ABGR8888:
            g_surf = {true, true, round_down, nullptr, 0, 0, 0, true, false};
            return true;
        default:
            return false;
    }
}

}  // namespace

bool omx_open_video() {
    g_win = omx_create_window();
    if (!g_win) {
        std::fprintf(stderr, "SDL_CreateWindow failed: %s\n", SDL_GetError());
        return false;
    }
    g_surf = {};
#ifdef __EMSCRIPTEN__
    // The page shows the picture on a canvas of its own (shell/web.cpp): a
    // renderer's WebGL canvas would be drawn by the browser at every frame.
    if (omx_web_has_page()) {
        g_on_page = true;
        SDL_ShowWindow(g_win);
        return true;
    }
#endif
    // Else SDL backs a window surface (the software renderer's too) with a
    // GL texture of its own, checked once, at the first surface.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    const char* forced = SDL_getenv("OMBRIX_PRESENT");
    const bool want_surface = forced && std::strcmp(forced, "surface") == 0;
    const bool want_renderer = forced && std::strcmp(forced, "renderer") == 0;
    if (!want_surface && !open_renderer() && want_renderer) {
        std::fprintf(stderr, "SDL_CreateRenderer failed: %s\n", SDL_GetError());
        return false;
    }
    if (want_surface || (!want_renderer && (!g_ren || draws_on_cpu(g_ren)))) {
        // The window looks as the renderer would have drawn it.
        SDL_RendererInfo info;
        const char* driver = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
        const bool software =
            g_ren ? SDL_GetRendererInfo(g_ren, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE)
                  : driver && std::strcmp(driver, "software") == 0;
        if (g_ren) SDL_DestroyRenderer(g_ren);
        g_ren = nullptr;
        if (!open_surface(software) && !open_renderer()) {
            std::fprintf(stderr, "SDL_CreateRenderer failed: %s\n", SDL_GetError());
            return false;
        }
    }
    // Set again now: a GL renderer makes the window anew, without it.
    SDL_SetWindowMinimumSize(g_win, OMX_CANVAS_W, OMX_CANVAS_H);
    if (!g_surf.on) {
        SDL_SetHint("SDL_RENDER_SCALE_QUALITY", "nearest");
        SDL_SetRenderDrawBlendMode(g_ren, SDL_BLENDMODE_BLEND);
        g_tex = SDL_CreateTexture(g_ren, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                  OMX_CANVAS_W, OMX_CANVAS_H);
        // Without it nothing could ever be shown.
        if (!g_tex) {
            std::fprintf(stderr, "SDL_CreateTexture failed: %s\n", SDL_GetError());
            return false;
        }
    }
    // Only now, with its hints in place: shown earlier, a window manager
    // could take a resize below the canvas before the minimum came.
    SDL_ShowWindow(g_win);
    // A GL renderer has made the window anew: the one watched is the last.
    omx_watch_window(g_win);
    return true;
}

void omx_close_video() {
    // A window destroyed from outside is left alone: SDL would hide it
    // first and wait, for ever, for the server to say it was unmapped.
    const bool gone = omx_window_gone();
    if (g_scan.ren == g_ren && !gone) drop_scan_textures();
    g_scan = {};
    if (g_tex && !gone) SDL_DestroyTexture(g_tex);
    if (g_ren && !gone) SDL_DestroyRenderer(g_ren);
    if (g_win && !gone) SDL_DestroyWindow(g_win);
    g_tex = nullptr;
    g_ren = nullptr;
    g_win = nullptr;
    g_surf = {};
    g_on_page = false;
}

SDL_Window* omx_window() {
    return g_win;
}

bool omx_window_unseen() {
    return g_win && (SDL_GetWindowFlags(g_win) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) != 0;
}

namespace {

uint32_t surface_pixel(uint32_t p, bool swap_rb) {
    return swap_rb ? (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | (p & 0xFFu) << 16 : p;
}

// A window smaller than the canvas (a window manager that ignores the
// minimum size): the middle of the canvas, as the renderer crops it.
void write_cropped(const omx_canvas* c, SDL_Surface* s, omx_placement p) {
    for (int y = 0; y < s->h; ++y) {
        const int cy = y - p.y;
        uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<char*>(s->pixels) +
                                                    static_cast<ptrdiff_t>(y) * s->pitch);
        for (int x = 0; x < s->w; ++x) {
            const int cx = x - p.x;
            const bool in = cx >= 0 && cx < c->w && cy >= 0 && cy < c->h;
            row[x] = in ? surface_pixel(c->pixels[cy * c->w + cx], g_surf.swap_rb) : 0;
        }
    }
}

// Rows y0..y1 of the canvas written into the surface at `at` (the picture's
// top left) and kept as shown.
void write_rows(const omx_canvas* c, int y0, int y1, int scale, omx_rows_look look, char* at,
                int pitch) {
    const ptrdiff_t first = static_cast<ptrdiff_t>(y0) * c->w;
    const omx_canvas band = {c->w, y1 - y0, c->pixels + first};
    omx_window_rows(&band, scale, look, at + static_cast<ptrdiff_t>(y0) * scale * pitch, pitch);
    std::memcpy(g_shown + first, band.pixels, static_cast<size_t>(band.w) * band.h * 4);
}

bool row_shown(const omx_canvas* c, int y) {
    const ptrdiff_t at = static_cast<ptrdiff_t>(y) * c->w;
    return std::memcmp(c->pixels + at, g_shown + at, static_cast<size_t>(c->w) * 4) == 0;
}

void present_surface(const omx_canvas* c) {
    SDL_Surface* s = SDL_GetWindowSurface(g_win);
    if (!s || s->w <= 0 || s->h <= 0) return;
    const omx_placement p = omx_place(s->w, s->h);
    if (SDL_LockSurface(s) != 0) return;
    if (p.x < 0 || p.y < 0 || c->w * c->h != OMX_CANVAS_W * OMX_CANVAS_H) {
        write_cropped(c, s, p);
        g_surf.stale = true;
        SDL_UnlockSurface(s);
        SDL_UpdateWindowSurface(g_win);
        return;
    }
    const omx_rows_look look = {p.scanlines && omx_scanlines(), g_surf.round_down, g_surf.swap_rb};
    char* at = static_cast<char*>(s->pixels) + static_cast<ptrdiff_t>(p.y) * s->pitch + p.x * 4;
    if (g_surf.stale || s != g_surf.surface || s->w != g_surf.w || s->h != g_surf.h ||
        p.scale != g_surf.scale || look.scanlines != g_surf.scanlines) {
        // The borders stay black from here on; only the picture changes.
        for (int y = 0; y < s->h; ++y)
            std::memset(static_cast<char*>(s->pixels) + static_cast<ptrdiff_t>(y) * s->pitch, 0,
                        static_cast<size_t>(s->w) * 4);
        g_surf.surface = s;
        g_surf.w = s->w;
        g_surf.h = s->h;
        g_surf.scale = p.scale;
        g_surf.scanlines = look.scanlines;
        g_surf.stale = false;
        write_rows(c, 0, c->h, p.scale, look, at, s->pitch);
        SDL_UnlockSurface(s);
        SDL_UpdateWindowSurface(g_win);
        return;
    }
    // Each run of changed rows is written and sent as one band.
    SDL_Rect bands[OMX_CANVAS_H / 2 + 1];
    int n = 0;
    for (int y = 0; y < c->h;) {
        if (row_shown(c, y)) {
            ++y;
            continue;
        }
        int end = y + 1;
        while (end < c->h && !row_shown(c, end)) ++end;
        write_rows(c, y, end, p.scale, look, at, s->pitch);
        bands[n++] = {p.x, p.y + y * p.scale, c->w * p.scale, (end - y) * p.scale};
        y = end;
    }
    SDL_UnlockSurface(s);
    if (n > 0) SDL_UpdateWindowSurfaceRects(g_win, bands, n);
}

}  // namespace

void omx_present_damaged() {
    g_surf.stale = true;
}

bool omx_present_direct() {
    return g_surf.on;
}

void omx_present(const omx_canvas* picture) {
    // Nothing of a minimised or hidden window can be seen.
    if (omx_window_unseen()) return;
    // The notes go on the way to the window only.
    const omx_canvas* c = omx_noted(picture, SDL_GetTicks());
    if (g_surf.on) {
        present_surface(c);
        return;
    }
#ifdef __EMSCRIPTEN__
    if (g_on_page) {
        omx_web_present(c);
        return;
    }
#endif
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(g_ren, &w, &h) != 0 || w <= 0 || h <= 0) {
        SDL_GetWindowSize(g_win, &w, &h);
        if (w <= 0 || h <= 0) return;
    }
    const omx_placement p = omx_place(w, h);
    const SDL_Rect dst = {p.x, p.y, OMX_CANVAS_W * p.scale, OMX_CANVAS_H * p.scale};
    const bool scanlines = p.scanlines && omx_scanlines();
    if (scanlines) prepare_scanlines(p.scale);
    SDL_SetRenderDrawColor(g_ren, 0, 0, 0, 255);
    SDL_RenderClear(g_ren);
    if (scanlines && g_scan.picture && write_scan_picture(c, p.scale)) {
        SDL_RenderCopy(g_ren, g_scan.picture, nullptr, &dst);
    } else {
        SDL_UpdateTexture(g_tex, nullptr, c->pixels, OMX_CANVAS_W * 4);
        SDL_RenderCopy(g_ren, g_tex, nullptr, &dst);
        if (scanlines && g_scan.column) {
            SDL_RenderCopy(g_ren, g_scan.column, nullptr, &dst);
        } else if (scanlines) {
            SDL_Rect rows[OMX_CANVAS_H];
            for (int i = 0; i < OMX_CANVAS_H; ++i) rows[i] = {dst.x, dst.y + i * p.scale, dst.w, 1};
            SDL_SetRenderDrawColor(g_ren, 0, 0, 0, static_cast<Uint8>(SCANLINE_ALPHA));
            SDL_RenderFillRects(g_ren, rows, OMX_CANVAS_H);
        }
    }
    SDL_RenderPresent(g_ren);
}

void omx_present_report() {
    int ww = 0, wh = 0, ow = 0, oh = 0;
    if (g_win) SDL_GetWindowSize(g_win, &ww, &wh);
    if (g_ren) SDL_GetRendererOutputSize(g_ren, &ow, &oh);
    if (g_surf.on) {
        if (SDL_Surface* s = SDL_GetWindowSurface(g_win)) {
            ow = s->w;
            oh = s->h;
        }
    }
    const int s = omx_place(ow, oh).scale;  // the very placement omx_present uses
    std::printf("window(pts)=%dx%d  output(px)=%dx%d  scale=%dx  shown=%dx%d\n", ww, wh, ow, oh, s,
                OMX_CANVAS_W * s, OMX_CANVAS_H * s);
    if (ow == ww && oh == wh)
        std::puts("output matches the window in points: no HiDPI scaling in play");
    else
        std::puts(
            "output is larger than the window in points: HiDPI, and the renderer size is what the "
            "game scales against");
}

bool omx_fullscreen() {
    return g_fullscreen;
}

void omx_set_fullscreen(bool on) {
    g_fullscreen = on;
#ifdef __EMSCRIPTEN__
    if (g_win && g_on_page) {
        omx_web_set_fullscreen(on);
        return;
    }
#endif
    if (g_win) SDL_SetWindowFullscreen(g_win, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void omx_follow_fullscreen() {
#ifdef __EMSCRIPTEN__
    if (g_win && g_on_page) {
        g_fullscreen = omx_web_fullscreen();
        return;
    }
#endif
    g_fullscreen = g_win && (SDL_GetWindowFlags(g_win) & SDL_WINDOW_FULLSCREEN) != 0;
}
