// Online play: two copies of the program, the host (player 1) and the joiner
// (player 2), run one shared session over UDP with rollback. The module
// drives the net session from its own paced loop and lets the session drive
// the program through whole-program snapshots.
#pragma once

#include "net/sim.h"
#include "shell/app.h"

// --host, --join or --watch was given (inline: the browser build, which has
// no online play, asks too).
inline bool omx_online_asked(const omx_app* app) {
    return app->host || app->join || app->watch;
}
struct omx_online;

// The whole session, from waiting for the peer to the end line, over the
// record `o` the loop owns; the exit code headless. A window's session ends
// with OMX_ONLINE_TO_MENU however it ends (the record's `failure` says what
// went wrong, if anything), and the program goes on at the online menu.
constexpr int OMX_ONLINE_TO_MENU = -1;
int omx_online_run(omx_app* app, omx_online* o);

// Between two games of the running session (a restart, a rematch): with
// the delay left to the path, the next game's from this one's stalls and
// the round trip (net/delay.h). Returns the delay the next game plays with.
int omx_online_between_games(omx_online* o);

// The program as the session drives it (whole-program state slots, the step
// with both players' buttons, a peer's state written and read), over `app`
// at the session's first step: what omx_online_run hands its session, for
// the tests and the fuzzer of a peer's state.
omx_sim omx_online_sim(omx_online* o, omx_app* app);
