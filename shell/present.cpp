// Presentation: the window and the way the canvas reaches it. Where the
// renderer draws on the CPU anyway (SDL's software renderer, or a GL that is
// a software rasteriser), the canvas goes straight into the window's own
// pixels (shell/present_surface.h); OMBRIX_PRESENT=surface or =renderer
// forces either way. A real GPU gets a texture: the canvas with
// its scanlines written in on the CPU (omx_scanline_rows), uploaded and
// copied once, stretched across only; should that texture fail, a prepared
// column per scale is stretched over the picture and blended.
#include "shell/present.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "shell/app.h"
#include "shell/notes.h"
#include "shell/present_surface.h"
#include "shell/window_gone.h"
#ifdef __EMSCRIPTEN__
#include "shell/web_screen.h"
#endif

namespace {

// What a renderer draws the scanlines with, made for one scale.
struct omx_scan_textures {
    SDL_Renderer* ren;     // the renderer the textures belong to
    bool software;         // that renderer is SDL's software one
    bool swap_rb;          // the picture is ABGR8888 (red byte first), not ARGB8888
    int scale;             // the scale they were made for, 0 for none
    SDL_Texture* picture;  // OMX_CANVAS_W x OMX_CANVAS_H * scale
    SDL_Texture* column;   // 1 x OMX_CANVAS_H * scale, alpha on the scanlines
};

// The window and all that shows the canvas in it: the renderer and its
// textures, or the window's own pixels, and the notes drawn over the
// picture on its way. One per process, as SDL's window is, and reached by
// the frame loop, the events (a resize, F11) and online play's view alike.
struct video {
    SDL_Window* win;
    SDL_Renderer* ren;
    SDL_Texture* tex;
    bool fullscreen;
    bool on_page;  // the page shows the picture (shell/web.cpp)
    omx_scan_textures scan;
    omx_surface_path surf;
    omx_notes notes;
};
video g_video = {};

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

void drop_scan_textures() {
    if (g_video.scan.picture) SDL_DestroyTexture(g_video.scan.picture);
    if (g_video.scan.column) SDL_DestroyTexture(g_video.scan.column);
    g_video.scan.picture = g_video.scan.column = nullptr;
    g_video.scan.scale = 0;
}

void make_scan_column(int scale) {
    g_video.scan.column = SDL_CreateTexture(g_video.ren, SDL_PIXELFORMAT_ARGB8888,
                                            SDL_TEXTUREACCESS_STREAMING, 1, OMX_CANVAS_H * scale);
    void* texels = nullptr;
    int pitch = 0;
    if (g_video.scan.column &&
        SDL_LockTexture(g_video.scan.column, nullptr, &texels, &pitch) == 0) {
        for (int y = 0; y < OMX_CANVAS_H * scale; ++y) {
            const uint32_t texel = y % scale == 0 ? SCANLINE_ALPHA << 24 : 0;
            std::memcpy(static_cast<char*>(texels) + static_cast<ptrdiff_t>(y) * pitch, &texel,
                        sizeof texel);
        }
        SDL_UnlockTexture(g_video.scan.column);
        SDL_SetTextureBlendMode(g_video.scan.column, SDL_BLENDMODE_BLEND);
    } else if (g_video.scan.column) {
        SDL_DestroyTexture(g_video.scan.column);
        g_video.scan.column = nullptr;
    }
}

void prepare_scanlines(int scale) {
    if (g_video.scan.ren != g_video.ren) {
        SDL_RendererInfo info;
        g_video.scan = {};  // textures die with their renderer
        g_video.scan.ren = g_video.ren;
        const bool known = SDL_GetRendererInfo(g_video.ren, &info) == 0;
        g_video.scan.software = !known || (info.flags & SDL_RENDERER_SOFTWARE);
        // Mesa's GL keeps a texture red byte first and converts any other
        // order texel by texel on each upload; written in that order where
        // the renderer takes it as is, the picture costs a plain copy.
        for (Uint32 i = 0; known && i < info.num_texture_formats; ++i)
            if (info.texture_formats[i] == SDL_PIXELFORMAT_ABGR8888) g_video.scan.swap_rb = true;
    }
    if (g_video.scan.software || g_video.scan.scale == scale) return;
    drop_scan_textures();
    g_video.scan.scale = scale;
    g_video.scan.picture = SDL_CreateTexture(
        g_video.ren, g_video.scan.swap_rb ? SDL_PIXELFORMAT_ABGR8888 : SDL_PIXELFORMAT_ARGB8888,
        SDL_TEXTUREACCESS_STREAMING, OMX_CANVAS_W, OMX_CANVAS_H * scale);
    if (g_video.scan.picture) {
        // Drawn as the canvas texture is, so that only the scanlines differ.
        SDL_BlendMode mode = SDL_BLENDMODE_NONE;
        SDL_GetTextureBlendMode(g_video.tex, &mode);
        SDL_SetTextureBlendMode(g_video.scan.picture, mode);
    } else {
        make_scan_column(scale);
    }
}

// The canvas with its scanlines into the picture texture; false when the
// texture cannot be written, which leaves the column for this scale.
bool write_scan_picture(const omx_canvas* c, int scale) {
    void* texels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(g_video.scan.picture, nullptr, &texels, &pitch) != 0) {
        SDL_DestroyTexture(g_video.scan.picture);
        g_video.scan.picture = nullptr;
        make_scan_column(scale);
        return false;
    }
    omx_scanline_rows(c, scale, g_video.scan.swap_rb, texels, pitch);
    SDL_UnlockTexture(g_video.scan.picture);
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
    g_video.ren =
        SDL_CreateRenderer(g_video.win, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!g_video.ren) g_video.ren = SDL_CreateRenderer(g_video.win, -1, SDL_RENDERER_SOFTWARE);
    return g_video.ren != nullptr;
}

}  // namespace

