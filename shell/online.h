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
// The whole session, from waiting for the peer to the end line; the exit
// code, or OMX_ONLINE_TO_LAUNCHER when a window's session ended on the other
// side or by the network and the program goes on at the launcher.
constexpr int OMX_ONLINE_TO_LAUNCHER = -1;
int omx_online_run(omx_app* app);

struct omx_meet_join;
// The record a joiner finds the host with (shell/meet.h). A window drives
// it a frame at a time (begin, poll, cancel) and, once it is connected,
// calls omx_online_run with --join CODE, which then plays over the path it
// found; the command line leaves it to omx_online_run.
omx_meet_join* omx_online_join();
// The host's room code as shown, once its room is open; "" otherwise.
const char* omx_online_room();

// Between two games of the running session (a restart, a rematch): with
// the delay left to the path, the next game's from this one's stalls and
// the round trip (net/delay.h). Returns the delay the next game plays with.
int omx_online_between_games();

// The program as the session drives it (whole-program state slots, the step
// with both players' buttons, a peer's state written and read), over `app`
// at the session's first step: what omx_online_run hands its session, for
// the tests and the fuzzer of a peer's state.
omx_sim omx_online_sim(omx_app* app);
