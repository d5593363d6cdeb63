// The whole program's simulated state in one plain record: everything that
// decides the later steps (the scene, the running game's record, the
// launcher, the overlay, the settings, the random generator, the step
// counter, the last step's held buttons, the music asked for), so that a copy
// saves a moment of a session and putting it back replays from there bit for
// bit. Not in it: the window, the audio device, textures, captures and the
// recording files. Internal to the shell, its tests and its benchmark.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/game.h"
#include "record/recording.h"

struct omx_app;

// The largest game record a snapshot holds, which every game's record is
// checked against as it builds.
constexpr size_t OMX_SNAP_GAME_MAX = OMX_GAME_STATE_MAX;

// The shell's part, every field 4-byte or byte sized in an order that leaves
// no implicit padding, so its bytes are canonical.
struct omx_snap_shell {
    int32_t frame;
    int32_t active;  // -1 on the launcher, else the running game
    int32_t launcher_sel;
    int32_t launcher_row;
    float launcher_t;
    uint32_t rng;
    uint32_t seed;
    int32_t start_level;
    int32_t players;
    int32_t sfx_volume;
    int32_t music_volume;
    int32_t overlay_sel;
    int32_t tune;  // -2 a tune of no scene, -1 none, 0 the launcher's, 1 + i game i's
    int32_t tune_intense;
    uint8_t demo;
    uint8_t scanlines;
    uint8_t music_on;
    uint8_t fullscreen;
    uint8_t overlay_open;
    uint8_t prev[2 * BTN_COUNT];  // the last step's held buttons, player 1 then 2
    uint8_t overlay_controls;     // the overlay's controls screen shows
    uint8_t ready;                // the online ready screen (shell/ready.h), 0 offline
    uint8_t ready_count;
};
static_assert(sizeof(omx_snap_shell) == 84);

// Keys and controller buttons that went down since the last read of the
// devices. Restored with the rest, but outside the checksum: a windowed
// replay latches the keys a viewer presses and never reads them.
struct omx_snap_taps {
    uint64_t keys[8];
    uint32_t buttons[2];
};

// The canonical bytes are the first OMX_SNAP_HEAD + game_size bytes: the
// shell's record, the game record's size and the game record.
struct omx_snapshot {
    omx_snap_shell shell;
    uint32_t game_size;  // 0 on the launcher
    alignas(8) unsigned char game[OMX_SNAP_GAME_MAX];
    omx_snap_taps taps;
};
constexpr size_t OMX_SNAP_HEAD = offsetof(omx_snapshot, game);
static_assert(OMX_SNAP_HEAD == sizeof(omx_snap_shell) + 4);

// Takes the program's state; allocates nothing.
void omx_snap_save(const omx_app* app, omx_snapshot* s);

// The highest step counter a state from outside may hold: over 200 days of
// steps, and as many again before the counter's end, where the step ends the
// run rather than wrap.
constexpr int32_t OMX_SNAP_FRAME_MAX = int32_t{1} << 30;

// Whether the first `size` bytes of `s`, from outside (a peer's state), are
// a state this program can run: sizes that agree, a scene it has, a step
// counter from 0 to OMX_SNAP_FRAME_MAX, and a launcher and a game record
// that pass their own checks. A game without a check of its record takes no
// such state.
bool omx_snap_valid(const omx_app* app, const omx_snapshot* s, size_t size);

// Puts a saved state back. The music restarts only when the state plays
// another tune; the window follows the fullscreen flag.
void omx_snap_restore(omx_app* app, const omx_snapshot* s);

inline size_t omx_snap_size(const omx_snapshot* s) {
    return OMX_SNAP_HEAD + s->game_size;
}
inline const unsigned char* omx_snap_bytes(const omx_snapshot* s) {
    return reinterpret_cast<const unsigned char*>(s);
}
inline unsigned char* omx_snap_bytes(omx_snapshot* s) {
    return reinterpret_cast<unsigned char*>(s);
}
uint64_t omx_snap_checksum(const omx_snapshot* s);

// Names the first canonical byte where two snapshots differ: "shell.FIELD",
// "game.size", or "GAME byte N" with the running game's id; "none" when they
// are equal.
void omx_snap_first_difference(const omx_app* app, const omx_snapshot* a, const omx_snapshot* b,
                               char* out, size_t n);
