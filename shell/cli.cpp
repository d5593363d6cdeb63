// The command line and the --script text: both are outside input, so every
// number is read in a defined way. Values that do not fit a 32-bit int are
// clamped to its range (never wrapped), and script numbers follow the
// conversion rules of C's formatted input without its undefined overflow.
// Nothing here touches SDL; the parser is fuzzed on its own.
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "capture/capture.h"
#include "net/session.h"
#include "shell/app.h"
#include "shell/options.h"

namespace {

int clamp_long(long v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int>(v);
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

void add_piece(omx_options* app, const char* piece) {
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

}  // namespace

void omx_parse_script(omx_options* app, const char* text) {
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

void omx_apply_script(const omx_options* app, int frame, omx_pad pads[2]) {
    for (int i = 0; i < app->script_count; ++i) {
        const omx_script_entry& e = app->script[i];
        if (e.from <= frame && frame <= e.to) pads[e.player == 1 ? 1 : 0].held[e.button] = true;
    }
}

omx_action omx_parse_args(omx_options* app, const omx_game* const* games, int game_count, int argc,
                          char** argv) {
    app->games = games;
    app->game_count = game_count;
    app->frames = -1;
    app->start_game = -1;
    app->gif_to = INT32_MAX;
    app->gif_every = 2;
    app->gif_scale = 1;
    app->input_delay = 2;

    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        const omx_option* o = omx_find_option(a);
        if (!o) {
            std::fprintf(stderr, "ombrix: unknown option '%s' (ignored)\n", a);
            continue;
        }
        if (o->answer != ACTION_RUN) return o->answer;
        // A value option takes the next argument only when there is one; given
        // last without it, it is skipped, as it always was.
        const char* v = nullptr;
        if (o->value) {
            const bool follows = i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0;
            if (o->absent && !follows)
                v = o->absent;
            else if (i + 1 >= argc)
                continue;
            else
                v = argv[++i];
        }
        o->set(app, v);
    }
    // The computer is player 2, whatever --players says.
    if (app->cpu != OMX_CPU_OFF) omx_set_players(2);
    return ACTION_RUN;
}

namespace {

// The program's own numeric options and the values they take; the
// specified ones (--frames, --seed, --level, --players, --debug, --shot-at,
// --shot-every) keep their own readings, and --synctest its own line.
struct omx_range {
    const char* name;
    int omx_options::*value;
    int min, max;
};
constexpr omx_range RANGES[] = {
    {"--input-delay", &omx_options::input_delay, 0, NET_MAX_DELAY},
    {"--gif-from", &omx_options::gif_from, 0, INT32_MAX},
    {"--gif-every", &omx_options::gif_every, 1, INT32_MAX},
    {"--gif-scale", &omx_options::gif_scale, 1, OMX_GIF_MAX_SCALE},
};

}  // namespace

bool omx_check_ranges(const omx_options* app) {
    for (const omx_range& r : RANGES) {
        const int v = app->*r.value;
        if (v >= r.min && v <= r.max) continue;
        if (r.max == INT32_MAX)
            std::fprintf(stderr, "ombrix: %s takes %d or more, not %d\n", r.name, r.min, v);
        else
            std::fprintf(stderr, "ombrix: %s takes %d to %d, not %d\n", r.name, r.min, r.max, v);
        return false;
    }
    return true;
}
