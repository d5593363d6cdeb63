// What a run promises about its files: the periodic path, built whole, the
// checks that turn a picture asked for and never written into a FAILED line
// and exit code 1, and the rule that no two outputs, nor an output and the
// replayed recording, are one file (the later would destroy the earlier).
// Writing the pixels is the screenshot writer's job, not this file's;
// nothing here touches SDL, so all of it is fuzzed along with the command
// line.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "shell/app.h"

namespace {

// What a path names: its device and inode when it exists, else the path
// that its links lead to with its folder resolved (or as given, when the
// folder does not exist either). Devices and pipes are never "the same file": two outputs into
// /dev/null harm nothing.
struct identity {
    bool exists;
    bool shared;  // not a regular file or folder
    dev_t dev;
    ino_t ino;
    std::string path;
};

// The folder of a path ("." when it names none) and the name in it.
struct parts {
    std::string folder;
    const char* name;
};

parts split(const char* path) {
    const char* slash = std::strrchr(path, '/');
    if (!slash) return {".", path};
    return {slash == path ? "/" : std::string(path, slash), slash + 1};
}

// The name a chain of links ends at, followed by hand: stat gives up at a
// link to a file not made yet, though writing through it would make that
// very file. Bounded as the system bounds a chain; a loop ends anywhere.
std::string last_link(const char* path) {
    std::string name = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st;
        char target[PATH_MAX];
        if (lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        const ssize_t n = readlink(name.c_str(), target, sizeof target - 1);
        if (n <= 0) break;
        target[n] = '\0';
        // A relative link is read from the folder the link is in.
        const parts p = split(name.c_str());
        name = target[0] == '/' ? std::string(target) : p.folder + "/" + target;
    }
    return name;
}

identity identify(const char* path) {
    identity id{};
    struct stat st;
    if (stat(path, &st) == 0) {
        id.exists = true;
        id.shared = !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
        id.dev = st.st_dev;
        id.ino = st.st_ino;
        return id;
    }
    const std::string name = last_link(path);
    const parts p = split(name.c_str());
    char resolved[PATH_MAX];
    if (realpath(p.folder.c_str(), resolved))
        id.path = std::string(resolved) + (resolved[1] ? "/" : "") + p.name;
    else
        id.path = name;
    return id;
}

bool same(const identity& a, const identity& b) {
    if (a.exists != b.exists) return false;
    if (a.exists) return !a.shared && a.dev == b.dev && a.ino == b.ino;
    return a.path == b.path;
}

// Whether `path` is one of the frame files a --shot-dir run writes.
bool is_frame_file(const omx_options* app, const char* path) {
    const std::string target = last_link(path);
    const parts p = split(target.c_str());
    const char* name = p.name;
    if (std::strncmp(name, "frame-", 6) != 0) return false;
    char* end = nullptr;
    const long frame = std::strtol(name + 6, &end, 10);
    if (end == name + 6 || frame < 0 || frame > INT_MAX) return false;
    char want[32];
    std::snprintf(want, sizeof want, "frame-%05ld.%s", frame, app->shot_png ? "png" : "ppm");
    if (std::strcmp(name, want) != 0) return false;
    if (app->shot_every > 0 && frame % app->shot_every != 0) return false;
    if (app->frames > 0 && frame >= app->frames) return false;
    return same(identify(p.folder.c_str()), identify(app->shot_dir));
}

bool check_outputs(const omx_options* app) {
    struct named {
        const char* option;
        const char* path;
    };
    // A windowed run writes only its recording.
    const named files[] = {
        {"--replay", app->replay_path},
        {"--record", app->record_path},
        {"--gif", app->headless ? app->gif_path : nullptr},
        {"--shot", app->headless ? app->shot_path : nullptr},
    };
    constexpr int N = sizeof files / sizeof files[0];
    for (int i = 0; i < N; ++i) {
        if (!files[i].path) continue;
        const identity a = identify(files[i].path);
        for (int j = i + 1; j < N; ++j) {
            if (!files[j].path || !same(a, identify(files[j].path))) continue;
            if (i == 0) {
                std::fprintf(stderr,
                             "ombrix: %s would overwrite the recording it replays (%s); write it "
                             "elsewhere, then move it; nothing was run\n",
                             files[j].option, files[j].path);
            } else {
                std::fprintf(stderr, "ombrix: %s and %s name the same file (%s); nothing was run\n",
                             files[i].option, files[j].option, files[j].path);
            }
            return false;
        }
        if (app->headless && app->shot_dir && is_frame_file(app, files[i].path)) {
            std::fprintf(stderr,
                         "ombrix: %s names a frame file of --shot-dir (%s); nothing was run\n",
                         files[i].option, files[i].path);
            return false;
        }
    }
    return true;
}

}  // namespace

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

bool omx_check_shot_options(const omx_options* app) {
    if (app->shot_format_bad) {
        std::fprintf(stderr, "ombrix: --shot-format takes png or ppm, not %s; nothing was run\n",
                     app->shot_format_bad);
        return false;
    }
    if (!check_outputs(app)) return false;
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
    // An unset shell variable gives "", which would put the frames in /.
    if (app->shot_dir && !*app->shot_dir) {
        std::fputs("[ombrix] --shot-dir names no folder; nothing was run\n", stderr);
        return false;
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
