// What the host's half of the meeting (meet.cpp) and the joiner's
// (meet_join.cpp) share: this machine as an offer names it, its addresses,
// the broker's address, the ICE settings and the description in a message.
// Internal to the two.
#pragma once

#include <netinet/in.h>

#include <cstddef>

#include "net/ice.h"
#include "net/room.h"
#include "shell/meet.h"

// This machine, as an offer names it, so that a joiner on the same machine
// goes over loopback.
unsigned long long omx_meet_machine();
// This machine's IPv4 addresses that are up, loopback last, with their
// masks; how many.
int omx_meet_addresses(in_addr* out, in_addr* masks, int cap);
// "HOST[:PORT]" into its parts; `port` stays as it is without one. False
// when it is none.
bool omx_meet_split_address(const char* given, char* host, size_t cap, int* port);
// An agent's settings from the run's servers.
omx_ice_config omx_meet_ice_config(const omx_meet_servers& s, bool controlling);
// The candidate lines of an ICE description, from a room message: all but
// the first line ("role=..." or "ice"); null when there are none.
const char* omx_meet_description(const omx_room_message& m, char* out, size_t cap);
