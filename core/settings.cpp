// The shared settings: plain module variables behind accessors, so games
// read them without knowing whether the command line, the launcher or the
// overlay set them. Nothing here is saved.
#include "core/settings.h"

namespace {

uint32_t g_seed = 0;  // 0 until given; the shell replaces 0 by the time of day
bool g_demo = false;
int g_start_level = 1;
int g_players = 1;
bool g_scanlines = true;
omx_device g_prompt_device = OMX_DEVICE_NONE;
bool g_first_half_for_all = false;

}  // namespace

uint32_t omx_seed_value() {
    return g_seed;
}
int32_t omx_seed() {
    return g_seed == 0 ? 1 : static_cast<int32_t>(g_seed);
}
bool omx_demo() {
    return g_demo;
}
int omx_start_level() {
    return g_start_level;
}
int omx_players() {
    return g_players;
}
void omx_set_players(int n) {
    g_players = n > 1 ? 2 : 1;
}
void omx_set_seed(uint32_t seed) {
    g_seed = seed;
}
void omx_set_demo(bool on) {
    g_demo = on;
}
void omx_set_start_level(int level) {
    g_start_level = level;
}
bool omx_scanlines() {
    return g_scanlines;
}
void omx_set_scanlines(bool on) {
    g_scanlines = on;
}
omx_device omx_prompt_device() {
    return g_prompt_device;
}
void omx_set_prompt_device(omx_device d) {
    g_prompt_device = d;
}
int omx_keys_of(int player) {
    return g_first_half_for_all ? 0 : player;
}
void omx_set_first_half_for_all(bool on) {
    g_first_half_for_all = on;
}
