// The launcher: game containers with animated miniatures, the players line,
// and the layout self-check over every text it lays out. It reads a pad,
// writes a chosen index and draws; it never touches the window or devices.
#pragma once

#include <cstddef>
#include <cstdint>

#include "audio/sound.h"
#include "core/game.h"

struct omx_launcher {
    int32_t sel;  // highlighted container
    int32_t row;  // 0 containers, 1 players line, 2 the ONLINE row where it shows
    float t;      // seconds since init; drives every animation
};

void omx_launcher_init(omx_launcher* l);
// The clock stops growing long before this: a sixtieth of a second is lost
// in a float past 2^18 seconds.
constexpr float OMX_LAUNCHER_MAX_T = 1048576.0f;
// Whether a launcher state from outside (a peer's) is one this launcher can
// run: a selection among the games, a row, a clock from 0 to the bound.
bool omx_launcher_valid(const omx_launcher* l, int game_count);
// Selection wraps at `game_count`; with no games left and right do nothing.
// With `online_row` a third row, ONLINE, lies under the players line (down
// from it, up back to it), and A there writes OMX_LAUNCHER_ONLINE; without
// it up and down only swap the two rows, as they always have.
constexpr int32_t OMX_LAUNCHER_ONLINE = -2;
void omx_launcher_update(omx_launcher* l, const omx_pad* pads, int pad_count, int game_count,
                         int32_t* chosen, float dt, bool online_row = false);
// A `guest` launcher (a joiner's, a watcher's) only follows the host's
// choice, and its help line says so. `online_row` draws the ONLINE row.
void omx_launcher_draw(const omx_launcher* l, omx_canvas* c, const omx_game* const* games,
                       int count, bool guest = false, bool online_row = false);
// The line under the heading, which counts the games.
void omx_launcher_tagline(int count, char* out, size_t size);
// Prints a line per text too wide for its place; returns how many there were.
int omx_launcher_selfcheck(const omx_game* const* games, int count);

// The launcher's own tune, which the shell plays while the launcher shows.
extern const omx_tune LAUNCHER_TUNE;
