// libFuzzer target for the recording loader, the file as a whole: what is at
// the name, the open, the check that it is a regular file, and the reader's
// limits on a line and on the file. The first input byte picks what the name
// is and the line limit, the second the file's; the rest is the file, in a
// memory file loaded by its /proc name. The limits are lowered so that small
// inputs reach them. Whatever they are, the loader must answer as the
// reader of the same bytes in memory does with the program's own limits,
// unless a line or the file goes past a lowered one, and then it must say so
// and only then. Any crash, hang, undefined behaviour or difference is a
// finding.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "record/recording.h"

namespace {
const omx_game GAME = {"drop",  "STACK PIT", nullptr, nullptr, 2,
                       nullptr, nullptr,     nullptr, nullptr, nullptr};
const omx_game* const GAMES[] = {&GAME};
omx_replay g_loaded;
omx_replay g_read;

// A folder of the fuzzer's own with a pipe in it, made once.
std::string g_dir;

const std::string& folder() {
    if (g_dir.empty()) {
        char name[] = "/tmp/ombrix-fuzz-XXXXXX";
        if (!mkdtemp(name)) __builtin_trap();
        g_dir = name;
        if (mkfifo((g_dir + "/pipe").c_str(), 0600) != 0) __builtin_trap();
        std::atexit([] {
            unlink((g_dir + "/pipe").c_str());
            rmdir(g_dir.c_str());
        });
    }
    return g_dir;
}

bool has(const char* message, const char* text) {
    return std::strstr(message, text) != nullptr;
}

// Whether `text` (a byte order mark apart) holds a line longer than `line`.
bool long_line(const std::string& text, size_t line) {
    size_t run = 0;
    for (const char c : text) {
        run = c == '\n' ? 0 : run + 1;
        if (run > line) return true;
    }
    return false;
}

void expect_same(const omx_replay& a, const omx_replay& b) {
    if (a.length != b.length || a.entries.size() != b.entries.size() ||
        a.checks.size() != b.checks.size() || a.online != b.online ||
        std::memcmp(&a.start, &b.start, sizeof a.start) != 0 ||
        std::strcmp(a.program, b.program) != 0)
        __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int kind = data[0] & 3;
    const omx_rec_limits limits = {
        1 + (data[0] >> 2) * 65,  // 1 to 4096
        data[1] == 255 ? REC_MAX_BYTES : 1 + int64_t{data[1]} * 64,
    };
    const std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);
    char message[320];

    if (kind == 2 || kind == 3) {
        // Neither a pipe with no writer nor a folder may hold the loader, and
        // neither is read; a missing name cannot be opened.
        const bool missing = kind == 3 && (data[1] & 1);
        const std::string path = folder() + (kind == 2 ? "/pipe" : missing ? "/none" : "");
        if (omx_rec_load(path.c_str(), GAMES, 1, &g_loaded, message, sizeof message, limits) !=
            REC_BAD)
            __builtin_trap();
        const std::string want =
            path + (missing ? ":0: cannot be opened: No such file or directory"
                            : ":0: is not a regular file (a recording is read from a file)");
        if (want != message) __builtin_trap();
        return 0;
    }

    const int fd = memfd_create("recording", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        close(fd);
        return 0;
    }
    char path[32];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    const omx_rec_status loaded =
        omx_rec_load(path, GAMES, 1, &g_loaded, message, sizeof message, limits);
    close(fd);

    // The same bytes in memory, with the program's limits.
    char reference[320];
    omx_rec_status read = REC_BAD;
    if (text.empty()) {
        std::snprintf(reference, sizeof reference,
                      "%s:1: the file is empty: not an ombrix recording", path);
    } else {
        FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
        if (!f) return 0;
        read = omx_rec_read(f, path, GAMES, 1, &g_read, reference, sizeof reference);
        std::fclose(f);
    }

    const bool bom = text.compare(0, 3, "\xef\xbb\xbf") == 0;
    const std::string body = bom ? text.substr(3) : text;
    const bool over_file = static_cast<int64_t>(body.size()) > limits.bytes;
    const bool over_line = long_line(body, static_cast<size_t>(limits.line));
    const bool file_said = has(message, ": the file is larger than ");
    const bool line_said = has(message, ": the line is longer than ");
    // A lowered limit is named only when it was passed, and changes the
    // answer only by naming it.
    if ((file_said && !over_file) || (line_said && !over_line)) __builtin_trap();
    if ((file_said || line_said) && loaded != REC_BAD) __builtin_trap();
    if (file_said || line_said) return 0;
    if (loaded != read || std::strcmp(message, reference) != 0) __builtin_trap();
    if (loaded != REC_BAD) expect_same(g_loaded, g_read);
    return 0;
}
