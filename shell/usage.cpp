// The usage text: the synopsis, then the options' table, one line per
// option; the games are named from the program's own table.
#include "shell/usage.h"

#include <cstdio>
#include <cstring>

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

}  // namespace

void omx_print_usage(const omx_game* const* games, int game_count) {
    std::puts("ombrix [--game <id>] [--frames N] [--shot out.ppm]");
    std::puts("        [--shot-dir d --shot-every N] [--script \"30:a,60:start\"]");
    std::puts("        [--no-scanlines] [--list-games]");
    std::putchar('\n');
    for (int i = 0; i < OMX_OPTION_COUNT; ++i) print_option(OMX_OPTIONS[i], games, game_count);
}

void omx_print_games(const omx_game* const* games, int game_count) {
    for (int i = 0; i < game_count; ++i) std::printf("%s\t%s\n", games[i]->id, games[i]->title);
}
