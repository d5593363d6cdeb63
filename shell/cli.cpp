// The command line and the --script text: both are outside input, so every
// number is read in a defined way. Values that do not fit a 32-bit int are
// clamped to its range (never wrapped), and script numbers follow the
// conversion rules of C's formatted input without its undefined overflow.
// Nothing here touches SDL; the parser is fuzzed on its own.
#include <strings.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shell/app.h"

namespace {

int clamp_long(long v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int>(v);
}

// strtol base 10, clamped; non-numeric text reads as 0.
int read_int(const char* s) {
    return clamp_long(std::strtol(s, nullptr, 10));
}

// One "%d" conversion: optional blanks, an optional sign, at least one digit.
// Returns false when no number is there; a number past the int range is
// clamped to it.
bool scan_int(const char*& p, int32_t* out) {
    const char* s = p;
    while (std::isspace(static_cast<unsigned char>(*s))) ++s;
    bool negative = false;
    if (*s == '+' || *s == '-') negative = *s++ == '-';
    if (!std::isdigit(static_cast<unsigned char>(*s))) return false;
    int64_t v = 0;
    for (; std::isdigit(static_cast<unsigned char>(*s)); ++s) {
        if (v <= int64_t{INT32_MAX} + 1) v = v * 10 + (*s - '0');
    }
    if (negative) v = -v;
    *out = static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
    p = s;
    return true;
}

// One "%31s" conversion: optional blanks, then 1 to 31 non-blank characters.
bool scan_word(const char*& p, char out[32]) {
    const char* s = p;
    while (std::isspace(static_cast<unsigned char>(*s))) ++s;
    int n = 0;
    while (n < 31 && *s && !std::isspace(static_cast<unsigned char>(*s))) out[n++] = *s++;
    out[n] = '\0';
    p = s;
    return n > 0;
}

// "from-to:name" or "frame:name"; false when neither form matches.
bool scan_piece(const char* piece, int32_t* from, int32_t* to, char name[32]) {
    const char* p = piece;
    if (scan_int(p, from) && *p == '-') {
        ++p;
        if (scan_int(p, to) && *p == ':') {
            ++p;
            if (scan_word(p, name)) return true;
        }
    }
    p = piece;
    if (scan_int(p, from) && *p == ':') {
        ++p;
        if (scan_word(p, name)) {
            *to = *from;
            return true;
        }
    }
    return false;
}

// A script names the eight buttons up to SELECT, the range of
// omx_script_entry's button.
constexpr int SCRIPT_BUTTONS = BTN_SELECT + 1;

void add_piece(omx_app* app, const char* piece) {
    int32_t from = 0, to = 0;
    char name[32];
    if (!scan_piece(piece, &from, &to, name)) return;
    int32_t player = 0;
    if (char* at = std::strchr(name, '@')) {
        *at = '\0';
        player = clamp_long(std::strtol(at + 1, nullptr, 10));
    }
    for (int b = 0; b < SCRIPT_BUTTONS; ++b) {
        if (std::strcmp(name, BTN_NAMES[b]) == 0) {
            app->script[app->script_count++] = {from, to, b, player};
            return;
        }
    }
}

constexpr const char* VALUE_OPTIONS[] = {
    "--shot",    "--shot-dir", "--shot-every",  "--shot-at",   "--shot-format",
    "--gif",     "--gif-from", "--gif-to",      "--gif-every", "--gif-scale",
    "--frames",  "--script",   "--seed",        "--level",     "--debug",
    "--players", "--game",     "--record",      "--replay",    "--synctest",
    "--host",    "--join",     "--input-delay", "--watch",     "--code"};

bool is_value_option(const char* a) {
    for (const char* name : VALUE_OPTIONS)
        if (std::strcmp(a, name) == 0) return true;
    return false;
}

}  // namespace

void omx_parse_script(omx_app* app, const char* text) {
    const size_t n = std::strlen(text);
    char* copy = static_cast<char*>(std::malloc(n + 1));
    if (!copy) {
        std::fputs("ombrix: out of memory parsing --script\n", stderr);
        app->script_error = true;
        return;
    }
    std::memcpy(copy, text, n + 1);
    for (char* piece = std::strtok(copy, ","); piece; piece = std::strtok(nullptr, ",")) {
        if (app->script_count >= MAX_SCRIPT) {
            std::fprintf(stderr,
                         "ombrix: --script exceeds %d entries and was truncated; raise "
                         "MAX_SCRIPT (currently %d)\n",
                         MAX_SCRIPT, MAX_SCRIPT);
            app->script_error = true;
            break;
        }
        add_piece(app, piece);
    }
    std::free(copy);
}

