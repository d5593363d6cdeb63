// The launcher's layout check: every text the launcher lays out is measured
// with the font's own width rule against the room the layout gives it, so a
// too-long title or hint is caught without opening a window. It prints, it
// counts, and it draws nothing.
#include <cstdio>

#include "gfx/canvas.h"
#include "launcher/launcher.h"

namespace {

// The fixed screen labels. The help line is checked in its long form, with a
// B group, the longest text that line may ever hold; the players line at its
// one-digit width.
constexpr const char* FIXED[5] = {
    "THREE GAMES - ONE LAUNCHER",
    "DPAD CHOOSE    A START    B QUIT    SELECT OPTIONS",
    "ESC BACK    F11 FULLSCREEN    F3 SCANLINES",
    "PLAYERS  < 2 >",
    "1 PLAYER ONLY",
};

// Titles and subtitles get the container less its margins; hints and labels
// the canvas less 8 pixels a side. The messages name the container's and the
// canvas's widths, not these limits.
constexpr int BOX_LIMIT = 83;
constexpr int BOX_SHOWN = 83;
constexpr int HINT_LIMIT = 296;
constexpr int LABEL_LIMIT = 304;
constexpr int CANVAS_SHOWN = 320;

}  // namespace

int omx_launcher_selfcheck(const omx_game* const* games, int count) {
    int overflows = 0;
    for (int i = 0; i < count; ++i) {
        const omx_game* g = games[i];
        if (g->title && omx_text_w(g->title, 1) > BOX_LIMIT) {
            std::printf("  launcher: game %d title \"%s\" is %dpx, container is %dpx\n", i,
                        g->title, omx_text_w(g->title, 1), BOX_SHOWN);
            ++overflows;
        }
        if (g->subtitle && omx_text_w(g->subtitle, 1) > BOX_LIMIT) {
            std::printf("  launcher: game %d subtitle \"%s\" is %dpx, container is %dpx\n", i,
                        g->subtitle, omx_text_w(g->subtitle, 1), BOX_SHOWN);
            ++overflows;
        }
        if (g->hint && omx_text_w(g->hint, 1) > HINT_LIMIT) {
            std::printf("  launcher: game %d hint \"%s\" is %dpx, canvas is %dpx\n", i, g->hint,
                        omx_text_w(g->hint, 1), CANVAS_SHOWN);
            ++overflows;
        }
    }
    for (const char* label : FIXED) {
        if (omx_text_w(label, 1) > LABEL_LIMIT) {
            std::printf("  launcher: fixed label \"%s\" is %dpx, canvas is %dpx\n", label,
                        omx_text_w(label, 1), CANVAS_SHOWN);
            ++overflows;
        }
    }
    std::printf("  launcher: %d overflow(s)\n", overflows);
    return overflows;
}
