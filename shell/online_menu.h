// The ONLINE menu's screens, as plain data and drawing: the choice of
// hosting, joining by a code (or, with no broker, by an address) and the
// games heard on this network; the entry of a code with the keyboard or the
// d-pad; the host's waiting screen with its code and address; a joiner's
// progress in words; a failure in one line. It reads presses and typed
// characters, writes what the player chose and draws; it never touches the
// window, the network or a device, so the tests drive it headless.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gfx/canvas.h"
#include "net/lan.h"

enum class omx_menu_screen { main, entry, failed };

// What a frame of the menu asks of its loop.
enum class omx_menu_action { none, leave, host, join_typed, join_lan };

// One frame's presses: the d-pad, A (confirm; on the entry screen it types
// the picked character), B (back), a typed character (0 for none; letters
// upper-cased), the erase key and the keyboard's Return (join what is typed).
struct omx_menu_input {
    bool up, down, left, right, a, b;
    char typed;
    bool erase;
    bool enter;
};

constexpr size_t OMX_MENU_TEXT = 40;  // a code or an address as typed, NUL included

struct omx_online_menu {
    omx_menu_screen screen = omx_menu_screen::main;
    bool broker = false;  // a broker is named: JOIN BY CODE, else JOIN BY ADDRESS
    int sel = 0;          // main: 0 HOST, 1 JOIN, 2 + i the i-th game heard
    char text[OMX_MENU_TEXT] = "";
    int pick = 0;  // the d-pad's place on the entry screen's row of characters
    char failure[120] = "";
    int chosen_lan = -1;  // the game heard that A was pressed on
};

// The row of characters the d-pad picks from: a code's letters, or what an
// address is spelt with; then DEL and OK.
const char* omx_menu_alphabet(const omx_online_menu* m);

// An analogue stick's axis as presses of the d-pad: -1 or +1 when `value`
// leaves the middle for that side, else 0. `zone` remembers the side it is
// on, and it goes back to the middle only well inside the press's edge, so
// a stick held near the edge presses once.
int omx_menu_stick(int8_t* zone, int value);

void omx_online_menu_init(omx_online_menu* m, bool broker);
// One frame's presses on the screen that shows; `heard` games are listed.
omx_menu_action omx_online_menu_act(omx_online_menu* m, const omx_menu_input& in, int heard);
// A failure's line (what to do), shown until A or B; its screen goes back to
// the main one.
void omx_online_menu_fail(omx_online_menu* m, const char* line);
void omx_online_menu_draw(const omx_online_menu* m, omx_canvas* c, const omx_lan_game* heard,
                          int heard_count, bool keys);

// The host's waiting screen: the room's code large enough to read out (none
// without a broker), the addresses to join it by, and the way back.
void omx_online_draw_hosting(omx_canvas* c, const char* code, const char* address, bool keys);
// A joiner's progress in words (LOOKING FOR THE CODE, CONNECTING DIRECTLY,
// ...) under what it joins, and the way back.
void omx_online_draw_progress(omx_canvas* c, const char* what, const char* stage, bool keys);
