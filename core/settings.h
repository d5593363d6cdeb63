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
