// Placeholder until the launcher lands.
#include "launcher/launcher.h"

void omx_launcher_init(omx_launcher* l) {
    *l = {};
}
void omx_launcher_update(omx_launcher* l, const omx_pad*, int, int32_t*, float dt) {
    l->t += dt;
}
void omx_launcher_draw(const omx_launcher*, omx_canvas* c, const omx_game* const*, int) {
    omx_clear(c, 0xFF000000u);
}
