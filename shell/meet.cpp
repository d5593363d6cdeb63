// The meeting through the broker, in front of the session: it holds the
// room open for the host, and for a joiner only until the offer is in.
#include "shell/meet.h"

#include "net/seal.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "shell/meet_rtc.h"

namespace {

using steady = std::chrono::steady_clock;

// This machine, as an offer names it, so that a joiner on the same machine
// goes over loopback: a hash of its machine id, or of its name.
unsigned long long machine() {
    char id[128] = "";
    if (FILE* f = std::fopen("/etc/machine-id", "r")) {
        if (!std::fgets(id, sizeof id, f)) id[0] = '\0';
        std::fclose(f);
    }
    if (!id[0]) gethostname(id, sizeof id - 1);
    // Network namespaces on one machine are machines of their own here:
    // loopback does not cross them.
    char ns[64] = "";
    const ssize_t n = readlink("/proc/self/ns/net", ns, sizeof ns - 1);
    if (n > 0) ns[n] = '\0';
    unsigned long long h = 1469598103934665603ull;
    for (const char* p = id; *p && *p != '\n'; ++p)
        h = (h ^ static_cast<unsigned char>(*p)) * 1099511628211ull;
    for (const char* p = ns; *p; ++p) h = (h ^ static_cast<unsigned char>(*p)) * 1099511628211ull;
    return h;
}

// This machine's IPv4 addresses that are up, loopback last, with their masks.
int addresses(in_addr* out, in_addr* masks, int cap) {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return 0;
    int n = 0;
    for (int loop = 0; loop < 2; ++loop)
        for (ifaddrs* i = list; i && n < cap; i = i->ifa_next) {
            if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP))
                continue;
            if (((i->ifa_flags & IFF_LOOPBACK) != 0) != (loop == 1)) continue;
            out[n] = reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr;
            masks[n] = i->ifa_netmask
                           ? reinterpret_cast<const sockaddr_in*>(i->ifa_netmask)->sin_addr
                           : in_addr{htonl(0xffffffffu)};
            ++n;
        }
    freeifaddrs(list);
    return n;
}

bool split_broker(const char* broker, char* host, size_t cap, int* port) {
    *port = OMX_BROKER_PORT;
    const char* colon = std::strrchr(broker, ':');
    size_t n = std::strlen(broker);
    if (colon) {
        char* end = nullptr;
        const long p = std::strtol(colon + 1, &end, 10);
        if (end == colon + 1 || *end || p < 1 || p > 65535) return false;
        *port = static_cast<int>(p);
        n = static_cast<size_t>(colon - broker);
    }
    if (n == 0 || n >= cap) return false;
    std::memcpy(host, broker, n);
    host[n] = '\0';
    return true;
}

bool open_room(omx_room* r, const char* broker, const char* code, bool host) {
    char name[256];
    int port = 0;
    if (!split_broker(broker, name, sizeof name, &port)) {
        std::fprintf(stderr, "ombrix: --broker wants HOST[:PORT], not '%s'\n", broker);
        return false;
    }
    const auto end = steady::now() + std::chrono::seconds(5);
    if (omx_room_open(r, name, port, code, host))
        while (!omx_room_ready(r) && steady::now() < end && omx_room_poll(r))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (omx_room_ready(r)) return true;
    omx_room_close(r);
    std::fprintf(stderr,
                 "ombrix: online: cannot reach the broker %s: check its address, or play on the "
                 "local network without one\n",
                 broker);
    return false;
}

// The offer's value of `key` lines, one after the other: "key=value\n".
const char* next_value(const char* text, size_t n, const char* key, size_t* at, char* out,
                       size_t cap) {
    const size_t k = std::strlen(key);
    while (*at < n) {
        const char* line = text + *at;
        const char* nl = static_cast<const char*>(std::memchr(line, '\n', n - *at));
        const size_t len = nl ? static_cast<size_t>(nl - line) : n - *at;
        *at += len + 1;
        if (len > k && std::memcmp(line, key, k) == 0 && line[k] == '=' && len - k - 1 < cap) {
            std::memcpy(out, line + k + 1, len - k - 1);
            out[len - k - 1] = '\0';
            return out;
        }
    }
    return nullptr;
}

