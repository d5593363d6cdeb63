// Files that appear whole or not at all: the bytes go to an unnamed file in
// the same folder, or where the file system has none to a hidden temporary
// one, and take their name only once every byte is written, so a full disk,
// a vanished folder or a crash never leaves a partial picture or clip, and
// never harms a good file already at the name. A kill leaves no unnamed file
// behind (the system frees it with the last descriptor); only the hidden
// one can be left. Plain POSIX, no encoder: the shell's PPM writer and the
// recording writer use it as the encoders do.
#include "capture/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>

// A browser's file system has no unnamed files and no /proc to link them.
#if defined(O_TMPFILE) && !defined(__EMSCRIPTEN__)
#define OMX_UNNAMED 1
#endif

namespace {

// Temporary names need only differ from each other and from what is in the
// folder; O_EXCL catches the rare clash and another name is tried.
std::atomic<uint64_t> g_names{0};

uint64_t next_name() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    uint64_t x = (++g_names * 0x9e3779b97f4a7c15u) ^ static_cast<uint64_t>(getpid()) << 32 ^
                 static_cast<uint64_t>(t.tv_nsec);
    x ^= x >> 31;
    return x * 0xbf58476d1ce4e5b9u;
}

void settle(omx_file* o, int err) {
    if (o->err == 0) o->err = err != 0 ? err : EIO;
}

// The length of the folder part of `path`, its slash included.
size_t folder_length(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? static_cast<size_t>(slash - path) + 1 : 0;
}

// A fresh hidden name beside `path`, in `tmp`.
void hidden_name(omx_file* o) {
    static const char HEX[] = "0123456789abcdef";
    const size_t dir = folder_length(o->path);
    std::memcpy(o->tmp, o->path, dir);
    char* p = o->tmp + dir;
    std::memcpy(p, ".ombrix-", 8);
    p += 8;
    const uint64_t name = next_name();
    for (int i = 0; i < 12; ++i) *p++ = HEX[name >> (4 * i) & 15];
    std::memcpy(p, ".part", 6);
}

void drop_anchor(omx_file* o) {
    if (o->unnamed) close(o->anchor);
    o->unnamed = false;
}

// An unnamed file in the folder of `path`. False with `err` unset where the
// file system or the system has none: the hidden name serves there.
bool open_unnamed([[maybe_unused]] omx_file* o) {
#ifdef OMX_UNNAMED
    const size_t dir = folder_length(o->path);
    char folder[OMX_FILE_TMP] = ".";
    if (dir > 0) {
        std::memcpy(folder, o->path, dir);
        folder[dir] = '\0';
    }
    const int fd = open(folder, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) {
        // How file systems without unnamed files, and kernels older than
        // them, refuse one.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) settle(o, errno);
        return false;
    }
    // The file is linked in through /proc, as AT_EMPTY_PATH needs a
    // privilege a player lacks. A descriptor of its own keeps it linkable
    // once the one written through is closed, so that a failure the close
    // reports is seen before the file takes its name.
    char proc[32];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    o->anchor = open(proc, O_PATH | O_CLOEXEC);
    if (o->anchor < 0) {
        close(fd);
        return false;
    }
    o->unnamed = true;
    o->f = fdopen(fd, "wb");
    if (o->f) return true;
    settle(o, errno);
    close(fd);
    drop_anchor(o);
#endif
    return false;
}

// Gives the file being written the name `path`, at once: a name that is
// already taken (a file or a link) is replaced by a rename, never written
// through.
void give_name(omx_file* o) {
#ifdef OMX_UNNAMED
    if (o->unnamed) {
        char proc[32];
        std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", o->anchor);
        if (linkat(AT_FDCWD, proc, AT_FDCWD, o->path, AT_SYMLINK_FOLLOW) == 0) {
            o->named = true;
            return;
        }
        if (errno != EEXIST) {
            settle(o, errno);
            return;
        }
        // Only for the moment between the link and the rename does the file
        // have a hidden name.
        for (int attempt = 0;; ++attempt) {
            if (attempt == 16) {
                settle(o, EEXIST);
                o->tmp[0] = '\0';
                return;
            }
            hidden_name(o);
            if (linkat(AT_FDCWD, proc, AT_FDCWD, o->tmp, AT_SYMLINK_FOLLOW) == 0) break;
            if (errno != EEXIST) {
                settle(o, errno);
                o->tmp[0] = '\0';
                return;
            }
        }
    }
#endif
    if (rename(o->tmp, o->path) != 0) {
        settle(o, errno);
        unlink(o->tmp);
    } else {
        o->named = true;
    }
    o->tmp[0] = '\0';
}

}  // namespace

bool omx_file_open(omx_file* o, const char* path) {
    std::memset(o, 0, sizeof *o);
    const size_t length = std::strlen(path);
    if (length + 32 > OMX_FILE_TMP) {
        o->err = ENAMETOOLONG;
        return false;
    }
    std::memcpy(o->path, path, length + 1);
    // A device or a pipe (/dev/stdout, a FIFO) is written as it is: there is
    // no file to leave half-written, and a temporary one would replace it.
    struct stat st;
    if (stat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
        const int fd = S_ISDIR(st.st_mode) ? -1 : open(path, O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            o->err = S_ISDIR(st.st_mode) ? EISDIR : errno;
            return false;
        }
        o->f = fdopen(fd, "wb");
        o->named = true;
        if (o->f) return true;
        settle(o, errno);
        close(fd);
        return false;
    }
    if (open_unnamed(o)) return true;
    if (o->err != 0) return false;
    for (int attempt = 0; attempt < 16; ++attempt) {
        hidden_name(o);
        const int fd = open(o->tmp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) break;
        o->f = fdopen(fd, "wb");
        if (o->f) return true;
        settle(o, errno);
        close(fd);
        unlink(o->tmp);
        o->tmp[0] = '\0';
        return false;
    }
    settle(o, errno);
    o->tmp[0] = '\0';
    return false;
}

void omx_file_fail(omx_file* o, int err) {
    settle(o, err);
}

bool omx_file_publish(omx_file* o) {
    if (!o->f) {
        settle(o, 0);
        return false;
    }
    if (o->named) return o->err == 0;
    if (std::fflush(o->f) != 0 || std::ferror(o->f)) settle(o, errno);
    if (o->err == 0) give_name(o);
    drop_anchor(o);
    return o->err == 0;
}

bool omx_file_commit(omx_file* o, bool sync) {
    if (!o->f) {
        settle(o, 0);
        return false;
    }
    if (std::fflush(o->f) != 0 || std::ferror(o->f)) settle(o, errno);
    // Where a reader needs the whole file after a power cut, its bytes reach
    // the disk before its name does; a device has nothing to sync.
    struct stat st;
    const int fd = fileno(o->f);
    if (sync && o->err == 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && fsync(fd) != 0)
        settle(o, errno);
    if (std::fclose(o->f) != 0) settle(o, errno);
    o->f = nullptr;
    if (!o->named && o->err == 0) give_name(o);
    drop_anchor(o);
    if (!o->named && o->tmp[0] != '\0') unlink(o->tmp);
    o->tmp[0] = '\0';
    return o->err == 0;
}

void omx_file_abort(omx_file* o) {
    if (!o->f) return;
    std::fclose(o->f);
    o->f = nullptr;
    drop_anchor(o);
    if (!o->named && o->tmp[0] != '\0') unlink(o->tmp);
    o->tmp[0] = '\0';
}

const char* omx_file_why(const omx_file* o) {
    return std::strerror(o->err != 0 ? o->err : EIO);
}
