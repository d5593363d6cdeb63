// The shared settings, plain values behind accessors. The shell writes them
// from the command line, the launcher changes the player count and the
// overlay the scanlines; games only read them.
#pragma once

#include <cstdint>

int32_t omx_seed();  // never 0
bool omx_demo();
int omx_start_level();
int omx_players();  // 1 or 2
void omx_set_players(int n);
void omx_set_seed(uint32_t seed);
void omx_set_demo(bool on);
void omx_set_start_level(int level);
bool omx_scanlines();
void omx_set_scanlines(bool on);

// The seed as given, 0 when none was (the shell then takes the clock's).
uint32_t omx_seed_value();

// The device the prompts name: the one a player used last in a window. None
// until then, and always none headless and scripted, where the prompts read
// as they always have (the controller's buttons).
enum omx_device : int { OMX_DEVICE_NONE = 0, OMX_DEVICE_KEYS = 1, OMX_DEVICE_PAD = 2 };
omx_device omx_prompt_device();
void omx_set_prompt_device(omx_device d);

// Whose half of the keyboard drives player `p` (0 or 1): its own, unless
// every player plays with player 1's keys, as each side of an online session
// does on its own keyboard.
int omx_keys_of(int player);
void omx_set_first_half_for_all(bool on);

// One prompt in both spellings; `keys` names the keyboard's keys.
struct omx_prompt {
    const char* pad;
    const char* keys;
};
inline const char* omx_prompt_text(const omx_prompt& p) {
    return omx_prompt_device() == OMX_DEVICE_KEYS ? p.keys : p.pad;
}
