// Online play in the page, built only for WebAssembly: the desktop's rollback
// session (net/session.h) and its play over the program (online_sim.h) over
// the page's WebRTC data channels, which the page (web/online.js) opens
// after meeting in a room. The session reaches them through a transport
// whose packets the page hands over: --host page, --join page or
// --watch page.
#pragma once

#include <cstdint>

#include "net/session.h"
#include "shell/harness.h"
#include "shell/online_sim.h"

struct omx_app;
struct omx_web_told;

// The page's session, which the loop owns: the play the desktop's shares,
// and the page's clock and what the page was last told of it.
struct omx_web_online : omx_online_play {
    double t0;           // the page's clock at the session's start
    int64_t frames;      // session frames run
    omx_net_state said;  // the state the page was last told
    char last_line[OMX_DEBUG_LINE];
    bool new_line;
};

// Whether the run asks for a page's session; false, with a line, for an
// address the page cannot use.
bool omx_web_online_prepare(omx_app* app);
// Starts the session over `o`: once, after the program is at its first step.
void omx_web_online_start(omx_app* app, omx_web_online* o);
// One animation frame of the session: its frames due by the clock, the
// picture with its status, the page told of it as after any frame (`told`:
// the loop's). False once the session is over, its end said.
bool omx_web_online_frame(omx_app* app, omx_web_online* o, omx_web_told* told);
