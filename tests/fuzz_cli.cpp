// libFuzzer target for the command line and the --script parser: the input is
// split at NUL bytes into arguments, and each argument is also parsed as a
// script on its own. Any crash, overflow or undefined behaviour is a finding.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "shell/app.h"

namespace {
const omx_game GAME = {.id = "drop", .title = "STACK PIT", .max_players = 2};
const omx_game* const GAMES[] = {&GAME};
omx_app g_app;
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

    std::memset(&g_app, 0, sizeof g_app);
    for (size_t i = 1; i < args.size(); ++i) omx_parse_script(&g_app, args[i].c_str());
    if (g_app.script_count > MAX_SCRIPT) __builtin_trap();
    return 0;
}
