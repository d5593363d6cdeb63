// The ONLINE menu's loop in a window: its screens between sessions, the
// games heard on this network, and the way into a session and back out.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shell/app.h"

struct omx_online;

// Runs the menu until its player goes back to the launcher (the program's
// state is then offline again) or closes the window (`app->quit` set).
void omx_online_lobby(omx_app* app, omx_online* o);
// After a window's session, whichever way it began: the program offline at
// its launcher again.
void omx_online_done(omx_app* app);

// The port and interface of this network's announcements: LAN_PORT and the
// system's choice, unless the tests name others (OMBRIX_LAN_PORT,
// OMBRIX_LAN_IFACE).
uint16_t omx_lan_port();
const char* omx_lan_iface();
// This machine's name as a menu shows it, and the address a player on this
// network joins a host bound to `bound` (its --host address, "" for any) at
// `port` by.
void omx_host_name(char* out, size_t cap);
void omx_host_address(const char* bound, uint16_t port, char* out, size_t cap);
