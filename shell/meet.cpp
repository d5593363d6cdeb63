// The meeting through the broker, in front of the session: it holds the
// room open for the host, and for a joiner only until the offer is in.
#include "shell/meet.h"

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
    unsigned long long h = 1469598103934665603ull;
    for (const char* p = id; *p && *p != '\n'; ++p)
        h = (h ^ static_cast<unsigned char>(*p)) * 1099511628211ull;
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

}  // namespace

const char* omx_meet_broker(const omx_app* app) {
    if (app->broker && *app->broker) return app->broker;
    const char* env = std::getenv("OMBRIX_BROKER");
    return env && *env ? env : nullptr;
}

bool omx_meet_is_code(const char* given) {
    const char* colon = std::strrchr(given, ':');
    if (!colon || !colon[1]) return true;
    for (const char* p = colon + 1; *p; ++p)
        if (*p < '0' || *p > '9') return true;
    return false;
}

bool omx_meet_host(omx_meet* m, const omx_app* app, const char* code, uint16_t port) {
    *m = omx_meet{};
    if (!open_room(&m->room, omx_meet_broker(app), code, true)) return false;
    in_addr a[16], masks[16];
    const int n = addresses(a, masks, 16);
    int at =
        std::snprintf(m->offer, sizeof m->offer, "port=%u\nmachine=%016llx\n", port, machine());
    for (int i = 0; i < n && at < static_cast<int>(sizeof m->offer) - 32; ++i) {
        char text[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &a[i], text, sizeof text);
        at += std::snprintf(m->offer + at, sizeof m->offer - static_cast<size_t>(at), "addr=%s\n",
                            text);
    }
    // Pages may join: they come in over data channels.
    at += static_cast<int>(
        omx_meet_rtc_offer(m->offer + at, sizeof m->offer - static_cast<size_t>(at)));
    m->open = omx_room_offer(&m->room, m->offer);
    return m->open;
}

void omx_meet_poll(omx_meet* m) {
    if (!m->open) return;
    const bool was = omx_room_ready(&m->room);
    omx_room_poll(&m->room);
    // After the broker comes back, the room and its offer are made again.
    if (!was && omx_room_ready(&m->room)) omx_room_offer(&m->room, m->offer);
    for (omx_room_message hello; omx_room_next(&m->room, &hello);)
        if (!omx_meet_rtc_take(&m->room, hello)) omx_room_reply(&m->room, hello, "ok");
    omx_meet_rtc_poll(&m->room);
}

void omx_meet_close(omx_meet* m) {
    omx_meet_rtc_close();
    if (m->open) omx_room_close(&m->room);
    m->open = false;
}

bool omx_meet_find(const omx_app* app, const char* code, const char* shown, char* address,
                   size_t cap, uint16_t* port) {
    static omx_room room;  // large; a joiner looks for one room at a time
    const char* broker = omx_meet_broker(app);
    if (!open_room(&room, broker, code, false)) return false;
    const auto end = steady::now() + std::chrono::milliseconds(OMX_MEET_MS);
    omx_room_message offer{};
    bool found = false;
    while (!found && steady::now() < end && omx_room_poll(&room)) {
        for (omx_room_message m; omx_room_next(&room, &m);)
            if (m.kind == ROOM_OFFER) {
                offer = m;
                found = true;
            }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A page's room: the session goes over data channels with it.
    if (found && omx_meet_rtc_offered(offer.text, offer.size))
        return omx_meet_rtc_join(app, &room, shown, address, cap, port);
    if (found) omx_room_hello(&room, app->watch ? "role=watch" : "role=join");
    for (int i = 0; i < 20 && found; ++i) omx_room_poll(&room);  // the hello goes out
    omx_room_close(&room);
    if (!found) {
        std::fprintf(stderr,
                     "ombrix: online: no game with the code %s: check the code the host shows\n",
                     shown);
        return false;
    }
    // The address to reach it by: loopback on this machine, else one on a
    // network this machine is on, else the first it offers.
    char value[64], same[32];
    size_t at = 0;
    if (!next_value(offer.text, offer.size, "port", &at, value, sizeof value)) return false;
    const long p = std::strtol(value, nullptr, 10);
    if (p < 1 || p > 65535) return false;
    *port = static_cast<uint16_t>(p);
    at = 0;
    std::snprintf(same, sizeof same, "%016llx", machine());
    if (next_value(offer.text, offer.size, "machine", &at, value, sizeof value) &&
        std::strcmp(value, same) == 0) {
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
        if (!first[0]) std::snprintf(first, sizeof first, "%s", value);
        if ((ntohl(a.s_addr) >> 24) == 127) continue;  // another machine's loopback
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
