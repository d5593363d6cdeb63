// The harness side of the shell: debug lines, PPM screenshots and the reports
// of --present-info, --selfcheck and --audio-selftest. Their texts are what
// scripts and tests read, so they never change shape.
#include <cstdio>
#include <vector>

#include "audio/sound.h"
#include "shell/host_internal.h"

bool omx_write_ppm(const omx_canvas* c, const char* path) {
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    bool ok = std::fprintf(f, "P6\n%d %d\n255\n", c->w, c->h) > 0;
    // One row at a time keeps the number of writes small without a buffer
    // the size of the picture.
    unsigned char row[3 * 4096];
    for (int y = 0; ok && y < c->h; ++y) {
        for (int x0 = 0; ok && x0 < c->w; x0 += 4096) {
            const int n = c->w - x0 < 4096 ? c->w - x0 : 4096;
            const uint32_t* src = c->pixels + static_cast<long>(y) * c->w + x0;
            for (int i = 0; i < n; ++i) {
                row[3 * i] = static_cast<unsigned char>(src[i] >> 16);
                row[3 * i + 1] = static_cast<unsigned char>(src[i] >> 8);
                row[3 * i + 2] = static_cast<unsigned char>(src[i]);
            }
            ok = std::fwrite(row, 3, static_cast<size_t>(n), f) == static_cast<size_t>(n);
        }
    }
    if (std::fclose(f) != 0) ok = false;
    return ok;
}

void omx_debug_line(const omx_app* app) {
    if (app->debug_every <= 0 || app->active < 0) return;
    const omx_game* g = app->games[app->active];
    if (!g->debug || app->frame % app->debug_every != 0) return;
    char buf[256];
    buf[0] = '\0';
    g->debug(buf, sizeof buf);
    buf[sizeof buf - 1] = '\0';  // a line is at most 256 bytes, whatever the game wrote
    std::fprintf(stderr, "[f%05d] %s\n", app->frame, buf);
}

void omx_screenshots(omx_app* app) {
    if (app->shot_path && app->frame == app->shot_at) {
        app->shot_taken = true;
        if (omx_write_ppm(&g_canvas, app->shot_path)) {
            std::fprintf(stderr, "[ombrix] wrote %s at frame %d\n", app->shot_path, app->frame);
        } else {
            std::fprintf(stderr, "[ombrix] FAILED to write %s at frame %d\n", app->shot_path,
                         app->frame);
            app->write_failed = true;
        }
    }
    if (app->shot_dir && app->shot_every > 0 && app->frame % app->shot_every == 0) {
        // Sized to the whole path, so a long folder is never cut into
        // another file's name; it grows only when the frame number widens.
        static std::vector<char> path;
        const size_t n = omx_frame_path(nullptr, 0, app->shot_dir, app->frame);
        if (path.size() <= n) path.resize(n + 1);
        omx_frame_path(path.data(), path.size(), app->shot_dir, app->frame);
        if (!omx_write_ppm(&g_canvas, path.data())) {
            std::fprintf(stderr, "[ombrix] FAILED to write %s\n", path.data());
            app->write_failed = true;
        }
    }
}

namespace {
int scale_for(int w, int h) {
    const int k = w / 320 < h / 240 ? w / 320 : h / 240;
    return k > 0 ? k : 1;
}
}  // namespace

void omx_present_report(SDL_Window* win, SDL_Renderer* ren) {
    int ww = 0, wh = 0, ow = 0, oh = 0;
    if (win) SDL_GetWindowSize(win, &ww, &wh);
    if (ren) SDL_GetRendererOutputSize(ren, &ow, &oh);
    const int s = scale_for(ow, oh);
    std::printf("window(pts)=%dx%d  output(px)=%dx%d  scale=%dx  shown=%dx%d\n", ww, wh, ow, oh, s,
                320 * s, 240 * s);
    if (ow == ww && oh == wh)
        std::puts("output matches the window in points: no HiDPI scaling in play");
    else
        std::puts(
            "output is larger than the window in points: HiDPI, and the renderer size is what the "
            "game scales against");
}

int omx_selfcheck_report(const omx_game* const* games, int game_count) {
    const int r = omx_launcher_selfcheck(games, game_count);
    std::printf("  scaling: %dx%d px -> %dx  (window 960x720 pts on a 2x display)\n", 1920, 1440,
                scale_for(1920, 1440));
    std::printf("  scaling: %dx%d px -> %dx  (same window, an unscaled display)\n", 960, 720,
                scale_for(960, 720));
    std::printf("  scaling: %dx%d px -> %dx  (3840x2160 4K panel, fullscreen)\n", 3840, 2160,
                scale_for(3840, 2160));
    std::printf("selfcheck: %s\n", r == 0 ? "ok" : "FAILED");
    return r == 0 ? 0 : 1;
}

int omx_audio_report() {
    char buf[160];
    buf[0] = '\0';
    const int r = omx_audio_selftest(buf, sizeof buf);
    std::printf("audio: %s -> %s\n", buf, r == 0 ? "ok" : "SILENT (fail)");
    return r;
}
