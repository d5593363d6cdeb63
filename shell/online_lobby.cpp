// The ONLINE menu's loop: SDL's events into the menu's presses and typed
// characters, the games heard on this network, a frame of the menu at a
// time, and each chosen session run to its end, after which the menu shows
// again. The program's state is put back to a session's first step before
// each one, so that both sides start from the same bytes.
#include "shell/online_lobby.h"

#include <SDL.h>
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "audio/sound.h"
#include "core/random.h"
#include "launcher/launcher.h"
#include "net/lan.h"
#include "shell/events.h"
#include "shell/input.h"
#include "shell/meet.h"
#include "shell/online.h"
#include "shell/online_args.h"
#include "shell/online_menu.h"
#include "shell/online_state.h"
#include "shell/online_view.h"
#include "shell/overlay.h"
#include "shell/present.h"
#include "shell/ready.h"
#include "shell/scene.h"
#include "shell/signals.h"
#include "shell/window_gone.h"

namespace {

// The menu's record and what a frame of it needs beside: the address
// joined (a session's --join points here) and the listener of this network.
struct lobby {
    omx_online_menu menu;
    omx_lan lan;
    char join[OMX_MENU_TEXT + 32];
    char host[8];
    uint64_t said[LAN_MAX_GAMES];  // the games already said to be heard
    int said_count;
    int8_t stick[2];  // the left stick's side on each axis, for its presses
};

// Keys and buttons into the menu's presses. On the entry screen the
// keyboard types: its letters are text there, not A and B.
omx_menu_input read_input(omx_app* app, lobby* l, bool typing) {
    omx_menu_input in{};
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        const omx_device d = omx_event_device(e);
        if (d != OMX_DEVICE_NONE) omx_set_prompt_device(d);
        if (e.type == SDL_QUIT) omx_act_on_event(app, REC_QUIT);
        if (e.type == SDL_CONTROLLERDEVICEADDED) omx_open_controllers();
        if (e.type == SDL_CONTROLLERDEVICEREMOVED) omx_controller_removed();
        if (e.type == SDL_WINDOWEVENT) omx_present_damaged();
        if (e.type == SDL_CONTROLLERBUTTONDOWN) {
            const uint8_t b = e.cbutton.button;
            in.up |= b == SDL_CONTROLLER_BUTTON_DPAD_UP;
            in.down |= b == SDL_CONTROLLER_BUTTON_DPAD_DOWN;
            in.left |= b == SDL_CONTROLLER_BUTTON_DPAD_LEFT;
            in.right |= b == SDL_CONTROLLER_BUTTON_DPAD_RIGHT;
            in.a |= b == SDL_CONTROLLER_BUTTON_A || b == SDL_CONTROLLER_BUTTON_START;
            in.b |= b == SDL_CONTROLLER_BUTTON_B || b == SDL_CONTROLLER_BUTTON_BACK;
        }
        if (e.type == SDL_CONTROLLERAXISMOTION && e.caxis.axis <= SDL_CONTROLLER_AXIS_LEFTY) {
            const int side = omx_menu_stick(&l->stick[e.caxis.axis], e.caxis.value);
            const bool x = e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX;
            in.left |= x && side < 0;
            in.right |= x && side > 0;
            in.up |= !x && side < 0;
            in.down |= !x && side > 0;
        }
        if (e.type != SDL_KEYDOWN) continue;
        const SDL_Keycode k = e.key.keysym.sym;
        if (k == SDLK_F11) omx_set_fullscreen(!omx_fullscreen());
        if (k == SDLK_F3) omx_set_scanlines(!omx_scanlines());
        in.up |= k == SDLK_UP;
        in.down |= k == SDLK_DOWN;
        in.left |= k == SDLK_LEFT;
        in.right |= k == SDLK_RIGHT;
        in.b |= k == SDLK_ESCAPE;
        in.erase |= typing && k == SDLK_BACKSPACE;
        const bool ret = k == SDLK_RETURN || k == SDLK_KP_ENTER;
        in.a |= ret && !typing;
        in.enter |= ret && typing;
        const bool letter = (k >= SDLK_a && k <= SDLK_z) || (k >= SDLK_0 && k <= SDLK_9) ||
                            k == SDLK_PERIOD || k == SDLK_MINUS;
        if (typing && letter) {
            in.typed = static_cast<char>(k >= SDLK_a && k <= SDLK_z ? k - SDLK_a + 'A' : k);
        } else if (!typing) {
            in.a |= k == SDLK_x;
            in.b |= k == SDLK_z;
        }
        // The colon is the shifted semicolon on most keyboards.
        if (typing && k == SDLK_SEMICOLON) in.typed = ':';
        // A press that changes the screen ends the frame's reading: the
        // keys after it belong to the screen it leads to.
        if (in.a || in.b || in.enter || in.typed) break;
    }
    if (omx_signal_caught() != 0 || omx_window_gone()) omx_act_on_event(app, REC_QUIT);
    return in;
}

