// The local network, with no server at all: a host announces its game to a
// multicast group a few times a second, and a joiner's list gathers the
// announcements it hears, each dropped a few seconds after its host falls
// silent. An announcement is outside input: it is read field by field,
// its texts printable and bounded, and anything else is counted and
// dropped. It owns no clock: the caller passes the time.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint16_t LAN_PORT = 47077;
constexpr const char* LAN_GROUP = "239.255.77.77";  // organisation-local scope
constexpr int LAN_MAX_GAMES = 16;
constexpr int64_t LAN_EVERY_MS = 500;
constexpr int64_t LAN_FORGET_MS = 3000;
constexpr size_t LAN_NAME = 24;  // a host's name as shown, NUL included
constexpr size_t LAN_GAME = 16;  // a game's id

struct omx_lan_game {
    uint64_t id;  // the announcing program's, random
    char name[LAN_NAME];
    char game[LAN_GAME];  // "" on the launcher
    uint8_t players;      // in the session now, 1 while it waits for a joiner
    uint8_t watchers;
    uint16_t port;     // the host's session port
    uint32_t address;  // the sender's IPv4 address, network order
    int64_t heard_ms;
};

struct omx_lan {
    int fd = -1;
    bool host = false;
    uint16_t port = LAN_PORT;
    omx_lan_game me{};  // the host's own announcement
    int64_t sent_ms = -LAN_EVERY_MS;
    omx_lan_game games[LAN_MAX_GAMES];
    int count = 0;
    uint32_t bad = 0;  // datagrams that were no announcement
};

// Opens the socket: a host's to announce, a joiner's to listen. `iface` is
// the IPv4 address of the interface to use ("127.0.0.1" for this machine
// only); null lets the system choose. The port is LAN_PORT but in tests.
// False when the socket cannot be had.
bool omx_lan_open(omx_lan* l, bool host, const char* iface, uint16_t port = LAN_PORT);
// Host: announces `me` when LAN_EVERY_MS have passed since the last time.
void omx_lan_announce(omx_lan* l, int64_t now_ms);
// Joiner: takes what arrived and forgets the silent.
void omx_lan_poll(omx_lan* l, int64_t now_ms);
void omx_lan_close(omx_lan* l);

// An announcement as it goes on the wire (`out` at least 64 bytes), and one
// read back (false for anything that is not one).
size_t omx_lan_write(const omx_lan_game& g, uint8_t* out, size_t cap);
bool omx_lan_read(const uint8_t* in, size_t n, omx_lan_game* g);
