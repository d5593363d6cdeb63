// Meeting before an online session, with --broker: the host opens a room
// under its code on the broker and offers its addresses there; a joiner or
// spectator gives the code, finds the room and takes the host's address
// from it, and the session itself then goes directly between the two. The
// broker is only for meeting: a session goes on when it goes away.
#pragma once

#include <cstddef>
#include <cstdint>

#include "net/room.h"
#include "shell/app.h"

constexpr int OMX_BROKER_PORT = 1883;
constexpr int64_t OMX_MEET_MS = 10000;  // the longest a joiner looks for a code

struct omx_meet {
    omx_room room;
    bool open = false;
    char offer[ROOM_PAYLOAD_MAX];
};

// The broker the run names (--broker, else OMBRIX_BROKER), or null.
const char* omx_meet_broker(const omx_app* app);
// Whether a --join or --watch value is a room's code rather than HOST:PORT.
bool omx_meet_is_code(const char* given);

// Host: opens the room of `code` (normal) and offers this machine's
// addresses with the session's `port`. False, with a line, when the broker
// cannot be reached.
bool omx_meet_host(omx_meet* m, const omx_app* app, const char* code, uint16_t port);
// Host, every frame: keeps the offer up and answers whoever says hello.
void omx_meet_poll(omx_meet* m);
void omx_meet_close(omx_meet* m);

// Joiner or spectator: the host's address for `code` (normal; `shown` as
// the player typed it), within OMX_MEET_MS. False, with a line that says
// what to do, when no room answers or the broker cannot be reached.
bool omx_meet_find(const omx_app* app, const char* code, const char* shown, char* address,
                   size_t cap, uint16_t* port);
