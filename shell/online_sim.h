// The program as an online session's simulation, and the play over it that
// the desktop's loop (online.cpp) and the page's (web_online.cpp) share:
// whole-program state slots, the shell's step with both players' buttons,
// a peer's state without this side's own settings, the host's start
// options, this side's overlay, and the debug lines and recording of the
// steps held back until they are confirmed, so that both sides print the
// same lines whatever they predicted on the way. The loops own the clock
// and the transport.
#pragma once

#include <cstddef>
#include <cstdint>

#include "net/session.h"
#include "net/sim.h"
#include "shell/app.h"
#include "shell/harness.h"
#include "shell/online_view.h"
#include "shell/overlay.h"
#include "shell/snapshot.h"

// The start options the host hands over: game, seed, level, and a byte of
// flags (bit 0 the demo, bit 1 the ready and rematch screens).
constexpr uint8_t OMX_ONLINE_OPTIONS_LEN = 10;
constexpr uint8_t OMX_OPTION_DEMO = 1, OMX_OPTION_READY = 2;

// Debug lines of steps run but not yet confirmed: the session never runs
// more than NET_MAX_PREDICT plus the input delay ahead of its confirmed step.
constexpr int OMX_ONLINE_LINES = 64;

// This side's options overlay. The shared game goes on under it and never
// sees it: it lives here, not in the program's state, so no step, snapshot,
// rollback or checksum touches it.
struct omx_online_overlay {
    omx_overlay_menu menu;
    bool held[BTN_COUNT];  // the local buttons of the last frame, for their presses
    uint16_t swallow;      // held when the menu closed: sent again once released
    bool quit;             // QUIT TO MENU was chosen
};

struct omx_online_play {
    omx_app* app;
    omx_net_session session;
    omx_snapshot slots[NET_SLOTS];
    omx_snapshot scratch;
    bool ready;  // the program is at the session's first step
    int corrupt_at;
    char lines[OMX_ONLINE_LINES][OMX_DEBUG_LINE];
    bool has_line[OMX_ONLINE_LINES];
    uint64_t sums[OMX_ONLINE_LINES];  // a recording's checksum of the state before a step
    uint32_t printed;                 // debug lines of the steps before this are out
    uint32_t parted;
    uint32_t dropped;
    uint32_t last;  // --frames: no step at or past it is printed or recorded, 0 for none
    omx_online_overlay overlay;
    omx_online_screen shown;  // the window's picture of the session
};

// The run as a side of a session: the host's game and seed hold (a
// joiner's and a spectator's are set aside), two players, each side's
// keyboard with player 1's keys.
void omx_online_take_sides(omx_app* app);
// A new session's play over `app`: nothing printed or held, the overlay
// closed; the host is at its first step already, a joiner once the host's
// options are in. OMBRIX_TEST_CORRUPT_AT=N knocks this side's generator
// off at step N, as a real fault would.
void omx_online_play_begin(omx_online_play* o, omx_app* app);
// The program as the session's simulation over `o`.
omx_sim omx_online_simulation(omx_online_play* o);
// The version a side says it runs (OMBRIX_TEST_VERSION lets the tests meet
// two versions with one build).
const char* omx_online_version();
// The session's settings: the side, the delay, and the host's start
// options that the joiner and spectators take; `host_peer` is the
// transport's peer that a joiner's host is.
omx_net_config omx_online_config(omx_online_play* o, int host_peer);
// The local player's buttons for the step they will drive. While this
// side's overlay is open they drive it instead and this side holds nothing.
uint16_t omx_online_local_buttons(omx_online_play* o, uint32_t step);
// After a session frame that went from `was` to `state`: the lines of what
// changed (lost, back, a peer let go, the peers parted), then the debug
// lines and recording of the steps confirmed since. Returns the last debug
// line it printed, or null.
const char* omx_online_after_frame(omx_online_play* o, omx_net_state was, omx_net_state state);
// Prints the debug lines and records the input of the steps confirmed since
// the last call; the last line printed, or null.
const char* omx_online_print_confirmed(omx_online_play* o);
// The session's figures line, followed by `path` ("path=...") when not null.
void omx_online_say_summary(const omx_net_session& s, const char* path);
// The end of a session that did not simply reach its last step, said on
// the terminal; `line` (cap bytes) says what to do in a window's menu, ""
// when there is nothing to say. Returns the exit code.
int omx_online_say_end(const omx_net_session& s, char* line, size_t cap);