// "HOST[:PORT]" into its parts; false when it is none.
bool split_server(const char* given, char* host, size_t cap, uint16_t* port) {
    int p = OMX_ICE_PORT;
    const char* colon = std::strrchr(given, ':');
    size_t n = std::strlen(given);
    if (colon) {
        char* end = nullptr;
        const long v = std::strtol(colon + 1, &end, 10);
        if (end == colon + 1 || *end || v < 1 || v > 65535) return false;
        p = static_cast<int>(v);
        n = static_cast<size_t>(colon - given);
    }
    if (n == 0 || n >= cap) return false;
    std::memcpy(host, given, n);
    host[n] = '\0';
    *port = static_cast<uint16_t>(p);
    return true;
}

const char* given_or_env(const char* given, const char* env) {
    if (given && *given) return given;
    const char* v = std::getenv(env);
    return v && *v ? v : nullptr;
}

omx_ice_config ice_config(const omx_meet_servers& s, bool controlling) {
    omx_ice_config c;
    c.controlling = controlling;
    c.turn_host = s.turn;
    c.turn_port = s.turn_port;
    c.turn_user = s.user;
    const char* password = std::getenv("OMBRIX_TURN_PASSWORD");
    c.turn_password = password ? password : "";
    // With a TURN server its allocation gives the reflexive candidate too;
    // naming the same server for STUN as well slows gathering down.
    c.stun_host = s.turn[0] && std::strcmp(s.turn, s.stun) == 0 ? "" : s.stun;
    c.stun_port = s.stun_port;
    return c;
}

// The candidate lines of an ICE description, from a room message: all but
// the first line ("role=..." or "ice").
const char* description(const omx_room_message& m, char* out, size_t cap) {
    const char* nl = static_cast<const char*>(std::memchr(m.text, '\n', m.size));
    if (!nl) return nullptr;
    const size_t at = static_cast<size_t>(nl + 1 - m.text);
    if (m.size - at + 1 > cap || m.size == at) return nullptr;
    std::memcpy(out, m.text + at, m.size - at);
    out[m.size - at] = '\0';
    return out;
}

bool offers_ice(const omx_room_message& offer) {
    char value[8];
    size_t at = 0;
    return next_value(offer.text, offer.size, "ice", &at, value, sizeof value) &&
           std::strcmp(value, "1") == 0;
}

bool same_machine(const omx_room_message& offer) {
    char value[64], mine[32];
    size_t at = 0;
    std::snprintf(mine, sizeof mine, "%016llx", machine());
    return next_value(offer.text, offer.size, "machine", &at, value, sizeof value) &&
           std::strcmp(value, mine) == 0;
}

// The host's UDP address from its offer: loopback on this machine, else one
// on a network this machine is on, else the first it offers.
bool offered_address(const omx_room_message& offer, char* address, size_t cap, uint16_t* port) {
    char value[64];
    size_t at = 0;
    if (!next_value(offer.text, offer.size, "port", &at, value, sizeof value)) return false;
    const long p = std::strtol(value, nullptr, 10);
    if (p < 1 || p > 65535) return false;
    *port = static_cast<uint16_t>(p);
    if (same_machine(offer)) {
        std::snprintf(address, cap, "127.0.0.1");
        return true;
    }
    in_addr mine[16], masks[16];
    const int n = addresses(mine, masks, 16);
    char first[64] = "";
    at = 0;
    while (next_value(offer.text, offer.size, "addr", &at, value, sizeof value)) {
        in_addr a{};
        if (inet_pton(AF_INET, value, &a) != 1) continue;
        if ((ntohl(a.s_addr) >> 24) == 127) continue;  // another machine's loopback
        if (!first[0]) std::snprintf(first, sizeof first, "%s", value);
        for (int i = 0; i < n; ++i)
            if (((a.s_addr ^ mine[i].s_addr) & masks[i].s_addr) == 0) {
                std::snprintf(address, cap, "%s", value);
                return true;
            }
    }
    if (!first[0]) return false;
    std::snprintf(address, cap, "%s", first);
    return true;
}

// The pipes over ICE agents: a host's array of peers, or a joiner's one.
bool pipe_send(void* ctx, int pipe, const uint8_t* data, size_t n) {
    omx_ice_agent* a = static_cast<omx_ice_agent**>(ctx)[pipe];
    return a && omx_ice_send(a, data, n);
}

int pipe_receive(void* ctx, int pipe, uint8_t* buf, size_t cap) {
    omx_ice_agent* a = static_cast<omx_ice_agent**>(ctx)[pipe];
    return a ? omx_ice_receive(a, buf, cap) : -1;
}

