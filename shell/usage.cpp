// The usage text: the synopsis, then one line per option, as the README's
// table has them; the games are named from the program's own table.
#include "shell/usage.h"

#include <cstdio>

void omx_print_usage(const omx_game* const* games, int game_count) {
    std::puts("ombrix [--game <id>] [--frames N] [--shot out.ppm]");
    std::puts("        [--shot-dir d --shot-every N] [--script \"30:a,60:start\"]");
    std::puts("        [--no-scanlines] [--list-games]");
    std::fputs("\n  --game ID               start in that game (", stdout);
    for (int i = 0; i < game_count; ++i) std::printf("%s%s", i ? ", " : "", games[i]->id);
    std::puts(
        ")\n"
        "  --players N             2 players when N > 1, else 1\n"
        "  --level N               the runner's first course, 1 to 8\n"
        "  --seed N                the random seed (0, or none, takes the time of day)\n"
        "  --demo                  every game plays itself\n"
        "  --no-scanlines          start without scanlines\n"
        "  --frames N              run headless for N frames (0 runs one)\n"
        "  --script TEXT           scripted button presses, FRAME:BUTTON or FROM-TO:BUTTON[@1]\n"
        "  --shot FILE             headless: write a screenshot of frame N (--shot-at N, default "
        "0)\n"
        "  --shot-at N             the frame --shot writes\n"
        "  --shot-dir DIR          headless: write DIR/frame-00000.ppm ... every --shot-every N\n"
        "  --shot-every N          the interval of --shot-dir\n"
        "  --shot-format F         ppm (the default) or png (any case), for --shot-dir\n"
        "  --gif FILE              headless: write an animated GIF clip of the run\n"
        "  --gif-from N            the clip's first frame (default 0)\n"
        "  --gif-to N              the clip's last frame (default: the run's last)\n"
        "  --gif-every N           every Nth frame goes into the clip (default 2: 30 a second)\n"
        "  --gif-scale N           the clip's pixels scaled by 1 (the default), 2 or 3\n"
        "  --debug N               print a state line of the running game every N frames\n"
        "  --record FILE           write the session to FILE, to replay it later\n"
        "  --replay FILE           play a recorded session back\n"
        "  --headless              run headless with no frame limit (a replay to its end)\n"
        "  --synctest N            headless: after every step roll back N steps (1 to 8), run\n"
        "                          them again and compare their checksums\n"
        "  --host [ADDR:]PORT      play online as player 1, waiting for a player on PORT\n"
        "  --join HOST:PORT        play online as player 2 in that host's session\n"
        "  --watch HOST:PORT       watch that host's session\n"
        "  --code WORD             online: the session's code, which the host asks of every\n"
        "                          peer; with --host, 'new' makes one up and prints it\n"
        "  --input-delay N         online: steps before a button takes effect (0 to 8, default 2)\n"
        "  --present-info          print the window and scaling report and exit\n"
        "  --selfcheck             check the launcher's layout and the scaling rule, and exit\n"
        "  --audio-selftest        render one second of music offline, report, and exit\n"
        "  --list-games            print the games (id, tab, title) and exit\n"
        "  --version               print the version and exit\n"
        "  --help, -h              print this and exit");
}

void omx_print_games(const omx_game* const* games, int game_count) {
    for (int i = 0; i < game_count; ++i) std::printf("%s\t%s\n", games[i]->id, games[i]->title);
}
