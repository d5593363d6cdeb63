// libFuzzer target for the recording reader: the input is a whole recording
// file. The reader must answer every input, and whatever it accepts must
// replay in step order without leaving its entries. Any crash, overflow, hang
// or undefined behaviour is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "shell/recording.h"

namespace {
const omx_game GAME = {"drop",  "STACK PIT", nullptr, nullptr, 2,
                       nullptr, nullptr,     nullptr, nullptr, nullptr};
const omx_game* const GAMES[] = {&GAME};
omx_replay g_replay;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "r");
    if (!f) return 0;
    char message[320];
    const omx_rec_status s = omx_rec_read(f, "fuzz", GAMES, 1, &g_replay, message, sizeof message);
    std::fclose(f);
    if (s == REC_BAD) return 0;
    if (g_replay.length < 0) __builtin_trap();
    // Walk the first steps as a replay would; every run asked for must be
    // one the reader kept.
    const int32_t last = g_replay.length < 5000 ? g_replay.length : 5000;
    for (int32_t step = 0; step <= last; ++step) {
        while (omx_replay_event(&g_replay, step) >= 0) {
        }
        omx_rec_buttons held[2];
        omx_replay_held(&g_replay, step, held);
        if ((held[0] | held[1]) >> BTN_COUNT) __builtin_trap();
        if (g_replay.cursor > g_replay.entries.size()) __builtin_trap();
    }
    return 0;
}