// A host's agents, where the pipes find them: kept beside its peers.
omx_ice_agent* g_host_agents[OMX_MEET_AGENTS];

// Phases of a join (omx_meet_join::phase).
enum join_phase { TO_BROKER, FOR_OFFER, GATHERING, FOR_REPLY, CHECKING, CHANNELS, DONE };

omx_meet_stage fail_join(omx_meet_join* j, const char* fmt, const char* what) {
    std::snprintf(j->line, sizeof j->line, fmt, what);
    if (j->room_open) omx_room_close(&j->room);
    j->room_open = false;
    omx_ice_close(j->ice);
    j->ice = nullptr;
    j->stage = omx_meet_stage::failed;
    j->phase = DONE;
    return j->stage;
}

void connected_join(omx_meet_join* j) {
    // The hello and what came after it are out: the room has done its part.
    for (int i = 0; i < 20 && j->room_open; ++i) omx_room_poll(&j->room);
    if (j->room_open) omx_room_close(&j->room);
    j->room_open = false;
    j->stage = omx_meet_stage::connected;
    j->phase = DONE;
}

}  // namespace

const char* omx_meet_broker(const omx_app* app) {
    return given_or_env(app->broker, "OMBRIX_BROKER");
}

bool omx_meet_is_code(const char* given) {
    const char* colon = std::strrchr(given, ':');
    if (!colon || !colon[1]) return true;
    for (const char* p = colon + 1; *p; ++p)
        if (*p < '0' || *p > '9') return true;
    return false;
}

bool omx_meet_read_servers(const omx_app* app, omx_meet_servers* out) {
    *out = omx_meet_servers{};
    const char* stun = given_or_env(app->stun, "OMBRIX_STUN");
    const char* turn = given_or_env(app->turn, "OMBRIX_TURN");
    if (stun && !split_server(stun, out->stun, sizeof out->stun, &out->stun_port)) {
        std::fprintf(stderr, "ombrix: --stun wants HOST[:PORT], not '%s'\n", stun);
        return false;
    }
    if (turn && !split_server(turn, out->turn, sizeof out->turn, &out->turn_port)) {
        std::fprintf(stderr, "ombrix: --turn wants HOST[:PORT], not '%s'\n", turn);
        return false;
    }
    out->user = app->turn_user ? app->turn_user : "";
    return true;
}

bool omx_meet_host(omx_meet* m, const omx_app* app, const char* code, uint16_t port) {
    *m = omx_meet{};
    if (!omx_meet_read_servers(app, &m->servers)) return false;
    if (!open_room(&m->room, omx_meet_broker(app), code, true)) return false;
    in_addr a[16], masks[16];
    const int n = addresses(a, masks, 16);
    int at = std::snprintf(m->offer, sizeof m->offer, "port=%u\nmachine=%016llx\nice=1\n", port,
                           machine());
    for (int i = 0; i < n && at < static_cast<int>(sizeof m->offer) - 32; ++i) {
        char text[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &a[i], text, sizeof text);
        at += std::snprintf(m->offer + at, sizeof m->offer - static_cast<size_t>(at), "addr=%s\n",
                            text);
    }
    // Pages may join: they come in over data channels.
    at += static_cast<int>(
        omx_meet_rtc_offer(m->offer + at, sizeof m->offer - static_cast<size_t>(at)));
    omx_meet_rtc_servers(ice_config(m->servers, false));
    m->open = omx_room_offer(&m->room, m->offer);
    if (m->open) m->spare = omx_ice_open(ice_config(m->servers, true));
    return m->open;
}

