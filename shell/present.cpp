// Presentation: the window, the renderer and the textures the canvas is shown
// with. Three ways to draw the scanlines, picked per renderer: a GL, above
// all a software one, pays per blended pixel, so it gets the canvas with its
// scanlines written in on the CPU (omx_scanline_rows) and copied once,
// stretched across only; should that texture fail, a prepared column per
// scale is stretched over the picture and blended. The software renderer
// blends a texture with other rounding than a fill and pays per pixel either
// way, so it keeps all 240 rows as one batched fill.
#include "shell/present.h"

#include <cstdio>
#include <cstring>

#include "shell/app.h"

namespace {

SDL_Window* g_win = nullptr;
SDL_Renderer* g_ren = nullptr;
SDL_Texture* g_tex = nullptr;
bool g_fullscreen = false;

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

omx_placement omx_place(int w, int h) {
    const int k = w / OMX_CANVAS_W < h / OMX_CANVAS_H ? w / OMX_CANVAS_W : h / OMX_CANVAS_H;
    const int scale = k > 0 ? k : 1;
    // A window smaller than the picture gives negative offsets: it is
    // cropped evenly.
    return {(w - OMX_CANVAS_W * scale) / 2, (h - OMX_CANVAS_H * scale) / 2, scale, k > 1};
}

SDL_Window* omx_create_window() {
    const int s = window_scale();
    SDL_Window* win =
        SDL_CreateWindow("ombrix", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, OMX_CANVAS_W * s,
                         OMX_CANVAS_H * s, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    // Smaller than the canvas, the window would crop it.
    if (win) SDL_SetWindowMinimumSize(win, OMX_CANVAS_W, OMX_CANVAS_H);
    return win;
}

bool omx_open_video() {
    g_win = omx_create_window();
    if (!g_win) {
        std::fprintf(stderr, "SDL_CreateWindow failed: %s\n", SDL_GetError());
        return false;
    }
    g_ren = SDL_CreateRenderer(g_win, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!g_ren) g_ren = SDL_CreateRenderer(g_win, -1, SDL_RENDERER_SOFTWARE);
    if (!g_ren) {
        std::fprintf(stderr, "SDL_CreateRenderer failed: %s\n", SDL_GetError());
        return false;
    }
    SDL_SetHint("SDL_RENDER_SCALE_QUALITY", "nearest");
    SDL_SetRenderDrawBlendMode(g_ren, SDL_BLENDMODE_BLEND);
    g_tex = SDL_CreateTexture(g_ren, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                              OMX_CANVAS_W, OMX_CANVAS_H);
    // Without it nothing could ever be shown.
    if (!g_tex) {
        std::fprintf(stderr, "SDL_CreateTexture failed: %s\n", SDL_GetError());
        return false;
    }
    return true;
}

void omx_close_video() {
    if (g_scan.ren == g_ren) drop_scan_textures();
    g_scan = {};
    if (g_tex) SDL_DestroyTexture(g_tex);
    if (g_ren) SDL_DestroyRenderer(g_ren);
    if (g_win) SDL_DestroyWindow(g_win);
    g_tex = nullptr;
    g_ren = nullptr;
    g_win = nullptr;
}

SDL_Window* omx_window() {
    return g_win;
}

void omx_present(const omx_canvas* c) {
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
    if (g_win) SDL_SetWindowFullscreen(g_win, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void omx_follow_fullscreen() {
    g_fullscreen = g_win && (SDL_GetWindowFlags(g_win) & SDL_WINDOW_FULLSCREEN) != 0;
}
