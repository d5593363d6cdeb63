// The options' table. Numbers read with C's strtol rules, clamped to the
// 32-bit range (never wrapped); text that is no number reads as 0.
#include "shell/options.h"

#include <strings.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Parsing stops at the first character that is not a digit, so "12abc" gives 12 and "abc" gives 0.
// No error is reported: a handler cannot tell a typed 0 from bad text, and any range such as 1 to
// 8 has to be checked elsewhere.
int read_int(const char* s) {
    const long v = std::strtol(s, nullptr, 10);
    // Where long has 64 bits, "3000000000" arrives here whole and becomes 2147483647; a bare cast
    // would turn it negative. Where long has 32 bits, strtol has already stopped at the limits and
    // both tests are false.
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int>(v);
}

// Nothing is printed or stopped here; a refused value is only noted in shot_format_bad. The last
// value given decides, since a good one clears the note of an earlier bad one.
void set_shot_format(omx_options* app, const char* v) {
    // Any case, as the extension of --shot is read.
    if (strcasecmp(v, "png") == 0 || strcasecmp(v, "ppm") == 0) {
        // The second letter is enough to tell the two accepted words apart: "PNG" has N there,
        // "ppm" has p. This holds only because the test above let nothing else through, so a third
        // format would need a comparison of its own.
        app->shot_png = v[1] == 'n' || v[1] == 'N';
        app->shot_format_bad = nullptr;
    } else {
        // The argument's own text is kept, not a copy, so it must outlive the options. shot_png
        // stays as it was.
        app->shot_format_bad = v;
    }
}

// Ids are matched with their exact case, unlike the formats and the CPU levels. The games and
// game_count must be filled in before the options are read, or no id is found. An unknown id
// leaves start_game alone, so an earlier valid --game still holds.
void set_game(omx_options* app, const char* v) {
    int found = -1;
    // The search does not stop at a match, so if two games shared an id the later one would be
    // taken.
    for (int g = 0; g < app->game_count; ++g)
        if (std::strcmp(app->games[g]->id, v) == 0) found = g;
    // Still ignored, as an unknown option is, but named.
    if (found < 0)
        std::fprintf(stderr, "ombrix: unknown game '%s' (ignored; see --list-games)\n", v);
    else
        app->start_game = found;
}

void set_cpu(omx_options* app, const char* v) {
    // Starting from OFF means a bad level also undoes an earlier good one: "--cpu hard --cpu foo"
    // ends with OFF and cpu_bad set to "foo", where set_game would have kept the earlier choice.
    app->cpu = OMX_CPU_OFF;
    // The level is also the index of its name, so OMX_CPU_NAMES must stay in the order of the
    // levels, with no gap from EASY to HARD.
    for (int level = OMX_CPU_EASY; level <= OMX_CPU_HARD; ++level)
        if (strcasecmp(v, OMX_CPU_NAMES[level]) == 0) app->cpu = level;
    // OFF doubles as "no name matched" here, which works only while OFF lies outside EASY to HARD.
    // A match clears what an earlier bad value left.
    app->cpu_bad = app->cpu == OMX_CPU_OFF ? v : nullptr;
}

void set_input_delay(omx_options* app, const char* v) {
    // Set for a number and for auto alike, so that an explicit 2 can be told from the default of
    // 2, which gives way to auto when the session is met through a room.
    app->input_delay_given = true;
    // Assigned either way, not only set, so a later number takes back an earlier auto: "auto" and
    // then "3" ends with auto off and a delay of 3.
    app->input_delay_auto = strcasecmp(v, "auto") == 0;
    // With auto, input_delay keeps the number it had. Other text goes through read_int, so "fast"
    // means a delay of 0, and 0 to 8 is not enforced here.
    if (!app->input_delay_auto) app->input_delay = read_int(v);
}

}  // namespace

