// What a run promises about its screenshots: the periodic path, built whole,
// and the checks that turn a picture asked for and never written into a
// FAILED line and exit code 1. Writing the pixels is the screenshot writer's
// job, not this file's; nothing here touches SDL, so the path builder is
// fuzzed along with the command line.
#include <cstdio>
#include <cstring>

#include "shell/app.h"

size_t omx_frame_path(char* out, size_t cap, const char* dir, int frame) {
    // The folder is copied, not formatted, so its length has no limit here;
    // the part after it is at most "/frame-" plus 11 characters plus ".ppm".
    char tail[32];
    const int t = std::snprintf(tail, sizeof tail, "/frame-%05d.ppm", frame);
    const size_t d = std::strlen(dir);
    const size_t n = d + static_cast<size_t>(t);
    if (n < cap) {
        std::memcpy(out, dir, d);
        std::memcpy(out + d, tail, static_cast<size_t>(t) + 1);
    } else if (cap > 0) {
        out[0] = '\0';
    }
    return n;
}

bool omx_check_shot_options(const omx_app* app) {
    if (!app->headless) {
        // The window shows the pictures; files come from headless runs only.
        if (app->shot_path || app->shot_dir)
            std::fprintf(stderr,
                         "[ombrix] %s apply to headless runs (--frames N) only; this run writes no "
                         "screenshots\n",
                         app->shot_path && app->shot_dir ? "--shot and --shot-dir"
                         : app->shot_path                ? "--shot and --shot-at"
                                                         : "--shot-dir and --shot-every");
        return true;
    }
    if (app->shot_dir && app->shot_every <= 0) {
        std::fputs(
            "[ombrix] --shot-dir needs --shot-every N with N of 1 or more; nothing was run\n",
            stderr);
        return false;
    }
    return true;
}

void omx_check_shot_taken(omx_app* app) {
    if (!app->shot_path || app->shot_taken) return;
    std::fprintf(stderr, "[ombrix] FAILED to write %s: frame %d was not reached\n", app->shot_path,
                 app->shot_at);
    app->write_failed = true;
}