void omx_apply_script(const omx_app* app, int frame, omx_pad pads[2]) {
    for (int i = 0; i < app->script_count; ++i) {
        const omx_script_entry& e = app->script[i];
        if (e.from <= frame && frame <= e.to) pads[e.player == 1 ? 1 : 0].held[e.button] = true;
    }
}

omx_action omx_parse_args(omx_app* app, const omx_game* const* games, int game_count, int argc,
                          char** argv) {
    app->games = games;
    app->game_count = game_count;
    app->active = -1;
    app->frames = -1;
    app->start_game = -1;
    app->gif_to = INT32_MAX;
    app->gif_every = 2;
    app->gif_scale = 1;
    app->input_delay = 2;

    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        // A value option takes the next argument only when there is one;
        // otherwise it is an unknown argument and skipped.
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        auto takes = [&](const char* name) {
            if (std::strcmp(a, name) != 0 || !v) return false;
            ++i;
            return true;
        };
        if (takes("--shot")) {
            app->shot_path = v;
        } else if (takes("--shot-dir")) {
            app->shot_dir = v;
        } else if (takes("--shot-every")) {
            app->shot_every = read_int(v);
        } else if (takes("--shot-at")) {
            app->shot_at = read_int(v);
        } else if (takes("--shot-format")) {
            // Any case, as the extension of --shot is read.
            if (strcasecmp(v, "png") == 0 || strcasecmp(v, "ppm") == 0) {
                app->shot_png = v[1] == 'n' || v[1] == 'N';
                app->shot_format_bad = nullptr;
            } else {
                app->shot_format_bad = v;
            }
        } else if (takes("--gif")) {
            app->gif_path = v;
        } else if (takes("--gif-from")) {
            app->gif_from = read_int(v);
        } else if (takes("--gif-to")) {
            app->gif_to = read_int(v);
        } else if (takes("--gif-every")) {
            app->gif_every = read_int(v);
        } else if (takes("--gif-scale")) {
            app->gif_scale = read_int(v);
        } else if (takes("--frames")) {
            app->frames = read_int(v);
        } else if (takes("--script")) {
            omx_parse_script(app, v);
        } else if (takes("--seed")) {
            // strtoul keeps C's rules (a minus sign negates); the low 32 bits
            // are the seed.
            omx_set_seed(static_cast<uint32_t>(std::strtoul(v, nullptr, 10)));
        } else if (takes("--level")) {
            omx_set_start_level(read_int(v));
        } else if (takes("--debug")) {
            app->debug_every = read_int(v);
        } else if (takes("--players")) {
            omx_set_players(read_int(v));
        } else if (takes("--game")) {
            int found = -1;
            for (int g = 0; g < game_count; ++g)
                if (std::strcmp(games[g]->id, v) == 0) found = g;
            // Still ignored, as an unknown option is, but named.
            if (found < 0)
                std::fprintf(stderr, "ombrix: unknown game '%s' (ignored; see --list-games)\n", v);
            else
                app->start_game = found;
        } else if (takes("--record")) {
            app->record_path = v;
        } else if (takes("--replay")) {
            app->replay_path = v;
        } else if (takes("--synctest")) {
            app->synctest = read_int(v);
            if (app->synctest == 0) app->synctest = -1;  // given, and not 1 to 8
        } else if (takes("--host")) {
            app->host = v;
        } else if (takes("--join")) {
            app->join = v;
        } else if (takes("--watch")) {
            app->watch = v;
        } else if (takes("--code")) {
            app->code = v;
        } else if (takes("--input-delay")) {
            app->input_delay = read_int(v);
        } else if (std::strcmp(a, "--headless") == 0) {
            app->no_limit = true;
        } else if (std::strcmp(a, "--demo") == 0) {
            omx_set_demo(true);
        } else if (std::strcmp(a, "--no-scanlines") == 0) {
            omx_set_scanlines(false);
        } else if (std::strcmp(a, "--present-info") == 0) {
            app->present_info = true;
        } else if (std::strcmp(a, "--audio-selftest") == 0) {
            app->audio_selftest = true;
        } else if (std::strcmp(a, "--selfcheck") == 0) {
            return ACTION_SELFCHECK;
        } else if (std::strcmp(a, "--list-games") == 0) {
            return ACTION_LIST;
        } else if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
            return ACTION_HELP;
        } else if (std::strcmp(a, "--version") == 0) {
            return ACTION_VERSION;
        } else if (!is_value_option(a)) {
            // A value option given last without its value stays silent, as
            // it always was; a mistyped name is worth a line.
            std::fprintf(stderr, "ombrix: unknown option '%s' (ignored)\n", a);
        }
    }
    return ACTION_RUN;
}
