// Placeholder until the shell lands.
#include "shell/shell.h"

namespace {
bool g_fullscreen = false;
}
bool omx_fullscreen() {
    return g_fullscreen;
}
void omx_set_fullscreen(bool on) {
    g_fullscreen = on;
}
int omx_main(const omx_game* const*, int, int, char**) {
    return 0;
}