// clang-format off
const omx_option OMX_OPTIONS[] = {
    {"--game", nullptr, "ID", nullptr, set_game, ACTION_RUN,
     "start in that game ({games})", "An unknown id is ignored."},
    {"--players", nullptr, "N", nullptr, [](omx_options*, const char* v) { omx_set_players(read_int(v)); },
     ACTION_RUN, "2 players when N > 1, else 1", nullptr},
    {"--level", nullptr, "N", nullptr, [](omx_options*, const char* v) { omx_set_start_level(read_int(v)); },
     ACTION_RUN, "the runner's first course, 1 to 8", "Values outside are clamped."},
    // strtoul keeps C's rules (a minus sign negates); the low 32 bits are the seed.
    {"--seed", nullptr, "N", nullptr,
     [](omx_options*, const char* v) {
         // read_int would clamp seeds above 2147483647 and make them all the same. Here "-1"
         // becomes 4294967295, and with a 64-bit long "4294967297" keeps its low bits and becomes
         // 1.
         omx_set_seed(static_cast<uint32_t>(std::strtoul(v, nullptr, 10)));
     },
     ACTION_RUN, "the random seed (0, or none, takes the time of day)",
     "Its low 32 bits are kept; a run that plays from the clock prints its seed, so that "
     "--seed repeats the run."},
    {"--demo", nullptr, nullptr, nullptr, [](omx_options*, const char*) { omx_set_demo(true); }, ACTION_RUN,
     "every game plays itself", nullptr},
    {"--cpu", nullptr, "LEVEL", nullptr, set_cpu, ACTION_RUN,
     "the computer plays player 2: easy, normal or hard",
     "Offline only; a recording keeps its moves, so its replay needs no --cpu."},
    {"--no-scanlines", nullptr, nullptr, nullptr, [](omx_options*, const char*) { omx_set_scanlines(false); },
     ACTION_RUN, "start without scanlines", nullptr},
    {"--frames", nullptr, "N", nullptr, [](omx_options* a, const char* v) { a->frames = read_int(v); },
     ACTION_RUN, "run headless for N frames (0 runs one)", nullptr},
    {"--script", nullptr, "TEXT", nullptr, [](omx_options* a, const char* v) { omx_parse_script(a, v); },
     ACTION_RUN, "scripted button presses, FRAME:BUTTON or FROM-TO:BUTTON[@1]",
     "May be given several times; the pieces add up."},
    {"--shot", nullptr, "FILE", nullptr, [](omx_options* a, const char* v) { a->shot_path = v; }, ACTION_RUN,
     "headless: write a screenshot of frame N (--shot-at N, default 0)", nullptr},
    {"--shot-at", nullptr, "N", nullptr, [](omx_options* a, const char* v) { a->shot_at = read_int(v); },
     ACTION_RUN, "the frame --shot writes", nullptr},
    {"--shot-dir", nullptr, "DIR", nullptr, [](omx_options* a, const char* v) { a->shot_dir = v; },
     ACTION_RUN, "headless: write DIR/frame-00000.ppm ... every --shot-every N",
     "An empty DIR is refused and the run does not start."},
    {"--shot-every", nullptr, "N", nullptr, [](omx_options* a, const char* v) { a->shot_every = read_int(v); },
     ACTION_RUN, "the interval of --shot-dir", "1 or more, or the run does not start."},
    {"--shot-format", nullptr, "F", nullptr, set_shot_format, ACTION_RUN,
     "ppm (the default) or png (any case), for --shot-dir",
     "Any other value is refused and the run does not start."},
    {"--gif", nullptr, "FILE", nullptr, [](omx_options* a, const char* v) { a->gif_path = v; }, ACTION_RUN,
     "headless: write an animated GIF clip of the run", nullptr},
    {"--gif-from", nullptr, "N", nullptr, [](omx_options* a, const char* v) { a->gif_from = read_int(v); },
     ACTION_RUN, "the clip's first frame (default 0)", nullptr},
    {"--gif-to", nullptr, "N", nullptr, [](omx_options* a, const char* v) { a->gif_to = read_int(v); },
     ACTION_RUN, "the clip's last frame (default: the run's last)", nullptr},
    {"--gif-every", nullptr, "N", nullptr, [](omx_options* a, const char* v) { a->gif_every = read_int(v); },
     ACTION_RUN, "every Nth frame goes into the clip (default 2: 30 a second)", nullptr},
    {"--gif-scale", nullptr, "N", nullptr, [](omx_options* a, const char* v) { a->gif_scale = read_int(v); },
     ACTION_RUN, "the clip's pixels scaled by 1 (the default), 2 or 3", nullptr},
    {"--debug", nullptr, "N", nullptr, [](omx_options* a, const char* v) { a->debug_every = read_int(v); },
     ACTION_RUN, "print a state line of the running game every N frames", nullptr},
    {"--record", nullptr, "FILE", nullptr, [](omx_options* a, const char* v) { a->record_path = v; },
     ACTION_RUN, "write the session to FILE, to replay it later",
     "Written as it goes, windowed or headless."},
    {"--replay", nullptr, "FILE", nullptr, [](omx_options* a, const char* v) { a->replay_path = v; },
     ACTION_RUN, "play a recorded session back", "In the window or headless."},
    {"--headless", nullptr, nullptr, nullptr, [](omx_options* a, const char*) { a->no_limit = true; },
     ACTION_RUN, "run headless with no frame limit (a replay to its end)", nullptr},
    {"--synctest", nullptr, "N", nullptr,
     [](omx_options* a, const char* v) {
         a->synctest = read_int(v);
         // "--synctest 0" and "--synctest abc" both read as 0 and become -1, so the request is not
         // lost as if the option had never been given. Other values, such as 9 or -3, pass through
         // unchanged.
         if (a->synctest == 0) a->synctest = -1;  // given, and not 1 to 8
     },
     ACTION_RUN,
     "headless: after every step roll back N steps (1 to 8), run\n"
     "them again and compare their checksums",
     "A clean run prints \"synctest: F steps, rolled back N every step, 0 differences\"; the "
     "first difference names the step and the first field that differs, and exits with "
     "status 1."},
    {"--host", nullptr, "[ADDR:]PORT", "0", [](omx_options* a, const char* v) { a->host = v; },
     ACTION_RUN, "play online as player 1, waiting for a player on PORT",
     "UDP PORT of ADDR or of every address; 0 (or none) picks a free one and names it. The "
     "host waits 60 s at most."},
    {"--join", nullptr, "HOST:PORT", nullptr, [](omx_options* a, const char* v) { a->join = v; }, ACTION_RUN,
     "play online as player 2 in that host's session", nullptr},
    {"--watch", nullptr, "HOST:PORT", nullptr, [](omx_options* a, const char* v) { a->watch = v; },
     ACTION_RUN, "watch that host's session", "From its start or coming in late."},
    {"--broker", nullptr, "HOST[:PORT]", nullptr,
     [](omx_options* a, const char* v) { a->broker = v; }, ACTION_RUN,
     "online: meet through this MQTT broker: the host gets a\n"
     "room code, and --join CODE or --watch CODE finds it",
     "Also from OMBRIX_BROKER. The broker only introduces the two; the game goes directly."},
    {"--code", nullptr, "WORD", nullptr, [](omx_options* a, const char* v) { a->code = v; }, ACTION_RUN,
     "online: the session's code, which the host asks of every\n"
     "peer; with --host, 'new' makes one up and prints it",
     "Case and dashes do not matter; the code itself never goes on the wire."},
    {"--stun", nullptr, "HOST[:PORT]", nullptr, [](omx_options* a, const char* v) { a->stun = v; },
     ACTION_RUN, "online, with --broker: the STUN server that finds this\n"
     "side's address behind its router", "Also from OMBRIX_STUN. Port 3478 when none is given."},
    {"--turn", nullptr, "HOST[:PORT]", nullptr, [](omx_options* a, const char* v) { a->turn = v; },
     ACTION_RUN, "online, with --broker: the TURN server that relays the\n"
     "game when the routers let no direct path through",
     "Also from OMBRIX_TURN. The password comes from OMBRIX_TURN_PASSWORD only."},
    {"--turn-user", nullptr, "NAME", nullptr, [](omx_options* a, const char* v) { a->turn_user = v; },
     ACTION_RUN, "online: the TURN server's user name", nullptr},
    {"--input-delay", nullptr, "N|auto", nullptr, set_input_delay,
     ACTION_RUN, "online: steps before a button takes effect (0 to 8, or\n"
     "auto: from the round trip; default 2, auto through a room)", nullptr},
    {"--present-info", nullptr, nullptr, nullptr, [](omx_options* a, const char*) { a->present_info = true; },
     ACTION_RUN, "print the window and scaling report and exit", nullptr},
    {"--selfcheck", nullptr, nullptr, nullptr, nullptr, ACTION_SELFCHECK,
     "check the launcher's layout and the scaling rule, and exit", nullptr},
    {"--audio-selftest", nullptr, nullptr, nullptr,
     [](omx_options* a, const char*) { a->audio_selftest = true; }, ACTION_RUN,
     "render one second of music offline, report, and exit", nullptr},
    {"--list-games", nullptr, nullptr, nullptr, nullptr, ACTION_LIST,
     "print the games (id, tab, title) and exit", nullptr},
    {"--version", nullptr, nullptr, nullptr, nullptr, ACTION_VERSION, "print the version and exit",
     nullptr},
    {"--help", "-h", nullptr, nullptr, nullptr, ACTION_HELP, "print this and exit", nullptr},
};
// clang-format on
const int OMX_OPTION_COUNT = static_cast<int>(sizeof OMX_OPTIONS / sizeof OMX_OPTIONS[0]);

// The whole argument must match, case included: "--seed=5" and "--see" are not found. The result
// points into the static table, so it stays valid for the whole run and is not to be freed. A
// caller must check the row's handler before calling it, as --selfcheck, --list-games, --version
// and --help have none.
const omx_option* omx_find_option(const char* arg) {
    // The loop variable has to be a reference, since its address is returned; a copy would be gone
    // by then. Most rows have a null alias, which must be tested before strcmp reads it.
    for (const omx_option& o : OMX_OPTIONS)
        if (std::strcmp(arg, o.name) == 0 || (o.alias && std::strcmp(arg, o.alias) == 0)) return &o;
    // Null is the only sign of an unknown argument; nothing is printed here, so the caller has to
    // test for it.
    return nullptr;
}
