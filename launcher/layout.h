// The launcher's layout and texts, shared by the screen that draws them and
// the self-check that measures them, so the check reads what is drawn.
// Internal to the launcher and its tests.
#pragma once

#include <cstdint>

#include "core/settings.h"
#include "gfx/look.h"

namespace omx_launcher_layout {

// Containers 92 wide, 6 apart, the row centred; titles and subtitles are
// centred in them, on the container less its margins.
constexpr int CONTAINER_W = 92;
constexpr int CONTAINER_H = 110;
constexpr int CONTAINER_STEP = CONTAINER_W + 6;
constexpr int CONTAINER_TOP = 46;
// At most three containers show at once; with more games the row scrolls so
// the highlighted one shows with a neighbour on each side where it has one,
// and an arrow at an edge says more lie that way.
constexpr int CARDS_SHOWN = 3;
constexpr int MORE_LEFT_X = 5, MORE_RIGHT_X = 310, MORE_Y = CONTAINER_TOP + 52;

struct card_row {
    int first;  // the game in the leftmost container shown
    int shown;  // containers shown
    int left;   // the leftmost container's left edge
};

// Which containers show for `count` games with `sel` highlighted. The edge
// is computed wide, as a count far past the canvas could overflow it.
inline card_row cards_for(int count, int sel) {
    card_row r{0, count < CARDS_SHOWN ? (count > 0 ? count : 0) : CARDS_SHOWN, 0};
    if (count > CARDS_SHOWN) {
        r.first = sel - 1 < 0 ? 0 : sel - 1 > count - CARDS_SHOWN ? count - CARDS_SHOWN : sel - 1;
    }
    const int64_t step = CONTAINER_STEP;
    r.left = static_cast<int>((int64_t{OMX_CANVAS_W} + step - CONTAINER_W - step * r.shown) >> 1);
    return r;
}
constexpr int BOX_TEXT_ROOM = 83;
// Hints get the canvas less 12 pixels a side, the fixed labels less 8.
constexpr int HINT_ROOM = OMX_CANVAS_W - 2 * 12;
constexpr int LABEL_ROOM = OMX_CANVAS_W - 2 * 8;

constexpr const char* HEADING = "OMBRIX";
// The tagline counts the games: "THREE GAMES - ONE LAUNCHER" for three.
constexpr const char* TAGLINE_FORMAT = "%s - ONE LAUNCHER";
constexpr const char* GAME_COUNTS[] = {"NO GAMES",    "ONE GAME",    "TWO GAMES",
                                       "THREE GAMES", "FOUR GAMES",  "FIVE GAMES",
                                       "SIX GAMES",   "SEVEN GAMES", "EIGHT GAMES"};
constexpr int MAX_GAMES = 8;
// The keyboard's help line has narrower gaps, its key names being longer;
// select is named by 2, as the left Shift key opens nothing. The options
// hold the controls screen, which it names too.
constexpr omx_prompt HELP = {"DPAD CHOOSE    A START    SELECT OPTIONS",
                             "ARROWS CHOOSE  X START  2 OPTIONS + CONTROLS"};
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
constexpr int PLAYERS_Y = 172;
constexpr int HINT_Y = 192;
// The ONLINE row, where the shell offers it (a window, offline): under the
// players line, with the game's hint moved down two pixels to make room.
constexpr const char* ONLINE = "ONLINE";
constexpr int ONLINE_Y = 183;
constexpr int HINT_Y_WITH_ONLINE = 194;

// The options overlay's hint, drawn by the shell, inside the overlay's frame
// (216 wide at x 52) less 8 pixels a side.
constexpr omx_prompt OPTIONS_HINT = {"DPAD MOVE   A CHANGE   B CLOSE",
                                     "ARROWS MOVE   X CHANGE   Z CLOSE"};
constexpr int OPTIONS_HINT_ROOM = 216 - 2 * 8;

}  // namespace omx_launcher_layout
