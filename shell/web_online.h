// Online play in the page, built only for WebAssembly: the desktop's rollback
// session (net/session.h) over the page's WebRTC data channels, which the
// page (web/online.js) opens after meeting in a room. The session reaches
// them through a transport whose packets the page hands over: --host page,
// --join page or --watch page.
#pragma once

struct omx_app;
struct omx_web_told;

// Whether the run asks for a page's session; false, with a line, for an
// address the page cannot use.
bool omx_web_online_prepare(omx_app* app);
// Starts the session: once, after the program is at its first step.
void omx_web_online_start(omx_app* app);
// One animation frame of the session: its frames due by the clock, the
// picture with its status, the page told of it as after any frame (`told`:
// the loop's). False once the session is over, its end said.
bool omx_web_online_frame(omx_app* app, omx_web_told* told);
