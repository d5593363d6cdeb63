// The host's half of the meeting through the broker, in front of the
// session: it holds its room open, offers its addresses there and answers
// each hello with an ICE agent of its own for that peer, whose pipe the
// session's link then sends through. What the joiner's half shares with it
// (this machine, the broker's address, the ICE settings) is here too.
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

#include "shell/meet_internal.h"
#include "shell/meet_rtc.h"

namespace {

using steady = std::chrono::steady_clock;

bool open_room(omx_room* r, const char* broker, const char* code, bool host) {
    char name[256];
    int port = OMX_BROKER_PORT;
    if (!omx_meet_split_address(broker, name, sizeof name, &port)) {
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

// A STUN or TURN server's "HOST[:PORT]"; false when it is none.
bool split_server(const char* given, char* host, size_t cap, uint16_t* port) {
    int p = OMX_ICE_PORT;
    if (!omx_meet_split_address(given, host, cap, &p)) return false;
    *port = static_cast<uint16_t>(p);
    return true;
}

const char* given_or_env(const char* given, const char* env) {
    if (given && *given) return given;
    const char* v = std::getenv(env);
    return v && *v ? v : nullptr;
}

// The pipes over the host's agents: pipe i is peers[i].
bool host_send(void* ctx, int pipe, const uint8_t* data, size_t n) {
    omx_ice_agent* a = static_cast<omx_meet*>(ctx)->peers[pipe].ice;
    return a && omx_ice_send(a, data, n);
}

int host_receive(void* ctx, int pipe, uint8_t* buf, size_t cap) {
    omx_ice_agent* a = static_cast<omx_meet*>(ctx)->peers[pipe].ice;
    return a ? omx_ice_receive(a, buf, cap) : -1;
}

}  // namespace

// This machine, as an offer names it, so that a joiner on the same machine
// goes over loopback: a hash of its machine id, or of its name.
unsigned long long omx_meet_machine() {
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

int omx_meet_addresses(in_addr* out, in_addr* masks, int cap) {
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

bool omx_meet_split_address(const char* given, char* host, size_t cap, int* port) {
    const char* colon = std::strrchr(given, ':');
    size_t n = std::strlen(given);
    if (colon) {
        char* end = nullptr;
        const long p = std::strtol(colon + 1, &end, 10);
        if (end == colon + 1 || *end || p < 1 || p > 65535) return false;
        *port = static_cast<int>(p);
        n = static_cast<size_t>(colon - given);
    }
    if (n == 0 || n >= cap) return false;
    std::memcpy(host, given, n);
    host[n] = '\0';
    return true;
}

omx_ice_config omx_meet_ice_config(const omx_meet_servers& s, bool controlling) {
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

const char* omx_meet_description(const omx_room_message& m, char* out, size_t cap) {
    const char* nl = static_cast<const char*>(std::memchr(m.text, '\n', m.size));
    if (!nl) return nullptr;
    const size_t at = static_cast<size_t>(nl + 1 - m.text);
    if (m.size - at + 1 > cap || m.size == at) return nullptr;
    std::memcpy(out, m.text + at, m.size - at);
    out[m.size - at] = '\0';
    return out;
}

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
    omx_meet_rtc* rtc = m->rtc;
    *m = omx_meet{};
    m->rtc = rtc;
    if (!omx_meet_read_servers(app, &m->servers)) return false;
    if (!open_room(&m->room, omx_meet_broker(app), code, true)) return false;
    in_addr a[16], masks[16];
    const int n = omx_meet_addresses(a, masks, 16);
    int at = std::snprintf(m->offer, sizeof m->offer, "port=%u\nmachine=%016llx\nice=1\n", port,
                           omx_meet_machine());
    for (int i = 0; i < n && at < static_cast<int>(sizeof m->offer) - 32; ++i) {
        char text[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &a[i], text, sizeof text);
        at += std::snprintf(m->offer + at, sizeof m->offer - static_cast<size_t>(at), "addr=%s\n",
                            text);
    }
    // Pages may join: they come in over data channels.
    at += static_cast<int>(
        omx_meet_rtc_offer(m->rtc, m->offer + at, sizeof m->offer - static_cast<size_t>(at)));
    omx_meet_rtc_servers(m->rtc, omx_meet_ice_config(m->servers, false));
    m->open = omx_room_offer(&m->room, m->offer);
    if (m->open) m->spare = omx_ice_open(omx_meet_ice_config(m->servers, true));
    return m->open;
}

namespace {

// A hello through the room: a new peer gets an agent of its own, a repeated
// one the same answer again, and one with no description (a joiner going to
// the UDP port) a plain "ok".
void answer(omx_meet* m, const omx_room_message& hello) {
    char remote[OMX_ICE_TEXT];
    if (!omx_meet_description(hello, remote, sizeof remote)) {
        omx_room_reply(&m->room, hello, "ok");
        return;
    }
    omx_meet::peer* free_slot = nullptr;
    for (omx_meet::peer& p : m->peers) {
        if (p.ice && p.from == hello.from && std::memcmp(p.hello, hello.nonce, ROOM_NONCE) == 0) {
            char had[OMX_ICE_TEXT];
            if (omx_meet_description(p.last, had, sizeof had) && std::strcmp(had, remote) == 0) {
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
    omx_ice_agent* a = m->spare ? m->spare : omx_ice_open(omx_meet_ice_config(m->servers, true));
    m->spare = omx_ice_open(omx_meet_ice_config(m->servers, true));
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
        if (!omx_meet_rtc_take(m->rtc, &m->room, hello)) answer(m, hello);
    omx_meet_rtc_poll(m->rtc, &m->room);
    for (int i = 0; i < OMX_MEET_AGENTS; ++i) {
        omx_meet::peer& p = m->peers[i];
        if (!p.ice) continue;
        if (omx_ice_status(p.ice) == omx_ice_state::failed) {
            // Freeing its TURN allocation takes a round trip, or seconds
            // when the server is gone: not in the frame of a running game.
            std::thread([a = p.ice] { omx_ice_close(a); }).detach();
            p = omx_meet::peer{};
            continue;
        }
        char reply[ROOM_PAYLOAD_MAX];
        std::memcpy(reply, "ice\n", 4);
        if (!p.replied && omx_ice_local(p.ice, reply + 4, sizeof reply - 4) > 0)
            p.replied = omx_room_reply(&m->room, p.last, reply);
    }
}

void omx_meet_close(omx_meet* m) {
    omx_meet_rtc_close_host(m->rtc);
    if (m->open) omx_room_close(&m->room);
    m->open = false;
    omx_ice_close(m->spare);
    m->spare = nullptr;
    for (int i = 0; i < OMX_MEET_AGENTS; ++i) {
        omx_ice_close(m->peers[i].ice);
        m->peers[i] = omx_meet::peer{};
    }
}

omx_link_pipes omx_meet_pipes(omx_meet* m) {
    return omx_link_pipes{
        .ctx = m, .count = OMX_MEET_AGENTS, .send = host_send, .receive = host_receive};
}

omx_ice_path omx_meet_host_path(const omx_meet* m, const omx_enet_link* link, int peer) {
    sockaddr_in udp{};
    const int pipe = omx_enet_peer_pipe(link, peer, &udp);
    if (pipe >= 0 && pipe < OMX_MEET_AGENTS && m->peers[pipe].ice)
        return omx_ice_selected(m->peers[pipe].ice);
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &udp.sin_addr, text, sizeof text);
    return omx_ice_path_of("host", text, "host", text);
}
