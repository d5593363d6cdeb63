// Captures from the window: F12 writes the canvas as a PNG, F9 starts and a
// second F9 stops a GIF clip of what is shown, at most 60 s long. The clip's
// encoder runs on a thread of its own (capture/), so a frame here costs a
// copy of the canvas; a frame that finds the encoder's slots full is left out
// and the one before it shows longer. Every capture ends in one line,
// "[ombrix] wrote PATH" or "[ombrix] FAILED to write PATH: reason", and the
// game goes on. A capture's name is taken, empty, the moment it is chosen,
// so two programs never choose the same one; the picture replaces it whole
// when done, and a capture that fails gives the name back.
#include "shell/window_capture.h"

#include <SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "capture/capture.h"
#include "shell/present.h"
#include "shell/scene.h"

namespace {

constexpr int64_t CLIP_LIMIT = 6000;  // hundredths: 60 s
constexpr int64_t CLIP_STEP = 3;      // at least 3 hundredths apart: about 30 frames/s

bool is_dir(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

int64_t clip_time(const omx_window_clip* k) {
    const Uint64 t = SDL_GetPerformanceCounter() - k->start;
    return static_cast<int64_t>(t * 100 / SDL_GetPerformanceFrequency());
}

// A free name for a new capture, or false (and the FAILED line) when none.
bool new_path(char* out, size_t n, const char* ext) {
    char dir[4096];
    if (!omx_capture_dir(dir, sizeof dir)) {
        std::fprintf(stderr, "[ombrix] FAILED to write a capture: no usable folder or name\n");
        omx_note_capture(false, nullptr, SDL_GetTicks());
        return false;
    }
    errno = 0;
    if (omx_capture_name(out, n, dir, ext, static_cast<long long>(std::time(nullptr)))) return true;
    omx_note_capture(false, nullptr, SDL_GetTicks());
    std::fprintf(stderr, "[ombrix] FAILED to write a capture in %s: %s\n", dir,
                 errno != 0 && errno != EEXIST ? std::strerror(errno) : "no free name");
    return false;
}

void report(bool ok, const char* path, const omx_why& why) {
    omx_note_capture(ok, path, SDL_GetTicks());
    if (ok) {
        std::fprintf(stderr, "[ombrix] wrote %s\n", path);
        return;
    }
    unlink(path);  // the empty name taken for it
    std::fprintf(stderr, "[ombrix] FAILED to write %s: %s\n", path, why.text);
}

void report_clip(const omx_window_clip* k, bool ok) {
    omx_why why;
    omx_clip_why(&why);
    report(ok, k->path, why);
}

void stop_clip(omx_window_clip* k, int64_t end) {
    omx_clip_stop(end);
    k->running = false;
    omx_note_recording(false);
    k->finishing = true;
}

}  // namespace

namespace {

// The pictures folder the desktop's user-dirs.dirs names
// (XDG_PICTURES_DIR="$HOME/Pictures" or an absolute path), into `out`.
bool user_dirs_pictures(const char* home, char* out, size_t n) {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    char path[4096];
    const int p = config && *config
                      ? std::snprintf(path, sizeof path, "%s/user-dirs.dirs", config)
                      : std::snprintf(path, sizeof path, "%s/.config/user-dirs.dirs", home);
    if (p < 0 || p >= static_cast<int>(sizeof path)) return false;
    FILE* f = std::fopen(path, "r");
    if (!f) return false;
    char line[4096];
    bool found = false;
    while (!found && std::fgets(line, sizeof line, f)) {
        const char* key = "XDG_PICTURES_DIR=\"";
        if (std::strncmp(line, key, std::strlen(key)) != 0) continue;
        char* v = line + std::strlen(key);
        char* end = std::strchr(v, '"');
        if (!end) continue;
        *end = '\0';
        int len = -1;
        if (std::strncmp(v, "$HOME", 5) == 0 && (v[5] == '/' || v[5] == '\0'))
            len = std::snprintf(out, n, "%s%s", home, v + 5);
        else if (v[0] == '/')
            len = std::snprintf(out, n, "%s", v);
        found = len > 0 && static_cast<size_t>(len) < n;
    }
    std::fclose(f);
    return found;
}

}  // namespace

bool omx_capture_dir(char* out, size_t n) {
    const char* pictures = std::getenv("XDG_PICTURES_DIR");
    const char* home = std::getenv("HOME");
    char base[4096];
    int len;
    if (pictures && *pictures && is_dir(pictures)) {
        len = std::snprintf(out, n, "%s/ombrix", pictures);
    } else if (home && *home && user_dirs_pictures(home, base, sizeof base) && is_dir(base)) {
        len = std::snprintf(out, n, "%s/ombrix", base);
    } else {
        const int b = home && *home ? std::snprintf(base, sizeof base, "%s/Pictures", home) : -1;
        if (b < 0 || b >= static_cast<int>(sizeof base) || !is_dir(base)) {
            // The current folder by its full name, so the wrote line says
            // where the picture went.
            if (getcwd(out, n)) return true;
            return std::snprintf(out, n, ".") == 1;
        }
        len = std::snprintf(out, n, "%s/ombrix", base);
    }
    if (len < 0 || static_cast<size_t>(len) >= n) return false;
    // A folder that cannot be made shows as the capture's FAILED line.
    mkdir(out, 0755);
    return true;
}

bool omx_capture_name(char* out, size_t n, const char* dir, const char* ext, long long now) {
    const std::time_t t = static_cast<std::time_t>(now);
    std::tm local;
    if (!localtime_r(&t, &local)) return false;
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    // Two captures in one second keep both files.
    for (int k = 1; k < 100; ++k) {
        const int len = k == 1 ? std::snprintf(out, n, "%s/ombrix-%s.%s", dir, stamp, ext)
                               : std::snprintf(out, n, "%s/ombrix-%s-%d.%s", dir, stamp, k, ext);
        if (len < 0 || static_cast<size_t>(len) >= n) return false;
        // Taken, not just looked at: whatever is at the name, a dangling
        // link included, is passed over and never followed.
        const int fd = open(out, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            close(fd);
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

void omx_window_shot() {
    char path[4096];
    if (!new_path(path, sizeof path, "png")) return;
    omx_why why;
    const bool ok = omx_write_png(&g_canvas, path, &why);
    report(ok, path, why);
}

void omx_window_clip_key(omx_window_clip* k) {
    if (k->running) {
        stop_clip(k, clip_time(k));
        return;
    }
    // A clip still being written is finished first: one clip at a time.
    if (k->finishing) {
        report_clip(k, omx_clip_finish(0));
        k->finishing = false;
    }
    if (!new_path(k->path, sizeof k->path, "gif")) return;
    omx_why why;
    if (!omx_clip_start(k->path, g_canvas.w, g_canvas.h, 1, &why)) {
        report(false, k->path, why);
        return;
    }
    std::fprintf(stderr, "[ombrix] recording %s (F9 stops)\n", k->path);
    k->running = true;
    omx_note_recording(true);
    k->start = SDL_GetPerformanceCounter();
    k->next = 0;
}

bool omx_window_clip_running(const omx_window_clip* k) {
    return k->running;
}

void omx_window_clip_frame(omx_window_clip* k) {
    if (k->running) {
        const int64_t t = clip_time(k);
        if (t >= CLIP_LIMIT) {
            std::fprintf(stderr, "[ombrix] clip stopped by itself at %lld s, its longest\n",
                         static_cast<long long>(CLIP_LIMIT / 100));
            stop_clip(k, CLIP_LIMIT);
        } else if (t >= k->next && omx_clip_add(g_canvas.pixels, t, false)) {
            k->next = t + CLIP_STEP;
        }
    }
    if (k->finishing) {
        const int r = omx_clip_done();
        if (r != 0) {
            report_clip(k, r > 0);
            k->finishing = false;
        }
    }
}

void omx_window_clip_end(omx_window_clip* k) {
    if (k->running) stop_clip(k, clip_time(k));
    if (k->finishing) {
        report_clip(k, omx_clip_finish(0));
        k->finishing = false;
    }
}
