// The contract between the shell and a game: the pad records a game reads, the
// descriptor a game exports, and the shared settings and random generator.
// This header (with gfx/canvas.h and audio/sound.h) is all a game sees; it
// never touches SDL.
#pragma once

#include <cstdint>

#include "gfx/canvas.h"

struct omx_tune;

enum {
    BTN_UP = 0,
    BTN_DOWN = 1,
    BTN_LEFT = 2,
    BTN_RIGHT = 3,
    BTN_A = 4,
    BTN_B = 5,
    BTN_START = 6,
    BTN_SELECT = 7,
    BTN_L = 8,
    BTN_R = 9,
    BTN_COUNT = 10,
};

// One player's buttons for one frame. The shell always passes two records,
// player 1 first.
struct omx_pad {
    bool held[BTN_COUNT];
    bool pressed[BTN_COUNT];  // held now and not held the frame before
};
static_assert(sizeof(omx_pad) == 20);

// Every field has a default, so a descriptor names only what it has.
struct omx_game {
    const char* id = nullptr;
    const char* title = nullptr;
    const char* subtitle = nullptr;  // may be null
    const char* hint = nullptr;      // may be null
    int max_players = 1;
    void (*init)() = nullptr;
    void (*update)(const omx_pad* pads, int count, float dt) = nullptr;
    void (*draw)(omx_canvas* canvas) = nullptr;
    void (*shutdown)() = nullptr;
    void (*debug)(char* buf, int size) = nullptr;
    // What the platform shows of a game outside its run: its tune (the game
    // starts it itself) and its launcher picture, drawn t seconds into the
    // launcher inside the 92x110 container whose top-left corner is (x, y).
    const omx_tune* tune = nullptr;
    void (*draw_miniature)(omx_canvas* canvas, int x, int y, float t) = nullptr;
};

// Shared settings. The shell writes them from the command line; the launcher
// changes the player count.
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

// The one random generator: a 32-bit xorshift, so a seed fixes every draw.
void omx_srand(uint32_t seed);
int omx_rand();             // 0 to 2147483647
int omx_rand_below(int n);  // 0 to n - 1; 0 without a draw when n <= 0
