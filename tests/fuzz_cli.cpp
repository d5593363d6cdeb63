// libFuzzer target for the command line, the --script parser and the
// screenshot paths and checks: the input is split at NUL bytes into
// arguments, each argument is also parsed as a script on its own, and every
// argument is used as a --shot-dir folder; the options read are checked as a
// headless and as a windowed run would check them. Any crash, overflow,
// undefined behaviour or path that is not exactly the folder plus the frame's
// name is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "shell/app.h"

namespace {
const omx_game GAME = {.id = "drop", .title = "STACK PIT", .max_players = 2};
const omx_game* const GAMES[] = {&GAME};
omx_app g_app;

// Builds the path of `frame` in `dir` into buffers of exactly the size needed,
// one byte less and none: it is whole or empty, and never written past.
void check_frame_path(const std::string& dir, int frame, const char* ext) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%05d.%s", frame, ext);
    const std::string want = dir + name;
    const size_t n = omx_frame_path(nullptr, 0, dir.c_str(), frame, ext);
    if (n != want.size()) __builtin_trap();
    for (const size_t cap : {n + 1, n}) {
        // Heap blocks of exactly `cap` bytes, so a write past one is caught.
        auto out = std::make_unique<char[]>(cap);
        if (omx_frame_path(out.get(), cap, dir.c_str(), frame, ext) != n) __builtin_trap();
        if (cap > n ? want != out.get() : cap > 0 && out[0] != '\0') __builtin_trap();
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args{"ombrix"};
    std::string cur;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(static_cast<char>(data[i]));
        }
    }
    args.push_back(cur);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::memset(&g_app, 0, sizeof g_app);
    omx_parse_args(&g_app, GAMES, 1, static_cast<int>(args.size()), argv.data());
    for (int i = 0; i < g_app.script_count; ++i) {
        const omx_script_entry& e = g_app.script[i];
        if (e.button < 0 || e.button > 7) __builtin_trap();
    }
    omx_pad pads[2] = {};
    omx_apply_script(&g_app, 0, pads);

    // The folder and the frames the command line gave, and the ends of the
    // frame range; the folder stops at the first NUL, as an argument does.
    const int frames[] = {g_app.shot_every, g_app.shot_at, g_app.frames, 0, INT32_MAX, INT32_MIN};
    const char* ext = g_app.shot_png ? "png" : "ppm";
    if (g_app.shot_dir)
        for (int f : frames) check_frame_path(g_app.shot_dir, f, ext);
    for (size_t i = 1; i < args.size(); ++i) check_frame_path(args[i], g_app.shot_every, ext);
    for (const bool headless : {true, false}) {
        g_app.headless = headless;
        omx_check_shot_options(&g_app);
    }
    g_app.shot_taken = false;
    omx_check_shot_taken(&g_app);

    std::memset(&g_app, 0, sizeof g_app);
    for (size_t i = 1; i < args.size(); ++i) omx_parse_script(&g_app, args[i].c_str());
    if (g_app.script_count > MAX_SCRIPT) __builtin_trap();
    return 0;
}
