// The launcher's layout check: every text the launcher lays out is measured
// with the font's own width rule against the room the layout gives it, so a
// too-long title or hint is caught without opening a window. It prints, it
// counts, and it draws nothing.
#include <cstdio>

#include "gfx/canvas.h"
#include "gfx/look.h"
#include "launcher/launcher.h"
#include "launcher/layout.h"

namespace {

using namespace omx_launcher_layout;

// The hint and label messages name the canvas's width, not the room.
constexpr int CANVAS_SHOWN = OMX_CANVAS_W;

struct label_check {
    int game;  // -1 for the launcher's and the overlay's own
    int overflows;
};

void measure(const omx_label& label, void* ctx) {
    auto* check = static_cast<label_check*>(ctx);
    const int w = omx_text_w(label.text, label.scale);
    if (w <= label.room || label.spills) return;
    if (check->game < 0)
        std::printf("  launcher: %s \"%s\" is %dpx, box is %dpx\n", label.what, label.text, w,
                    label.room);
    else
        std::printf("  launcher: game %d %s \"%s\" is %dpx, box is %dpx\n", check->game, label.what,
                    label.text, w, label.room);
    ++check->overflows;
}

}  // namespace

int omx_launcher_selfcheck(const omx_game* const* games, int count) {
    int overflows = 0;
    for (int i = 0; i < count; ++i) {
        const omx_game* g = games[i];
        if (g->title && omx_text_w(g->title, 1) > BOX_TEXT_ROOM) {
            std::printf("  launcher: game %d title \"%s\" is %dpx, container is %dpx\n", i,
                        g->title, omx_text_w(g->title, 1), BOX_TEXT_ROOM);
            ++overflows;
        }
        if (g->subtitle && omx_text_w(g->subtitle, 1) > BOX_TEXT_ROOM) {
            std::printf("  launcher: game %d subtitle \"%s\" is %dpx, container is %dpx\n", i,
                        g->subtitle, omx_text_w(g->subtitle, 1), BOX_TEXT_ROOM);
            ++overflows;
        }
        if (g->hint && omx_text_w(g->hint, 1) > HINT_ROOM) {
            std::printf("  launcher: game %d hint \"%s\" is %dpx, canvas is %dpx\n", i, g->hint,
                        omx_text_w(g->hint, 1), CANVAS_SHOWN);
            ++overflows;
        }
    }
    // The fixed labels as the screen draws them; the players line at its
    // one-digit width, and the help line in its longest form.
    char players[32];
    std::snprintf(players, sizeof players, PLAYERS_FORMAT, 2);
    char tagline[48];
    omx_launcher_tagline(count, tagline, sizeof tagline);
    const char* const fixed[] = {tagline, HELP_LONGEST.pad, KEYS, players, ONE_PLAYER};
    for (const char* label : fixed) {
        if (omx_text_w(label, 1) > LABEL_ROOM) {
            std::printf("  launcher: fixed label \"%s\" is %dpx, canvas is %dpx\n", label,
                        omx_text_w(label, 1), CANVAS_SHOWN);
            ++overflows;
        }
    }
    // The other spellings and the games' boxed texts print only when one is
    // too wide, so a passing check reads as it always has.
    const omx_label own[] = {
        {"keyboard help", HELP_LONGEST.keys, LABEL_ROOM, 1, false},
        {"guest help", GUEST_HELP.pad, LABEL_ROOM, 1, false},
        {"guest help", GUEST_HELP.keys, LABEL_ROOM, 1, false},
        {"options hint", OPTIONS_HINT.pad, OPTIONS_HINT_ROOM, 1, false},
        {"options hint", OPTIONS_HINT.keys, OPTIONS_HINT_ROOM, 1, false},
    };
    label_check check{-1, 0};
    for (const omx_label& label : own) measure(label, &check);
    for (int i = 0; i < count; ++i) {
        check.game = i;
        if (games[i]->labels) games[i]->labels(measure, &check);
    }
    overflows += check.overflows;
    std::printf("  launcher: %d overflow(s)\n", overflows);
    return overflows;
}
