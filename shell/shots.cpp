// What a run promises about its screenshots: the periodic path, built whole,
// and the checks that turn a picture asked for and never written into a
// FAILED line and exit code 1. Writing the pixels is the screenshot writer's
// job, not this file's; nothing here touches SDL, so the path builder is
// fuzzed along with the command line.
#include <cstdio>
#include <cstring>

#include "shell/app.h"

size_t omx_frame_path(char* out, size_t cap, const char* dir, int frame, const char* ext) {
    // Every part is copied, not formatted into a fixed buffer, so no length
    // cuts the path; only the number is formatted, and "%05d" of any int is
    // at most 11 characters.
    char number[16];
    std::snprintf(number, sizeof number, "%05d", frame);
    const char* const parts[] = {dir, "/frame-", number, ".", ext};
    size_t n = 0;
    for (const char* p : parts) n += std::strlen(p);
    if (n < cap) {
        for (const char* p : parts) {
            const size_t k = std::strlen(p);
            std::memcpy(out, p, k);
            out += k;
        }
        *out = '\0';
    } else if (cap > 0) {
        out[0] = '\0';
    }
    return n;
}

bool omx_check_shot_options(const omx_app* app) {
    if (!app->headless) {
        // The window shows the pictures; files come from headless runs only.
        const char* given[3];
        int n = 0;
        if (app->shot_path) given[n++] = "--shot";
        if (app->shot_dir) given[n++] = "--shot-dir";
        if (app->gif_path) given[n++] = "--gif";
        if (n == 0) return true;
        // One line, written at once: only the names vary, and they are short.
        char names[48] = "";
        for (int i = 0; i < n; ++i) {
            std::strcat(names, i == 0 ? "" : i == n - 1 ? " and " : ", ");
            std::strcat(names, given[i]);
        }
        std::fprintf(stderr,
                     "[ombrix] %s write%s files in headless runs (--frames N) only; this run "
                     "writes none\n",
                     names, n == 1 ? "s" : "");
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

bool omx_check_shot_taken(const omx_app* app) {
    if (!app->shot_path || app->shot_taken) return true;
    std::fprintf(stderr, "[ombrix] FAILED to write %s: frame %d was not reached\n", app->shot_path,
                 app->shot_at);
    return false;
}
