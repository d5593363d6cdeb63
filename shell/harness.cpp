// The harness side of the shell: debug lines, screenshots (PPM, or PNG by
// name), headless GIF clips and the reports of --present-info, --selfcheck
// and --audio-selftest. Their texts are what scripts and tests read, so they
// never change shape.
#include "shell/harness.h"

#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "audio/sound.h"
#include "capture/capture.h"
#include "launcher/launcher.h"
#include "shell/present.h"
#include "shell/scene.h"

bool omx_write_ppm(const omx_canvas* c, const char* path, omx_why* why) {
    omx_file out;
    if (!omx_file_open(&out, path)) {
        if (why) std::snprintf(why->text, sizeof why->text, "%s", omx_file_why(&out));
        return false;
    }
    FILE* f = out.f;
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
    if (!ok) omx_file_fail(&out, errno);
    if (!omx_file_commit(&out, false)) {
        if (why) std::snprintf(why->text, sizeof why->text, "%s", omx_file_why(&out));
        return false;
    }
    return true;
}

void omx_write_failed(omx_app* app) {
    app->write_failed = true;
}

bool omx_debug_text(const omx_app* app, char* out, size_t n) {
    if (app->debug_every <= 0 || app->active < 0) return false;
    const omx_game* g = app->games[app->active];
    if (!g->debug || app->frame % app->debug_every != 0) return false;
    char buf[256];
    buf[0] = '\0';
    g->debug(buf, sizeof buf);
    buf[sizeof buf - 1] = '\0';  // a line is at most 256 bytes, whatever the game wrote
    std::snprintf(out, n, "[f%05d] %s\n", app->frame, buf);
    return true;
}

void omx_debug_line(const omx_app* app) {
    char line[OMX_DEBUG_LINE];
    if (omx_debug_text(app, line, sizeof line)) std::fputs(line, stderr);
}

namespace {

bool is_png(const char* path) {
    const size_t n = std::strlen(path);
    return n >= 4 && strcasecmp(path + n - 4, ".png") == 0;
}

// A name ending in .png is written as PNG, anything else as PPM.
bool write_picture(const char* path, omx_why* why) {
    return is_png(path) ? omx_write_png(&g_canvas, path, why) : omx_write_ppm(&g_canvas, path, why);
}

void clip_failed(omx_app* app, const char* why) {
    std::fprintf(stderr, "[ombrix] FAILED to write %s: %s\n", app->gif_path, why);
    omx_write_failed(app);
    app->gif_path = nullptr;
}

// Options that cannot give a clip are answered before the first frame; the
// rest of the run goes on without the clip. Each option outside its own
// range has stopped the run before it started (omx_check_ranges).
void check_clip(omx_app* app) {
    app->gif_checked = true;
    char why[96];
    if (app->gif_from > app->gif_to)
        std::snprintf(why, sizeof why, "--gif-from %d is after --gif-to %d", app->gif_from,
                      app->gif_to);
    else
        return;
    clip_failed(app, why);
}

void finish_clip(omx_app* app) {
    const int64_t end = omx_gif_centis(int64_t{app->gif_last} + 1 - app->gif_from);
    const int pictures = omx_clip_frames();
    if (omx_clip_finish(end)) {
        std::fprintf(stderr, "[ombrix] wrote %s: frames %d to %d, %d in the clip\n", app->gif_path,
                     app->gif_from, app->gif_last, pictures);
    } else {
        omx_why why;
        omx_clip_why(&why);
        std::fprintf(stderr, "[ombrix] FAILED to write %s: %s\n", app->gif_path, why.text);
        omx_write_failed(app);
    }
    app->gif_open = false;
    app->gif_path = nullptr;
}

// One frame of a headless clip: the file opens on its first frame and closes
// after its last, or when the run ends.
void clip_frame(omx_app* app) {
    if (!app->gif_path) return;
    if (!app->gif_checked) check_clip(app);
    const int f = app->frame;
    if (!app->gif_path || f < app->gif_from || f > app->gif_to) return;
    if (!app->gif_open) {
        omx_why why;
        if (!omx_clip_start(app->gif_path, g_canvas.w, g_canvas.h, app->gif_scale, &why)) {
            clip_failed(app, why.text);
            return;
        }
        app->gif_open = true;
    }
    // Headless, every frame counts: a full set of slots waits for the encoder.
    if ((f - app->gif_from) % app->gif_every == 0)
        omx_clip_add(g_canvas.pixels, omx_gif_centis(f - app->gif_from), true);
    app->gif_last = f;
    if (f == app->gif_to) finish_clip(app);
}

}  // namespace

void omx_clip_end(omx_app* app) {
    if (app->gif_open) {
        finish_clip(app);
    } else if (app->gif_path && app->gif_checked) {
        char why[64];
        std::snprintf(why, sizeof why, "the run ended before frame %d", app->gif_from);
        clip_failed(app, why);
    }
}

void omx_screenshots(omx_app* app) {
    if (app->shot_path && app->frame == app->shot_at) {
        app->shot_taken = true;
        omx_why why;
        if (write_picture(app->shot_path, &why)) {
            std::fprintf(stderr, "[ombrix] wrote %s at frame %d\n", app->shot_path, app->frame);
        } else {
            std::fprintf(stderr, "[ombrix] FAILED to write %s at frame %d: %s\n", app->shot_path,
                         app->frame, why.text);
            omx_write_failed(app);
        }
    }
    if (app->shot_dir && app->shot_every > 0 && app->frame % app->shot_every == 0) {
        // Sized to the whole path, so a long folder is never cut into
        // another file's name; it grows only when the frame number widens.
        static std::vector<char> path;
        const char* ext = app->shot_png ? "png" : "ppm";
        const size_t n = omx_frame_path(nullptr, 0, app->shot_dir, app->frame, ext);
        if (path.size() <= n) path.resize(n + 1);
        omx_frame_path(path.data(), path.size(), app->shot_dir, app->frame, ext);
        omx_why why;
        if (!write_picture(path.data(), &why)) {
            std::fprintf(stderr, "[ombrix] FAILED to write %s: %s\n", path.data(), why.text);
            omx_write_failed(app);
        }
    }
    clip_frame(app);
}

int omx_selfcheck_report(const omx_game* const* games, int game_count) {
    int r = omx_launcher_selfcheck(games, game_count);
    // Outputs whose whole scale is known, through the very placement the
    // presentation uses.
    struct sample {
        int w, h, scale;
        const char* what;
    };
    constexpr sample SAMPLES[] = {
        {1920, 1440, 6, "window 960x720 pts on a 2x display"},
        {960, 720, 3, "same window, an unscaled display"},
        {3840, 2160, 9, "3840x2160 4K panel, fullscreen"},
    };
    for (const sample& s : SAMPLES) {
        const int scale = omx_place(s.w, s.h).scale;
        std::printf("  scaling: %dx%d px -> %dx  (%s)\n", s.w, s.h, scale, s.what);
        if (scale != s.scale) r = 1;
    }
    std::printf("selfcheck: %s\n", r == 0 ? "ok" : "FAILED");
    return r == 0 ? 0 : 1;
}

int omx_audio_report() {
    char buf[160];
    buf[0] = '\0';
    const int r = omx_audio_selftest(&LAUNCHER_TUNE, buf, sizeof buf);
    std::printf("audio: %s -> %s\n", buf, r == 0 ? "ok" : "SILENT (fail)");
    return r;
}
