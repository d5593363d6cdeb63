// What a side of an online session shows and says of it: its status over
// the shared game in the window (waiting, lost, who is there and the round
// trip), and the figures line the network bench reads.
#pragma once

#include "gfx/look.h"
#include "net/enet_link.h"
#include "net/session.h"
#include "shell/app.h"
#include "shell/overlay.h"

// The window's picture of a session, drawn into a copy so that the game's
// own canvas stays what the steps drew.
struct omx_online_screen {
    uint32_t px[OMX_CANVAS_W * OMX_CANVAS_H];
};

// The window's picture: the game with this side's overlay (`menu`, when
// open) and status over it, in `shown`.
// `tail` ("" for none) follows the round trip: the path and the delay of a
// session met through a room.
void omx_online_show(omx_online_screen* shown, const omx_app* app, const omx_net_session& s,
                     const omx_overlay_menu* menu, const char* tail = "");
// A joiner's progress before there is a session: what it joins and how far.
void omx_online_show_progress(omx_online_screen* shown, const char* what, const char* stage);
// OMBRIX_NET_STATS: the mean rollback depth, the longest stall and the bytes
// each way, over the same span as the summary line.
void omx_online_figures(const omx_net_session& s, const omx_enet_link* link);