// The program at a session's first step, the same on both sides: no game,
// the launcher from its start, the generator as the program starts, no
// buttons held, the launcher's tune; online with two players.
void fresh_state(omx_app* app) {
    omx_leave_game(app, LEAVE_AT_END);
    app->frame = 0;
    app->quit = false;
    app->start_game = -1;
    app->ready = app->ready_count = 0;
    omx_launcher_init(&app->launcher);
    std::memset(app->prev, 0, sizeof app->prev);
    omx_srand(OMX_RAND_START);
    omx_set_start_level(0);
    omx_set_demo(false);
    omx_overlay_restore(app, false, 0, false);
    omx_music_play(&LAUNCHER_TUNE);
}

// A UDP port free on this machine now, for a host's readable address.
const char* free_port(char* out, size_t cap) {
    constexpr uint16_t USUAL = 7777;
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(USUAL);
    const bool ok = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    if (fd >= 0) close(fd);
    std::snprintf(out, cap, "%u", ok ? USUAL : 0u);
    return out;
}

// Each game heard for the first time is said on standard error, for a log
// (and the tests) to see what the menu lists.
void say_heard(lobby* l, int64_t now_ms) {
    for (int i = 0; i < l->lan.count; ++i) {
        const omx_lan_game& g = l->lan.games[i];
        bool known = false;
        for (int k = 0; k < l->said_count && !known; ++k) known = l->said[k] == g.id;
        if (known) continue;
        if (l->said_count < LAN_MAX_GAMES) l->said[l->said_count++] = g.id;
        char ip[INET_ADDRSTRLEN];
        in_addr a{};
        a.s_addr = g.address;
        inet_ntop(AF_INET, &a, ip, sizeof ip);
        std::fprintf(stderr,
                     "[ombrix] online: heard %s on this network at %s:%u, %lld ms after the menu "
                     "opened\n",
                     g.name, ip, g.port, static_cast<long long>(now_ms));
    }
}

// One session from the menu; its failure, if any, shows on the menu.
void run_session(omx_app* app, omx_online* o, lobby* l) {
    omx_lan_close(&l->lan);
    fresh_state(app);
    // The program's seed (--seed, or the clock's at its start) holds for
    // every session it hosts, so that a recording names it.
    if (app->host) app->ready = OMX_READY_SESSION | OMX_READY_SHOWS;
    if (omx_online_prepare(app)) {
        omx_online_run(app, o);
        // A failed code stays to be corrected; one that was played is done.
        if (o->failure[0])
            omx_online_menu_fail(&l->menu, o->failure);
        else
            l->menu.text[0] = '\0';
    } else {
        omx_online_menu_fail(&l->menu, "this cannot start a session: see the terminal's line");
    }
    const bool closing = app->closing;
    omx_online_done(app);
    app->quit = closing;
    omx_lan_open(&l->lan, false, omx_lan_iface(), omx_lan_port());
}

// The stage of a join as a window shows it.
const char* stage_words(omx_meet_stage stage) {
    switch (stage) {
        case omx_meet_stage::looking:
            return "LOOKING FOR THE CODE";
        case omx_meet_stage::direct:
            return "CONNECTING DIRECTLY";
        case omx_meet_stage::relay:
            return "CONNECTING THROUGH THE RELAY";
        default:
            return "CONNECTED";
    }
}

}  // namespace

// The room's code looked for until the host is found or it is clear it
// will not be, with the line that says why. A window shows how far it is
// at every frame, and B or Escape there goes back.
bool omx_online_join_room(omx_online* o, const char* given) {
    omx_meet_join* j = &o->join;
    omx_app* app = o->app;
    using clock = std::chrono::steady_clock;
    const auto t0 = clock::now();
    auto ms = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - t0).count();
    };
    bool ok = omx_meet_join_begin(j, app, given, app->watch != nullptr);
    omx_meet_stage stage = ok ? omx_meet_join_poll(j, ms()) : omx_meet_stage::failed;
    bool held[BTN_COUNT] = {};
    while (stage != omx_meet_stage::failed && stage != omx_meet_stage::connected) {
        if (!app->headless) {
            omx_handle_events(app);
            omx_pad pads[2];
            omx_read_devices(pads);
            omx_derive_pressed(pads[0], held);
            if (app->quit || pads[0].pressed[BTN_B]) {
                omx_meet_join_cancel(j);
                return false;
            }
            omx_online_show_progress(&o->shown, given, stage_words(stage));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(app->headless ? 5 : 16));
        stage = omx_meet_join_poll(j, ms());
    }
    if (stage == omx_meet_stage::connected) return true;
    const char* line = j->line;
    std::fprintf(stderr, "ombrix: %s%s\n", line[0] == '-' ? "" : "online: ", line);
    const size_t n = strnlen(line, sizeof o->failure - 1);
    std::memcpy(o->failure, line, n);
    o->failure[n] = '\0';
    omx_meet_join_cancel(j);
    return false;
}

