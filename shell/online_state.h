// The record a desktop's online session runs on, which the loop owns: the
// play over the program it shares with the page's, the link, the room on
// the broker with a page's data channels, and the announcements on this
// network. Internal to online.cpp and the loop that owns it.
#pragma once

#include <chrono>
#include <cstdint>

#include "net/enet_link.h"
#include "net/lan.h"
#include "net/session.h"
#include "shell/app.h"
#include "shell/meet.h"
#include "shell/meet_rtc.h"
#include "shell/online_sim.h"

// The desktop's session: the play it shares with the page's (online_sim.h)
// and what reaches the peer, meets it and times it.
struct omx_online : omx_online_play {
    omx_enet_link link;
    omx_meet meet;       // the host's room on the broker, with --broker
    omx_meet_join join;  // a joiner's way to the host through the room
    omx_meet_rtc rtc;    // the data channels of a page in the room, reached by both
    bool by_room;        // the session was met through a room: its lines name the path
    bool auto_delay;     // --input-delay auto, or met through a room without a number
    bool delay_picked;   // the round trip has chosen the first game's delay
    uint32_t game_stalls, game_steps;  // the session's counts when this game began
    int64_t first_step_ms;             // from the run's start to the first shared step, or -1
    std::chrono::steady_clock::time_point run_start;
    omx_lan lan;        // a host's announcements on this network, with no broker
    char failure[160];  // why a window's session ended badly, for the online menu
};

// A joiner's search for a room's code (online_lobby.cpp): until the host is
// found or it is clear it will not be, with the line that says why in
// `failure`; a window shows the progress and goes back on B or Escape.
bool omx_online_join_room(omx_online* o, const char* given);
// A window's host with no broker announces itself on this network.
void omx_online_lan_open(omx_online* o);
void omx_online_lan_announce(omx_online* o, int64_t now_ms);
