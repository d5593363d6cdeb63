// The launcher's layout and texts, shared by the screen that draws them and
// the self-check that measures them, so the check reads what is drawn.
// Internal to the launcher and its tests.
#pragma once

#include "core/settings.h"
#include "gfx/look.h"

namespace omx_launcher_layout {

// Containers 92 wide, 6 apart, the row centred; titles and subtitles are
// centred in them, on the container less its margins.
constexpr int CONTAINER_W = 92;
constexpr int CONTAINER_H = 110;
constexpr int CONTAINER_STEP = CONTAINER_W + 6;
constexpr int CONTAINER_TOP = 46;
constexpr int BOX_TEXT_ROOM = 83;
// Hints get the canvas less 12 pixels a side, the fixed labels less 8.
constexpr int HINT_ROOM = OMX_CANVAS_W - 2 * 12;
constexpr int LABEL_ROOM = OMX_CANVAS_W - 2 * 8;

constexpr const char* HEADING = "OMBRIX";
constexpr const char* TAGLINE = "THREE GAMES - ONE LAUNCHER";
// The keyboard's help line has narrower gaps, its key names being longer;
// select is named by 2, as the left Shift key opens nothing.
constexpr omx_prompt HELP = {"DPAD CHOOSE    A START    SELECT OPTIONS",
                             "ARROWS CHOOSE   X START   2 OPTIONS"};
// The longest text the help line may ever hold, with a B group; only checked.
constexpr omx_prompt HELP_LONGEST = {"DPAD CHOOSE    A START    B QUIT    SELECT OPTIONS",
                                     "ARROWS CHOOSE   X START   Z QUIT   2 OPTIONS"};
// A joiner's or watcher's launcher: the host chooses, the options are this
// side's own.
constexpr omx_prompt GUEST_HELP = {"THE HOST CHOOSES THE GAME    SELECT OPTIONS",
                                   "THE HOST CHOOSES THE GAME   2 OPTIONS"};
constexpr const char* KEYS = "ESC BACK    F11 FULLSCREEN    F3 SCANLINES";
constexpr const char* PLAYERS_FORMAT = "PLAYERS  < %d >";  // checked at its one-digit width
constexpr const char* ONE_PLAYER = "1 PLAYER ONLY";

// The options overlay's hint, drawn by the shell, inside the overlay's frame
// (216 wide at x 52) less 8 pixels a side.
constexpr omx_prompt OPTIONS_HINT = {"DPAD MOVE   A CHANGE   B CLOSE",
                                     "ARROWS MOVE   X CHANGE   Z CLOSE"};
constexpr int OPTIONS_HINT_ROOM = 216 - 2 * 8;

}  // namespace omx_launcher_layout
