// What the command line asks of an online run: which side it is, the
// address, the session's code, and a room found through the broker. Read
// before anything starts, so that a refused option says so at once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shell/app.h"

// Where the session goes and under which code (normal; "" for none): a
// joiner's room code (the address then "", found through the broker by
// omx_meet_join), or the address and --code given. A host meeting through the broker gets a room
// code to show, its own or a new one, in `shown`. False with a line that says what is wrong.
bool omx_online_address(const omx_app* app, char* address, size_t cap, uint16_t* port, char* code,
                        size_t code_cap, char* shown, size_t shown_cap);

// Before the program's start-up: the joiner's start options give way to the
// host's (with a line when some were given). False with a line when the
// options cannot start a session.
bool omx_online_prepare(omx_app* app);
