// The ready screen that opens an online session in a window: both players
// press A, a 3-2-1 count runs, then the shared launcher (or the host's game);
// and at a game's end the rematch, when both press A. Both are part of the
// shared state, so that both sides see the same: two bytes of the snapshot,
// both 0 offline and in a headless session.
#pragma once

#include <cstdint>

#include "core/game.h"
#include "shell/app.h"

constexpr uint8_t OMX_READY_SHOWS = 0x80;              // the ready screen is up
constexpr uint8_t OMX_READY_SESSION = 0x10;            // the session has these screens
constexpr uint8_t OMX_READY_P1 = 1, OMX_READY_P2 = 2;  // who pressed A
constexpr int OMX_READY_COUNT = 3 * 60;                // steps of the 3-2-1

inline bool omx_ready_shows(const omx_app* app) {
    return (app->ready & OMX_READY_SHOWS) != 0;
}
// Whether the two bytes from outside (a peer's state) are a ready screen's.
bool omx_ready_valid(uint8_t ready, uint8_t count);
// One step of the screen with both players' presses, and its picture.
void omx_ready_step(omx_app* app, const omx_pad pads[2], omx_canvas* c);
// After a game's step: while it shows its end, each player's A is counted,
// and once both have pressed the game starts again.
void omx_rematch_step(omx_app* app, const omx_pad pads[2]);
// Whether the running game shows its end in a session with a rematch.
bool omx_rematch_offered(const omx_app* app);
// Whether the game's step waits: at its end in such a session the game
// moves only on a press of A, so a game that would start again by itself
// waits for the rematch, and one that starts again on a press still does.
bool omx_rematch_holds(const omx_app* app, const omx_pad pads[2]);