// A window's host with no broker says on this network what it plays.
void omx_online_lan_announce(omx_online* o, int64_t now_ms) {
    if (o->lan.fd < 0) return;
    const omx_app* app = o->app;
    omx_lan_game& me = o->lan.me;
    const char* game = app->active >= 0 ? app->games[app->active]->id : "";
    std::snprintf(me.game, sizeof me.game, "%s", game);
    me.players = o->session.state == NET_CONNECTING ? 1 : 2;
    omx_lan_announce(&o->lan, now_ms);
}

void omx_online_lan_open(omx_online* o) {
    o->lan = omx_lan{};
    const omx_app* app = o->app;
    if (app->headless || !app->host || omx_meet_broker(app)) return;
    if (!omx_lan_open(&o->lan, true, omx_lan_iface(), omx_lan_port())) return;
    omx_lan_game& me = o->lan.me;
    me.id = (static_cast<uint64_t>(omx_rand_state()) << 32) ^
            static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    omx_host_name(me.name, sizeof me.name);
    me.port = omx_enet_port(&o->link);
}

uint16_t omx_lan_port() {
    const char* p = std::getenv("OMBRIX_LAN_PORT");
    const long n = p && *p ? std::strtol(p, nullptr, 10) : 0;
    return n > 0 && n < 65536 ? static_cast<uint16_t>(n) : LAN_PORT;
}

const char* omx_lan_iface() {
    const char* i = std::getenv("OMBRIX_LAN_IFACE");
    return i && *i ? i : nullptr;
}

void omx_host_name(char* out, size_t cap) {
    char name[256] = "";
    if (gethostname(name, sizeof name - 1) != 0 || !name[0])
        std::snprintf(name, sizeof name, "host");
    std::snprintf(out, cap, "%s", name);
}

void omx_host_address(const char* bound, uint16_t port, char* out, size_t cap) {
    char ip[INET_ADDRSTRLEN] = "127.0.0.1";
    if (bound && *bound) {
        std::snprintf(ip, sizeof ip, "%s", bound);
    } else if (ifaddrs* all = nullptr; getifaddrs(&all) == 0) {
        for (ifaddrs* i = all; i; i = i->ifa_next) {
            if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || (i->ifa_flags & IFF_LOOPBACK))
                continue;
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr, ip,
                      sizeof ip);
            break;
        }
        freeifaddrs(all);
    }
    std::snprintf(out, cap, "%s:%u", ip, port);
}

void omx_online_done(omx_app* app) {
    app->online = false;
    app->host = app->join = app->watch = nullptr;
    app->ready = app->ready_count = 0;
    app->online_code[0] = '\0';
    omx_set_first_half_for_all(false);
    omx_leave_game(app, LEAVE_TO_MENU);
}

void omx_online_lobby(omx_app* app, omx_online* o) {
    lobby record{};  // the menu's own, for as long as it shows
    lobby* l = &record;
    omx_online_menu_init(&l->menu, omx_meet_broker(app) != nullptr);
    // Sessions met here, on this network as through a room, take the delay
    // from the path unless the command line gave one.
    if (!app->input_delay_given) app->input_delay_auto = true;
    omx_lan_open(&l->lan, false, omx_lan_iface(), omx_lan_port());
    using clock = std::chrono::steady_clock;
    const auto t0 = clock::now();
    auto next = t0;
    while (!app->quit) {
        const int64_t now =
            std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - t0).count();
        omx_lan_poll(&l->lan, now);
        say_heard(l, now);
        const omx_menu_input in = read_input(app, l, l->menu.screen == omx_menu_screen::entry);
        if (app->quit) break;
        const omx_menu_action act = omx_online_menu_act(&l->menu, in, l->lan.count);
        if (act == omx_menu_action::leave) break;
        if (act == omx_menu_action::host) {
            app->host = free_port(l->host, sizeof l->host);
            run_session(app, o, l);
        } else if (act == omx_menu_action::join_typed || act == omx_menu_action::join_lan) {
            if (act == omx_menu_action::join_lan) {
                const omx_lan_game& g = l->lan.games[l->menu.chosen_lan];
                char ip[INET_ADDRSTRLEN];
                in_addr a{};
                a.s_addr = g.address;
                inet_ntop(AF_INET, &a, ip, sizeof ip);
                std::snprintf(l->join, sizeof l->join, "%s:%u", ip, g.port);
            } else {
                const size_t n = strnlen(l->menu.text, sizeof l->menu.text - 1);
                std::memcpy(l->join, l->menu.text, n);
                l->join[n] = '\0';
            }
            app->join = l->join;
            run_session(app, o, l);
            if (l->menu.screen == omx_menu_screen::entry) l->menu.screen = omx_menu_screen::main;
        }
        omx_online_menu_draw(&l->menu, &g_canvas, l->lan.games, l->lan.count,
                             omx_prompt_device() == OMX_DEVICE_KEYS);
        omx_present(&g_canvas);
        next += std::chrono::microseconds(1000000 / 60);
        if (next < clock::now()) next = clock::now();
        std::this_thread::sleep_until(next);
    }
    omx_lan_close(&l->lan);
}