namespace {

// A hello through the room: a new peer gets an agent of its own, a repeated
// one the same answer again, and one with no description (a joiner going to
// the UDP port) a plain "ok".
void answer(omx_meet* m, const omx_room_message& hello) {
    char remote[OMX_ICE_TEXT];
    if (!description(hello, remote, sizeof remote)) {
        omx_room_reply(&m->room, hello, "ok");
        return;
    }
    omx_meet::peer* free_slot = nullptr;
    for (omx_meet::peer& p : m->peers) {
        if (p.ice && p.from == hello.from && std::memcmp(p.hello, hello.nonce, ROOM_NONCE) == 0) {
            char had[OMX_ICE_TEXT];
            if (description(p.last, had, sizeof had) && std::strcmp(had, remote) == 0) {
                p.replied = false;  // its reply was lost: sent again once gathered
                return;
            }
            // The peer starts over with a new agent: so does this side.
            std::thread([a = p.ice] { omx_ice_close(a); }).detach();
            p = omx_meet::peer{};
            free_slot = &p;
            break;
        }
        if (!p.ice && !free_slot) free_slot = &p;
    }
    // Every agent taken: the oldest that never connected makes room.
    if (!free_slot)
        for (omx_meet::peer& p : m->peers)
            if (omx_ice_status(p.ice) != omx_ice_state::connected) {
                omx_ice_close(p.ice);
                p = omx_meet::peer{};
                free_slot = &p;
                break;
            }
    if (!free_slot) return;
    omx_ice_agent* a = m->spare ? m->spare : omx_ice_open(ice_config(m->servers, true));
    m->spare = omx_ice_open(ice_config(m->servers, true));
    if (!a || !omx_ice_remote(a, remote)) {
        omx_ice_close(a);
        return;
    }
    free_slot->ice = a;
    free_slot->from = hello.from;
    std::memcpy(free_slot->hello, hello.nonce, ROOM_NONCE);
    free_slot->replied = false;
    free_slot->last = hello;
}

}  // namespace

void omx_meet_poll(omx_meet* m) {
    if (!m->open) return;
    const bool was = omx_room_ready(&m->room);
    omx_room_poll(&m->room);
    // After the broker comes back, the room and its offer are made again.
    if (!was && omx_room_ready(&m->room)) omx_room_offer(&m->room, m->offer);
    for (omx_room_message hello; omx_room_next(&m->room, &hello);)
        if (!omx_meet_rtc_take(&m->room, hello)) answer(m, hello);
    omx_meet_rtc_poll(&m->room);
    for (int i = 0; i < OMX_MEET_AGENTS; ++i) {
        omx_meet::peer& p = m->peers[i];
        g_host_agents[i] = p.ice;
        if (!p.ice) continue;
        if (omx_ice_status(p.ice) == omx_ice_state::failed) {
            // Freeing its TURN allocation takes a round trip, or seconds
            // when the server is gone: not in the frame of a running game.
            std::thread([a = p.ice] { omx_ice_close(a); }).detach();
            p = omx_meet::peer{};
            g_host_agents[i] = nullptr;
            continue;
        }
        char reply[ROOM_PAYLOAD_MAX];
        std::memcpy(reply, "ice\n", 4);
        if (!p.replied && omx_ice_local(p.ice, reply + 4, sizeof reply - 4) > 0)
            p.replied = omx_room_reply(&m->room, p.last, reply);
    }
}

void omx_meet_close(omx_meet* m) {
    omx_meet_rtc_close_host();
    if (m->open) omx_room_close(&m->room);
    m->open = false;
    omx_ice_close(m->spare);
    m->spare = nullptr;
    for (int i = 0; i < OMX_MEET_AGENTS; ++i) {
        omx_ice_close(m->peers[i].ice);
        m->peers[i] = omx_meet::peer{};
        g_host_agents[i] = nullptr;
    }
}

omx_link_pipes omx_meet_pipes(omx_meet*) {
    omx_link_pipes p;
    p.ctx = g_host_agents;
    p.count = OMX_MEET_AGENTS;
    p.send = pipe_send;
    p.receive = pipe_receive;
    return p;
}

omx_ice_path omx_meet_host_path(const omx_meet*, const omx_enet_link* link, int peer) {
    sockaddr_in udp{};
    const int pipe = omx_enet_peer_pipe(link, peer, &udp);
    if (pipe >= 0 && pipe < OMX_MEET_AGENTS && g_host_agents[pipe])
        return omx_ice_selected(g_host_agents[pipe]);
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &udp.sin_addr, text, sizeof text);
    return omx_ice_path_of("host", text, "host", text);
}

