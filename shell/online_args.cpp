// The online run's command line: the address forms, the session code and
// the room, and the checks before the program's start-up.
#include "shell/online_args.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "net/seal.h"
#include "shell/meet.h"
#include "shell/online_sim.h"

namespace {

// "[ADDR:]PORT" or "HOST:PORT" into its parts; false when the port is none.
// A host's port 0 picks a free one (the waiting line names it).
bool split_address(const char* text, bool host_side, char* host, size_t cap, uint16_t* port) {
    const char* colon = std::strrchr(text, ':');
    const char* digits = colon ? colon + 1 : text;
    char* end = nullptr;
    const long p = std::strtol(digits, &end, 10);
    if (end == digits || *end != '\0' || p < (host_side ? 0 : 1) || p > 65535) return false;
    const size_t n = colon ? static_cast<size_t>(colon - text) : 0;
    if (n >= cap) return false;
    std::memcpy(host, text, n);
    host[n] = '\0';
    *port = static_cast<uint16_t>(p);
    return true;
}

// The address of --host, --join or --watch, or false with a line naming the
// option.
bool given_address(const omx_app* app, char* address, size_t cap, uint16_t* port) {
    const char* given = app->host ? app->host : app->join ? app->join : app->watch;
    const char* option = app->host ? "--host" : app->join ? "--join" : "--watch";
    if (split_address(given, app->host != nullptr, address, cap, port) && (app->host || *address))
        return true;
    std::fprintf(stderr, "ombrix: %s wants %s, not '%s'\n", option,
                 app->host ? "[ADDR:]PORT" : "HOST:PORT", given);
    return false;
}

// The code that keys the session's handshake, normal; "" for none. A host
// asked for a new one prints it for the others to type.
bool session_code(const omx_app* app, char* code, size_t cap) {
    if (!app->code) return true;
    if (std::strcmp(app->code, "new") == 0) {
        if (!app->host) {
            std::fputs("ombrix: --code new makes up a code for --host; give the host's code\n",
                       stderr);
            return false;
        }
        char shown[16];
        omx_seal_new_code(shown);
        std::fprintf(stderr, "[ombrix] online: code %s\n", shown);
        return omx_seal_normal_code(shown, code, cap);
    }
    if (omx_seal_normal_code(app->code, code, cap)) return true;
    std::fprintf(stderr, "ombrix: --code wants a word of 1 to %d letters, not '%s'\n",
                 static_cast<int>(SEAL_CODE_MAX), app->code);
    return false;
}

}  // namespace

// Where the session goes and under which code: a joiner's room code, to be
// found through the broker, or the address and --code given. A host meeting
// through the broker gets a room code, its own or a new one, to show.
bool omx_online_address(const omx_app* app, char* address, size_t cap, uint16_t* port, char* code,
                        size_t code_cap, char* shown, size_t shown_cap) {
    const char* given = app->host ? app->host : app->join ? app->join : app->watch;
    const bool broker = omx_meet_broker(app) != nullptr;
    if (broker && !app->host && omx_meet_is_code(given)) {
        if (!omx_seal_normal_code(given, code, code_cap)) {
            std::fprintf(stderr, "ombrix: online: '%s' is no room code\n", given);
            return false;
        }
        // Found through the room when the session starts (omx_meet_join).
        address[0] = '\0';
        *port = 0;
        return true;
    }
    if (!given_address(app, address, cap, port)) return false;
    if (!broker || !app->host) return session_code(app, code, code_cap);
    if (app->code && std::strcmp(app->code, "new") != 0) {
        std::snprintf(shown, shown_cap, "%s", app->code);
        return session_code(app, code, code_cap);
    }
    omx_seal_new_code(shown);
    return omx_seal_normal_code(shown, code, code_cap);
}

bool omx_online_prepare(omx_app* app) {
    if ((app->host != nullptr) + (app->join != nullptr) + (app->watch != nullptr) > 1) {
        std::fputs("ombrix: --host, --join and --watch exclude each other\n", stderr);
        return false;
    }
    // Answered before anything starts, as every other refused option is.
    char address[256];
    uint16_t port = 0;
    if (!(omx_meet_broker(app) && !app->host &&
          omx_meet_is_code(app->join ? app->join : app->watch)) &&
        !given_address(app, address, sizeof address, &port))
        return false;
    if (app->replay_path || app->synctest != 0) {
        std::fputs("ombrix: an online session takes no --replay or --synctest\n", stderr);
        return false;
    }
    const bool guest = app->join || app->watch;
    if (guest && (app->start_game >= 0 || omx_seed_value() != 0))
        std::fputs(
            "[ombrix] online: the host's --game, --seed and --level hold; this side's "
            "are ignored\n",
            stderr);
    omx_online_take_sides(app);
    return true;
}
