// The computer opponent, fed to the step as player 2's held buttons. The game
// plans them from its own record; the step derives the presses and records
// the buttons, so a replay or a rollback sees player 2 as it was, with no
// computer at all. Nothing here keeps state of its own.
#include "shell/cpu.h"

#include "core/settings.h"
#include "shell/overlay.h"

bool omx_cpu_plays(const omx_app* app) {
    if (app->cpu == OMX_CPU_OFF || app->active < 0 || omx_players() != 2 || omx_demo())
        return false;
    return app->games[app->active]->cpu != nullptr && !omx_overlay_is_open(app);
}

void omx_cpu_pads(const omx_app* app, omx_pad pads[2]) {
    if (!omx_cpu_plays(app)) return;
    const omx_pad held = app->games[app->active]->cpu(1, app->cpu, app->frame);
    pads[1] = omx_pad{};
    for (int b = 0; b < BTN_COUNT; ++b) pads[1].held[b] = held.held[b];
}
