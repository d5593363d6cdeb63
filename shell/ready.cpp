// The ready screen: each player's A marks them ready, and once both are
// the count runs to the launcher.
#include "shell/ready.h"

#include <cstdio>

#include "audio/sound.h"
#include "gfx/look.h"

namespace {

constexpr omx_prompt PRESS = {"PRESS A WHEN READY", "PRESS X WHEN READY"};
constexpr omx_prompt FOOT = {"START OPTIONS    ESC LEAVES", "2 OPTIONS    ESC LEAVES"};

// The box is 120 wide and starts at cx - 60, so it is centred on cx: 90 spans 30 to 150, and 230
// spans 170 to 290.
void side(omx_canvas* c, int cx, const char* who, bool ready) {
    omx_box(c, cx - 60, 70, 120, 60, OMX_INK, ready ? OMX_GREEN : OMX_STEEL);
    omx_text_center(c, cx, 82, who, OMX_WHITE, 1);
    omx_text_center(c, cx, 104, ready ? "READY" : "NOT YET", ready ? OMX_GREEN : OMX_DIM, 2);
}

}  // namespace

// A non-zero count is accepted only while the screen shows and both marks are set: 0x93 with 120
// passes, 0x91 with 120 fails.
bool omx_ready_valid(uint8_t ready, uint8_t count) {
    constexpr uint8_t BOTH = OMX_READY_P1 | OMX_READY_P2;
    if (ready == 0) return count == 0;
    if ((ready & ~(OMX_READY_SHOWS | OMX_READY_SESSION | BOTH)) != 0 ||
        !(ready & OMX_READY_SESSION) || count > OMX_READY_COUNT)
        return false;
    return count == 0 || ((ready & OMX_READY_SHOWS) && (ready & BOTH) == BOTH);
}

bool omx_rematch_offered(const omx_app* app) {
    // The test for a negative active must come before it indexes games.
    if (!(app->ready & OMX_READY_SESSION) || (app->ready & OMX_READY_SHOWS) || app->active < 0)
        return false;
    const omx_game* g = app->games[app->active];
    return g->over && g->over();
}

bool omx_rematch_holds(const omx_app* app, const omx_pad pads[2]) {
    // A press from either pad lifts the hold for that step.
    return omx_rematch_offered(app) && !pads[0].pressed[BTN_A] && !pads[1].pressed[BTN_A];
}

void omx_rematch_step(omx_app* app, const omx_pad pads[2]) {
    constexpr uint8_t BOTH = OMX_READY_P1 | OMX_READY_P2;
    if (!(app->ready & OMX_READY_SESSION) || (app->ready & OMX_READY_SHOWS)) return;
    // Away from a game's end the marks are wiped, so one player's press at an earlier end can't
    // count towards the next.
    if (!omx_rematch_offered(app)) {
        app->ready = OMX_READY_SESSION;
        return;
    }
    // Marks stay set between steps, so the two presses need not fall in the same one.
    for (int p = 0; p < 2; ++p)
        if (pads[p].pressed[BTN_A])
            app->ready = static_cast<uint8_t>(app->ready | (p == 0 ? OMX_READY_P1 : OMX_READY_P2));
    if ((app->ready & BOTH) != BOTH) return;
    app->ready = OMX_READY_SESSION;
    const omx_game* g = app->games[app->active];
    if (g->init) g->init();
    omx_sfx(880, 90, 45);
}

void omx_ready_step(omx_app* app, const omx_pad pads[2], omx_canvas* c) {
    constexpr uint8_t BOTH = OMX_READY_P1 | OMX_READY_P2;
    if ((app->ready & BOTH) != BOTH) {
        for (int p = 0; p < 2; ++p) {
            if (!pads[p].pressed[BTN_A]) continue;
            app->ready = static_cast<uint8_t>(app->ready | (p == 0 ? OMX_READY_P1 : OMX_READY_P2));
            omx_sfx(720, 35, 30);
        }
        // The count is only set here; it first drops on the next step, to 179.
        if ((app->ready & BOTH) == BOTH) app->ready_count = OMX_READY_COUNT;
    } else if (--app->ready_count == 0) {
        // Clears the screen's bit and both marks but keeps the session bit, without which no
        // rematch is offered.
        app->ready = OMX_READY_SESSION;
        omx_sfx(880, 90, 45);
    } else if (app->ready_count % 60 == 0) {
        // Sounds at 120 and 60; zero is taken by the branch above.
        omx_sfx(660, 35, 30);
    }
    // Without a canvas the state has still advanced; only the drawing is skipped.
    if (!c) return;
    omx_gradient(c, 0xff1b2233, 0xff070910);
    omx_text_center(c, 160, 20, "ONLINE", OMX_WHITE, 2);
    side(c, 90, "P1 HOST", (app->ready & OMX_READY_P1) != 0);
    side(c, 230, "P2", (app->ready & OMX_READY_P2) != 0);
    if (app->ready_count > 0) {
        char n[4];
        // Rounds up to whole seconds: 180 and 121 give 3, 120 gives 2, 1 gives 1.
        std::snprintf(n, sizeof n, "%d", (app->ready_count + 59) / 60);
        omx_text_center(c, 160, 150, n, OMX_GOLD, 4);
    } else {
        omx_text_center(c, 160, 160, omx_prompt_text(PRESS), OMX_GOLD, 1);
    }
    omx_text_center(c, 160, 212, omx_prompt_text(FOOT), OMX_STEEL, 1);
}