bool omx_open_video() {
    g_video.win = omx_create_window();
    if (!g_video.win) {
        std::fprintf(stderr, "SDL_CreateWindow failed: %s\n", SDL_GetError());
        return false;
    }
    g_video.surf.on = false;
    omx_notes_init(&g_video.notes);
#ifdef __EMSCRIPTEN__
    // The page shows the picture on a canvas of its own (shell/web.cpp): a
    // renderer's WebGL canvas would be drawn by the browser at every frame.
    if (omx_web_has_page()) {
        g_video.on_page = true;
        SDL_ShowWindow(g_video.win);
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
    if (want_surface || (!want_renderer && (!g_video.ren || draws_on_cpu(g_video.ren)))) {
        // The window looks as the renderer would have drawn it.
        SDL_RendererInfo info;
        const char* driver = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
        const bool software = g_video.ren ? SDL_GetRendererInfo(g_video.ren, &info) == 0 &&
                                                (info.flags & SDL_RENDERER_SOFTWARE)
                                          : driver && std::strcmp(driver, "software") == 0;
        if (g_video.ren) SDL_DestroyRenderer(g_video.ren);
        g_video.ren = nullptr;
        if (!omx_surface_open(&g_video.surf, g_video.win, software) && !open_renderer()) {
            std::fprintf(stderr, "SDL_CreateRenderer failed: %s\n", SDL_GetError());
            return false;
        }
    }
    // Set again now: a GL renderer makes the window anew, without it.
    SDL_SetWindowMinimumSize(g_video.win, OMX_CANVAS_W, OMX_CANVAS_H);
    if (!g_video.surf.on) {
        SDL_SetHint("SDL_RENDER_SCALE_QUALITY", "nearest");
        SDL_SetRenderDrawBlendMode(g_video.ren, SDL_BLENDMODE_BLEND);
        g_video.tex = SDL_CreateTexture(g_video.ren, SDL_PIXELFORMAT_ARGB8888,
                                        SDL_TEXTUREACCESS_STREAMING, OMX_CANVAS_W, OMX_CANVAS_H);
        // Without it nothing could ever be shown.
        if (!g_video.tex) {
            std::fprintf(stderr, "SDL_CreateTexture failed: %s\n", SDL_GetError());
            return false;
        }
    }
    // Only now, with its hints in place: shown earlier, a window manager
    // could take a resize below the canvas before the minimum came.
    SDL_ShowWindow(g_video.win);
    // A GL renderer has made the window anew: the one watched is the last.
    omx_watch_window(g_video.win);
    return true;
}

void omx_close_video() {
    // A window destroyed from outside is left alone: SDL would hide it
    // first and wait, for ever, for the server to say it was unmapped.
    const bool gone = omx_window_gone();
    if (g_video.scan.ren == g_video.ren && !gone) drop_scan_textures();
    g_video.scan = {};
    if (g_video.tex && !gone) SDL_DestroyTexture(g_video.tex);
    if (g_video.ren && !gone) SDL_DestroyRenderer(g_video.ren);
    if (g_video.win && !gone) SDL_DestroyWindow(g_video.win);
    g_video.tex = nullptr;
    g_video.ren = nullptr;
    g_video.win = nullptr;
    g_video.surf.on = false;
    g_video.on_page = false;
}

SDL_Window* omx_window() {
    return g_video.win;
}

bool omx_window_unseen() {
    return g_video.win &&
           (SDL_GetWindowFlags(g_video.win) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) != 0;
}

void omx_present_damaged() {
    g_video.surf.stale = true;
}

bool omx_present_direct() {
    return g_video.surf.on;
}

void omx_present(const omx_canvas* picture) {
    // Nothing of a minimised or hidden window can be seen.
    if (omx_window_unseen()) return;
    // The notes go on the way to the window only.
    const omx_canvas* c = omx_notes_over(&g_video.notes, picture, SDL_GetTicks());
    if (g_video.surf.on) {
        omx_surface_present(&g_video.surf, g_video.win, c);
        return;
    }
#ifdef __EMSCRIPTEN__
    if (g_video.on_page) {
        omx_web_present(c);
        return;
    }
#endif
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(g_video.ren, &w, &h) != 0 || w <= 0 || h <= 0) {
        SDL_GetWindowSize(g_video.win, &w, &h);
        if (w <= 0 || h <= 0) return;
    }
    const omx_placement p = omx_place(w, h);
    const SDL_Rect dst = {p.x, p.y, OMX_CANVAS_W * p.scale, OMX_CANVAS_H * p.scale};
    const bool scanlines = p.scanlines && omx_scanlines();
    if (scanlines) prepare_scanlines(p.scale);
    SDL_SetRenderDrawColor(g_video.ren, 0, 0, 0, 255);
    SDL_RenderClear(g_video.ren);
    if (scanlines && g_video.scan.picture && write_scan_picture(c, p.scale)) {
        SDL_RenderCopy(g_video.ren, g_video.scan.picture, nullptr, &dst);
    } else {
        SDL_UpdateTexture(g_video.tex, nullptr, c->pixels, OMX_CANVAS_W * 4);
        SDL_RenderCopy(g_video.ren, g_video.tex, nullptr, &dst);
        if (scanlines && g_video.scan.column) {
            SDL_RenderCopy(g_video.ren, g_video.scan.column, nullptr, &dst);
        } else if (scanlines) {
            SDL_Rect rows[OMX_CANVAS_H];
            for (int i = 0; i < OMX_CANVAS_H; ++i) rows[i] = {dst.x, dst.y + i * p.scale, dst.w, 1};
            SDL_SetRenderDrawColor(g_video.ren, 0, 0, 0, static_cast<Uint8>(SCANLINE_ALPHA));
            SDL_RenderFillRects(g_video.ren, rows, OMX_CANVAS_H);
        }
    }
    SDL_RenderPresent(g_video.ren);
}

