// libFuzzer target for a whole program state as a peer sends it, through
// the online simulation itself. The program starts on the launcher or in a
// game (in the demo or not) and plays a number of steps with both players'
// buttons, its state is written as a host writes it and then changed at the
// places the input names (the shell's part, the record's size and the game
// record alike), and a state that the check takes is played on for hundreds
// of steps, with re-runs, slots, checksums and the state written again, as a
// rollback session drives it. A state the program reached itself must pass
// the check; any crash, overflow or undefined behaviour after an accepted
// state is a finding.
//   input: [scene][steps, 2 bytes][seed][(offset, 2 bytes)(byte)]...
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/random.h"
#include "core/settings.h"
#include "games.h"
#include "launcher/launcher.h"
#include "shell/app.h"
#include "shell/online.h"
#include "shell/online_state.h"
#include "shell/scene.h"
#include "shell/snapshot.h"

namespace {

const omx_game* const GAMES[] = {OMBRIX_GAME_DESCRIPTORS};
constexpr int GAME_COUNT = sizeof GAMES / sizeof GAMES[0];
constexpr int MAX_LEAD = 1024;  // steps played before the state is changed
constexpr int STEPS_AFTER = 300;

omx_app g_app;
uint8_t g_bytes[sizeof(omx_snapshot)];

// Both players' held buttons for one step, from a small generator; they
// change every few steps, as a player's do.
void held_for(uint32_t* rng, uint32_t step, uint16_t held[2]) {
    if (step % 4 == 0) *rng = *rng * 1664525u + 1013904223u;
    held[0] = static_cast<uint16_t>(*rng >> 8 & 0x3ff);
    held[1] = static_cast<uint16_t>(*rng >> 20 & 0x3ff);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    // Each input runs on a record of its own (cleared, as a new one is) and
    // sets every shared setting its steps read.
    std::memset(&g_app, 0, sizeof g_app);
    g_app.games = GAMES;
    g_app.game_count = GAME_COUNT;
    g_app.active = -1;
    omx_set_start_level(1);
    omx_set_scanlines(true);
    // Every step describes itself, so the games' debug lines are reached too.
    g_app.debug_every = 1;

    // Scene 0 is the launcher, 1 + i game i.
    const int scene = data[0] % (GAME_COUNT + 1);
    omx_set_demo((data[0] / (GAME_COUNT + 1) & 1) != 0);
    omx_set_seed(data[3]);
    omx_srand(static_cast<uint32_t>(omx_seed()));
    omx_set_players(2);
    omx_launcher_init(&g_app.launcher);
    omx_enter_game(&g_app, scene - 1, ENTER_AT_START);
    g_app.frame = 0;

    static omx_online online;
    const omx_sim sim = omx_online_sim(&online, &g_app);
    uint32_t rng = data[3] * 2654435761u;
    uint16_t held[2];
    const int lead = (data[1] | data[2] << 8) % MAX_LEAD;
    // The launcher's B quits and its A starts a game: both are fine here,
    // the session only steps on.
    // Undrawn on the way there: the steps after the change are drawn.
    g_app.unseen = true;
    for (int i = 0; i < lead; ++i) {
        held_for(&rng, static_cast<uint32_t>(i), held);
        sim.step(sim.ctx, held, false);
    }
    g_app.unseen = false;
    const size_t n = sim.write(sim.ctx, g_bytes, sizeof g_bytes);
    if (n < OMX_SNAP_HEAD || !sim.read(sim.ctx, g_bytes, n)) {
        std::fprintf(stderr, "the program refuses a state it reached after %d steps\n", lead);
        std::abort();
    }
    for (size_t at = 4; at + 3 <= size; at += 3)
        g_bytes[(data[at] | data[at + 1] << 8) % n] = data[at + 2];
    if (!sim.read(sim.ctx, g_bytes, n)) return 0;

    // As a session drives it: each step kept in a slot, and every eighth
    // step the last few run again from their slot, quietly and with other
    // buttons, as a corrected prediction makes them.
    sim.save(sim.ctx, 0);
    for (uint32_t i = 1; i <= STEPS_AFTER; ++i) {
        held_for(&rng, i, held);
        sim.step(sim.ctx, held, false);
        sim.save(sim.ctx, static_cast<int>(i % NET_SLOTS));
        if (i % 8 == 0) {
            sim.load(sim.ctx, static_cast<int>((i - 3) % NET_SLOTS));
            for (uint32_t k = i - 2; k <= i; ++k) {
                held_for(&rng, k, held);
                sim.step(sim.ctx, held, true);
            }
        }
        if (i % 50 == 0) {
            sim.checksum(sim.ctx);
            sim.write(sim.ctx, g_bytes, sizeof g_bytes);
        }
    }
    return 0;
}
