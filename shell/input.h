// Input: the keyboard and up to two game controllers into the players' pad
// records. Slot 0 feeds player 1, slot 1 player 2.
#pragma once

#include <SDL.h>

#include "core/game.h"

void omx_open_controllers();
void omx_controller_removed();
void omx_close_controllers();
SDL_GameController* omx_controller(int slot);  // null when the slot is empty

// Remembers a key or controller button going down, so that a tap that is
// over before the next step still holds its button for that step.
void omx_note_press(const SDL_Event& e);

// The device an event shows a player using: a key bound to a button, a
// controller's button or a stick past its threshold; none for anything else.
omx_device omx_event_device(const SDL_Event& e);

// Keyboard and controllers into fresh records (script and new presses are
// added by the caller). With `computer_second` player 2 is the computer, and
// the keys two people would share are player 1's, as when one plays.
void omx_read_devices(omx_pad pads[2], bool computer_second = false);
// Backspace or a controller's left trigger held now: the rewind key.
bool omx_rewind_key_held();

// The latched taps as bits (scancode k is bit k % 64 of keys[k / 64]), for
// snapshots.
void omx_taps_pack(uint64_t keys[8], uint32_t buttons[2]);
void omx_taps_unpack(const uint64_t keys[8], const uint32_t buttons[2]);

// The names of the keys that hold `button` for `player` (0 or 1) when
// `players` play, from the map the devices are read by, one space apart, as
// the controls screen lists them; "" for none. Returns the length written.
int omx_key_names(int player, int button, int players, char* out, int cap);
// The same for a controller's buttons; the directions name the stick too.
int omx_controller_names(int button, char* out, int cap);
// What the map's shared keys do, and what the window's own keys do besides
// the pads (events.cpp and the rewind act on them), for the controls screen
// and --help.
constexpr const char* OMX_SHARED_KEYS_NOTE = "K AND J ARE PLAYER 2'S WHEN TWO PLAY";
constexpr const char* OMX_WINDOW_KEYS[] = {
    "ESC LEAVES A GAME, ON THE MENU QUITS",         "F11 FULLSCREEN   F3 SCANLINES",
    "F12 PICTURE   F9 CLIP, AGAIN TO STOP",         "HOLD BACKSPACE OR LT TO REWIND",
    "START: OPTIONS IN A GAME, SELECT ON THE MENU",
};