void omx_present_report() {
    int ww = 0, wh = 0, ow = 0, oh = 0;
    if (g_video.win) SDL_GetWindowSize(g_video.win, &ww, &wh);
    if (g_video.ren) SDL_GetRendererOutputSize(g_video.ren, &ow, &oh);
    if (g_video.surf.on) {
        if (SDL_Surface* s = SDL_GetWindowSurface(g_video.win)) {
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
    return g_video.fullscreen;
}

void omx_set_fullscreen(bool on) {
    g_video.fullscreen = on;
#ifdef __EMSCRIPTEN__
    if (g_video.win && g_video.on_page) {
        omx_web_set_fullscreen(on);
        return;
    }
#endif
    if (g_video.win) SDL_SetWindowFullscreen(g_video.win, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void omx_follow_fullscreen() {
#ifdef __EMSCRIPTEN__
    if (g_video.win && g_video.on_page) {
        g_video.fullscreen = omx_web_fullscreen();
        return;
    }
#endif
    g_video.fullscreen =
        g_video.win && (SDL_GetWindowFlags(g_video.win) & SDL_WINDOW_FULLSCREEN) != 0;
}

void omx_note_capture(bool written, const char* path, uint64_t now_ms) {
    omx_notes_capture(&g_video.notes, written, path, now_ms);
}

void omx_note_recording(bool on) {
    omx_notes_recording(&g_video.notes, on);
}

void omx_note_rewound() {
    omx_notes_rewound(&g_video.notes);
}

void omx_notes_at_top(bool top) {
    omx_notes_place(&g_video.notes, top);
}
