// The usage text: the synopsis, then the options' table, one line per
// option, then the keys; the games are named from the program's own table
// and the keys from the map the devices are read by.
#include "shell/usage.h"

#include <cstdio>
#include <cstring>

#include "shell/input.h"
#include "shell/options.h"

namespace {

// One option's help: its name and value in a column 24 wide, then its line;
// a second line is indented to the text.
void print_option(const omx_option& o, const omx_game* const* games, int game_count) {
    char left[64];
    std::snprintf(left, sizeof left, "%s%s%s%s%s", o.name, o.alias ? ", " : "",
                  o.alias ? o.alias : "", o.value ? " " : "", o.value ? o.value : "");
    std::printf("  %-24s", left);
    for (const char* p = o.help; *p; ++p) {
        if (std::strncmp(p, "{games}", 7) == 0) {
            for (int i = 0; i < game_count; ++i) std::printf("%s%s", i ? ", " : "", games[i]->id);
            p += 6;
        } else if (*p == '\n') {
            std::printf("\n%26s", "");
        } else {
            std::putchar(*p);
        }
    }
    std::putchar('\n');
}

// Each pad button with player 1's keys, player 2's and the controller's.
void print_keys() {
    std::puts("\nkeys            player 1        player 2   controller");
    for (int b = 0; b < BTN_COUNT; ++b) {
        char p1[64], p2[64], pad[64];
        omx_key_names(0, b, 1, p1, sizeof p1);
        omx_key_names(1, b, 2, p2, sizeof p2);
        omx_controller_names(b, pad, sizeof pad);
        std::printf("  %-14s%-16s%-11s%s\n", BTN_NAMES[b], p1, p2[0] ? p2 : "-", pad);
    }
    std::printf("  %s\n", OMX_SHARED_KEYS_NOTE);
    for (const char* line : OMX_WINDOW_KEYS) std::printf("  %s\n", line);
    std::puts("  IN THE OPTIONS: L SHOWS THE CONTROLS, R PICKS THE COMPUTER'S LEVEL");
}

}  // namespace

void omx_print_usage(const omx_game* const* games, int game_count) {
    std::puts("ombrix [--game <id>] [--frames N] [--shot out.ppm]");
    std::puts("        [--shot-dir d --shot-every N] [--script \"30:a,60:start\"]");
    std::puts("        [--no-scanlines] [--list-games]");
    std::putchar('\n');
    for (int i = 0; i < OMX_OPTION_COUNT; ++i) print_option(OMX_OPTIONS[i], games, game_count);
    print_keys();
}

void omx_print_games(const omx_game* const* games, int game_count) {
    // One game per line with a tab between id and title, the format the --list-games line of the
    // usage promises; an empty table prints nothing.
    for (int i = 0; i < game_count; ++i) std::printf("%s\t%s\n", games[i]->id, games[i]->title);
}
