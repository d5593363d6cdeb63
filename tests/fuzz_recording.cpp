// libFuzzer target for the recording reader and writer: the input is a whole
// recording file. The reader must answer every input, and whatever it accepts
// must replay in step order without leaving its entries; replayed into the
// writer it must give a file that reads back and writes again byte for byte
// (record -> read -> record is a fixed point). Any crash, overflow, hang,
// undefined behaviour or difference is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "record/recording.h"

namespace {
const omx_game GAME = {"drop",  "STACK PIT", nullptr, nullptr, 2,
                       nullptr, nullptr,     nullptr, nullptr, nullptr};
const omx_game* const GAMES[] = {&GAME};
omx_replay g_replay;
omx_replay g_again;

// Steps past this are not rewritten: the walk would take too long to fuzz.
constexpr int32_t MAX_REWRITE = 100000;

// The session of `p` through the writer, as the program records a replay:
// each step's events, then its input. Empty when the writer failed.
std::string rewrite(omx_replay* p) {
    char* buf = nullptr;
    size_t len = 0;
    FILE* f = open_memstream(&buf, &len);
    if (!f) __builtin_trap();
    omx_recorder r;
    omx_rec_begin(&r, f, "fuzz", "1.0.0", p->start, GAMES, 1);
    p->cursor = 0;
    for (int32_t step = 0; step <= p->length; ++step) {
        for (int e; (e = omx_replay_event(p, step)) >= 0;)
            omx_rec_event(&r, step, static_cast<omx_rec_ev>(e));
        if (step == p->length) break;
        omx_rec_buttons held[2];
        omx_replay_held(p, step, held);
        omx_rec_step(&r, step, held);
    }
    const bool ok = omx_rec_close(&r);
    std::string text = ok ? std::string(buf, len) : std::string();
    std::free(buf);
    return text;
}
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

    if (g_replay.length > MAX_REWRITE) return 0;
    const std::string once = rewrite(&g_replay);
    if (once.empty()) __builtin_trap();
    FILE* back = fmemopen(const_cast<char*>(once.data()), once.size(), "r");
    if (!back) __builtin_trap();
    const omx_rec_status again =
        omx_rec_read(back, "again", GAMES, 1, &g_again, message, sizeof message);
    std::fclose(back);
    if (again != REC_OK) __builtin_trap();
    if (g_again.length != g_replay.length) __builtin_trap();
    if (rewrite(&g_again) != once) __builtin_trap();
    return 0;
}
