// libFuzzer target for the games' state records as a peer may send them. A
// game is played from its start for a number of steps (in the demo or not,
// one or two players), its record is then changed at the places the input
// names, and a record the game's check accepts is played on: steps with
// buttons from the input, each drawn and described. A record the game itself
// reached must pass the check; any crash, overflow or undefined behaviour in
// an accepted record is a finding.
//   input: [mode][steps, 2 bytes][seed][(offset, 2 bytes)(byte)]...
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/game.h"
#include "core/settings.h"
#include "games.h"
#include "gfx/canvas.h"

namespace {

const omx_game* const GAMES[] = {OMBRIX_GAME_DESCRIPTORS};
constexpr int GAME_COUNT = sizeof GAMES / sizeof GAMES[0];
constexpr int MAX_LEAD = 2048;  // steps played before the record is changed
constexpr int STEPS_AFTER = 60;
constexpr float DT = 1.0f / 60.0f;

uint32_t g_pixels[320 * 240];

// Both players' buttons for one step, from a small generator.
void pads_for(uint32_t* rng, omx_pad pads[2], bool prev[2][BTN_COUNT]) {
    for (int p = 0; p < 2; ++p) {
        *rng = *rng * 1664525u + 1013904223u;
        for (int b = 0; b < BTN_COUNT; ++b) pads[p].held[b] = (*rng >> (8 + b) & 3) == 0;
        omx_derive_pressed(pads[p], prev[p]);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const int mode = data[0];
    const omx_game* g = GAMES[mode % GAME_COUNT];
    if (!g->state || !g->valid_state) return 0;
    omx_set_demo((mode / GAME_COUNT & 1) != 0);
    omx_set_players((mode / GAME_COUNT & 2) != 0 ? 2 : 1);
    omx_set_seed(data[3]);
    const int lead = (data[1] | data[2] << 8) % MAX_LEAD;

    omx_canvas canvas{320, 240, g_pixels};
    omx_pad pads[2] = {};
    bool prev[2][BTN_COUNT] = {};
    uint32_t rng = data[3] * 2654435761u;
    char line[512];
    g->init();
    for (int i = 0; i < lead; ++i) {
        pads_for(&rng, pads, prev);
        g->update(pads, 2, DT);
    }
    const omx_state_ref r = g->state();
    if (!g->valid_state(r.data, r.size)) {
        std::fprintf(stderr, "%s refuses a record it reached after %d steps\n", g->id, lead);
        std::abort();
    }

    // A refused record is put back: a new game need not write every byte of
    // its record, and the next input starts from what the game reached.
    static uint8_t reached[65536];
    if (r.size > sizeof reached) std::abort();
    std::memcpy(reached, r.data, r.size);
    auto* bytes = static_cast<uint8_t*>(r.data);
    for (size_t at = 4; at + 3 <= size; at += 3)
        bytes[(data[at] | data[at + 1] << 8) % r.size] = data[at + 2];
    if (!g->valid_state(r.data, r.size)) {
        std::memcpy(r.data, reached, r.size);
        return 0;
    }
    for (int i = 0; i < STEPS_AFTER; ++i) {
        pads_for(&rng, pads, prev);
        g->update(pads, 2, DT);
        g->draw(&canvas);
        g->debug(line, sizeof line);
    }
    return 0;
}