bool omx_meet_join_begin(omx_meet_join* j, const omx_app* app, const char* code, bool watch) {
    omx_meet_join_cancel(j);
    *j = omx_meet_join{};
    j->watch = watch;
    std::snprintf(j->shown, sizeof j->shown, "%s", code);
    if (!omx_seal_normal_code(code, j->code, sizeof j->code)) {
        std::snprintf(j->line, sizeof j->line,
                      "'%s' is no room code: check the code the host shows", code);
        return false;
    }
    const char* broker = omx_meet_broker(app);
    char name[256];
    int port = 0;
    if (!broker) {
        std::snprintf(j->line, sizeof j->line,
                      "no broker to find the code through: name one with --broker");
        return false;
    }
    if (!split_broker(broker, name, sizeof name, &port)) {
        std::snprintf(j->line, sizeof j->line, "--broker wants HOST[:PORT], not '%s'", broker);
        return false;
    }
    if (!omx_meet_read_servers(app, &j->servers)) {
        std::snprintf(j->line, sizeof j->line, "--stun and --turn want HOST[:PORT]");
        return false;
    }
    omx_meet_rtc_servers(ice_config(j->servers, false));
    if (!omx_room_open(&j->room, name, port, j->code, false)) {
        std::snprintf(j->line, sizeof j->line,
                      "cannot reach the broker %s: check its address, or play on the local "
                      "network without one",
                      broker);
        return false;
    }
    std::snprintf(j->broker, sizeof j->broker, "%s", broker);
    j->room_open = true;
    // Gathered while the room is looked for: most hosts want it.
    j->ice = omx_ice_open(ice_config(j->servers, false));
    j->stage = omx_meet_stage::looking;
    j->phase = TO_BROKER;
    return true;
}

omx_meet_stage omx_meet_join_poll(omx_meet_join* j, int64_t now_ms) {
    if (j->stage == omx_meet_stage::failed || j->stage == omx_meet_stage::connected)
        return j->stage;
    if (j->started_ms < 0) j->started_ms = j->phase_ms = now_ms;
    if (j->room_open && !omx_room_poll(&j->room))
        return fail_join(j,
                         "cannot reach the broker %s: check its address, or play on the local "
                         "network without one",
                         j->broker);
    switch (j->phase) {
        case TO_BROKER:
            if (omx_room_ready(&j->room)) {
                j->phase = FOR_OFFER;
                j->at_broker = now_ms - j->started_ms;
            } else if (now_ms - j->started_ms >= OMX_MEET_BROKER_MS) {
                return fail_join(j,
                                 "cannot reach the broker %s: check its address, or play on the "
                                 "local network without one",
                                 j->broker);
            }
            break;
        case FOR_OFFER: {
            omx_room_message offer{};
            bool found = false;
            for (omx_room_message m; omx_room_next(&j->room, &m);)
                if (m.kind == ROOM_OFFER) {
                    offer = m;
                    found = true;
                }
            if (!found) {
                if (now_ms - j->started_ms >= OMX_MEET_MS)
                    return fail_join(j, "no game with the code %s: check the code the host shows",
                                     j->shown);
                break;
            }
            j->at_offer = now_ms - j->started_ms;
            const char* role = j->watch ? "role=watch" : "role=join";
            j->stage = omx_meet_stage::direct;
            j->phase_ms = now_ms;
            // A page's room: data channels with the page, not an ICE pipe.
            if (omx_meet_rtc_offered(offer.text, offer.size)) {
                if (j->ice) std::thread([a = j->ice] { omx_ice_close(a); }).detach();
                j->ice = nullptr;
                char why[300];
                if (!omx_meet_rtc_join_begin(&j->room, j->watch, now_ms, why, sizeof why))
                    return fail_join(j, "%s", why);
                j->phase = CHANNELS;
                break;
            }
            if (!offers_ice(offer) || same_machine(offer)) {
                omx_ice_close(j->ice);
                j->ice = nullptr;
                // Straight to the host's UDP port, as on one machine.
                if (!offered_address(offer, j->address, sizeof j->address, &j->port))
                    return fail_join(j,
                                     "the room of %s offers no address: ask the host to "
                                     "start again",
                                     j->shown);
                omx_room_hello(&j->room, role);
                connected_join(j);
                break;
            }
            if (!j->ice) j->ice = omx_ice_open(ice_config(j->servers, false));
            if (!j->ice) return fail_join(j, "%s: cannot start ICE", "the program");
            std::snprintf(j->text, sizeof j->text, "%s\n", role);
            j->phase = GATHERING;
            break;
        }
        case GATHERING: {
            const size_t at = std::strlen(j->text);
            if (omx_ice_status(j->ice) == omx_ice_state::failed)
                return fail_join(j, "%s: check the --stun and --turn servers",
                                 omx_ice_error(j->ice));
            if (omx_ice_local(j->ice, j->text + at, sizeof j->text - at) == 0) {
                if (now_ms - j->phase_ms >= OMX_MEET_BROKER_MS)
                    return fail_join(j, "%s: check the --stun and --turn servers",
                                     "no address to offer the host");
                break;
            }
            omx_room_hello(&j->room, j->text);
            j->hello_ms = now_ms;
            j->at_hello = now_ms - j->started_ms;
            j->phase = FOR_REPLY;
            break;
        }
        case FOR_REPLY: {
            for (omx_room_message m; omx_room_next(&j->room, &m);) {
                char remote[OMX_ICE_TEXT];
                if (m.kind != ROOM_REPLY || !description(m, remote, sizeof remote)) continue;
                if (omx_ice_remote(j->ice, remote)) {
                    j->at_reply = now_ms - j->started_ms;
                    j->phase = CHECKING;
                    j->phase_ms = now_ms;
                }
            }
            if (j->phase == CHECKING) break;
            // A hello the broker lost is said again; the host answers a repeat once more.
            if (now_ms - j->hello_ms >= 1000) {
                omx_room_hello(&j->room, j->text);
                j->hello_ms = now_ms;
            }
            if (now_ms - j->phase_ms >= OMX_MEET_MS)
                return fail_join(j, "the host of %s does not answer: ask it to start again",
                                 j->shown);
            break;
        }
        case CHECKING: {
            const omx_ice_state st = omx_ice_status(j->ice);
            if (st == omx_ice_state::connected) {
                j->at_path = now_ms - j->started_ms;
                connected_join(j);
                break;
            }
            const bool over =
                st == omx_ice_state::failed || now_ms - j->phase_ms >= OMX_MEET_ICE_MS;
            if (over && j->tries + 1 < OMX_MEET_TRIES) {
                // Once more from the start, with a new agent on both sides:
                // a check lost to a busy moment is not the routers' answer.
                ++j->tries;
                std::thread([a = j->ice] { omx_ice_close(a); }).detach();
                j->ice = omx_ice_open(ice_config(j->servers, false));
                if (!j->ice) return fail_join(j, "%s: cannot start ICE", "the program");
                std::snprintf(j->text, sizeof j->text, "%s\n",
                              j->watch ? "role=watch" : "role=join");
                j->phase = GATHERING;
                j->phase_ms = now_ms;
                break;
            }
            if (over)
                return fail_join(j, "no path to the host through the routers: %s",
                                 j->servers.turn[0]
                                     ? "check the --turn server and its user and password"
                                     : "name a TURN server with --turn");
            if (omx_ice_selected(j->ice) == omx_ice_path::relay ||
                (j->servers.turn[0] && now_ms - j->phase_ms >= OMX_MEET_RELAY_AFTER_MS))
                j->stage = omx_meet_stage::relay;
            break;
        }
        case CHANNELS: {
            char why[300];
            const int r = omx_meet_rtc_join_poll(&j->room, now_ms, why, sizeof why);
            if (r < 0) return fail_join(j, "%s", why);
            if (r > 0) {
                j->at_path = now_ms - j->started_ms;
                connected_join(j);
            }
            break;
        }
        default:
            break;
    }
    return j->stage;
}

