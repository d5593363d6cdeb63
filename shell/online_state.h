// The record an online session runs on, which the loop owns: the link, the
// net session, the state slots, the debug lines held back until confirmed,
// this side's overlay and the room on the broker. Internal to online.cpp
// and the loop that owns it.
#pragma once

#include <chrono>
#include <cstdint>

#include "net/enet_link.h"
#include "net/lan.h"
#include "net/session.h"
#include "net/sim.h"
#include "shell/app.h"
#include "shell/harness.h"
#include "shell/meet.h"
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

struct omx_online {
    omx_app* app;
    omx_enet_link link;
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
    omx_meet meet;       // the host's room on the broker, with --broker
    omx_meet_join join;  // a joiner's way to the host through the room
    bool by_room;        // the session was met through a room: its lines name the path
    bool auto_delay;     // --input-delay auto, or met through a room without a number
    bool delay_picked;   // the round trip has chosen the first game's delay
    uint32_t game_stalls, game_steps;  // the session's counts when this game began
    int64_t first_step_ms;             // from the run's start to the first shared step, or -1
    std::chrono::steady_clock::time_point run_start;
    omx_lan lan;        // a host's announcements on this network, with no broker
    char failure[160];  // why a window's session ended badly, for the online menu
};

// The program as the session's simulation over `o` (online_sim.cpp).
omx_sim omx_online_simulation(omx_online* o);
// A joiner's search for a room's code (online_lobby.cpp): until the host is
// found or it is clear it will not be, with the line that says why in
// `failure`; a window shows the progress and goes back on B or Escape.
bool omx_online_join_room(omx_online* o, const char* given);
// A window's host with no broker announces itself on this network.
void omx_online_lan_open(omx_online* o);
void omx_online_lan_announce(omx_online* o, int64_t now_ms);
