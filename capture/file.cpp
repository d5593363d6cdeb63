// Files that appear whole or not at all: the bytes go to a temporary file in
// the same folder and take their name by a rename only once every byte is
// written, so a full disk, a vanished folder or a crash never leaves a
// partial picture or clip, and never harms a good file already at the name.
// Plain POSIX, no encoder: the shell's PPM writer uses it as the encoders do.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "capture/capture.h"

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
        if (o->f) return true;
        settle(o, errno);
        close(fd);
        return false;
    }
    const char* slash = std::strrchr(path, '/');
    const size_t dir = slash ? static_cast<size_t>(slash - path) + 1 : 0;
    std::memcpy(o->tmp, path, dir);
    for (int attempt = 0; attempt < 16; ++attempt) {
        static const char HEX[] = "0123456789abcdef";
        char* p = o->tmp + dir;
        std::memcpy(p, ".ombrix-", 8);
        p += 8;
        const uint64_t name = next_name();
        for (int i = 0; i < 12; ++i) *p++ = HEX[name >> (4 * i) & 15];
        std::memcpy(p, ".part", 6);
        const int fd = open(o->tmp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) break;
        o->f = fdopen(fd, "wb");
        if (o->f) return true;
        settle(o, errno);
        close(fd);
        unlink(o->tmp);
        return false;
    }
    settle(o, errno);
    o->tmp[0] = '\0';
    return false;
}

void omx_file_fail(omx_file* o, int err) {
    settle(o, err);
}

bool omx_file_commit(omx_file* o, bool sync) {
    if (!o->f) {
        settle(o, 0);
        return false;
    }
    if (std::fflush(o->f) != 0 || std::ferror(o->f)) settle(o, errno);
    // Where a reader needs the whole file after a power cut, its bytes reach
    // the disk before its name does.
    const bool direct = o->tmp[0] == '\0';
    if (sync && !direct && o->err == 0 && fsync(fileno(o->f)) != 0) settle(o, errno);
    if (std::fclose(o->f) != 0) settle(o, errno);
    o->f = nullptr;
    if (direct) return o->err == 0;
    if (o->err == 0 && rename(o->tmp, o->path) != 0) settle(o, errno);
    if (o->err != 0) {
        unlink(o->tmp);
        return false;
    }
    return true;
}

void omx_file_abort(omx_file* o) {
    if (!o->f) return;
    std::fclose(o->f);
    o->f = nullptr;
    if (o->tmp[0] != '\0') unlink(o->tmp);
}

const char* omx_file_why(const omx_file* o) {
    return std::strerror(o->err != 0 ? o->err : EIO);
}