const char* omx_meet_join_line(const omx_meet_join* j) {
    return j->stage == omx_meet_stage::failed ? j->line : "";
}

void omx_meet_join_cancel(omx_meet_join* j) {
    omx_meet_rtc_join_cancel();
    if (j->room_open) omx_room_close(&j->room);
    j->room_open = false;
    omx_ice_close(j->ice);
    j->ice = nullptr;
    if (j->stage != omx_meet_stage::failed) j->line[0] = '\0';
    j->stage = omx_meet_stage::failed;
    j->phase = DONE;
}

bool omx_meet_join_link(omx_meet_join* j, omx_enet_link* link) {
    if (j->stage != omx_meet_stage::connected) return false;
    if (omx_meet_rtc_joined()) return true;  // the session goes over the data channels
    if (!j->ice) return omx_enet_connect(link, j->address, j->port, j->code);
    omx_link_pipes p;
    p.ctx = &j->ice;
    p.count = 1;
    p.send = pipe_send;
    p.receive = pipe_receive;
    return omx_enet_connect_pipe(link, p, j->code);
}

omx_ice_path omx_meet_join_path(const omx_meet_join* j) {
    if (j->ice) return omx_ice_selected(j->ice);
    return omx_ice_path_of("host", j->address, "host", j->address);
}
