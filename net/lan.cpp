// Announcements over UDP multicast, one datagram each: "OMBRIXLAN1", the
// program's id, the session port, the counts, then the name and the game id
// with their lengths. Fixed size, so a datagram of any other length is junk.
#include "net/lan.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace {

constexpr char MAGIC[] = "OMBRIXLAN1";
// The array's closing NUL is left out, so ten bytes go on the wire.
constexpr size_t MAGIC_N = sizeof MAGIC - 1;
// 10 + 8 + 2 + 1 + 1, then 1 + 24 and 1 + 16 for the two texts: 64 bytes, the size the header
// promises callers.
constexpr size_t WIRE = MAGIC_N + 8 + 2 + 1 + 1 + 1 + LAN_NAME + 1 + LAN_GAME;

// A byte from 0x80 up fails whether char is signed (below 0x20) or not (above 0x7e). An empty text
// passes.
bool printable(const char* s, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (s[i] < 0x20 || s[i] > 0x7e) return false;
    return true;
}

// A text field: its length, then room for the longest.
bool read_text(const uint8_t*& p, size_t room, char* out) {
    const size_t n = *p++;
    // A length equal to the room is refused too, since the NUL needs a place: with room 24 the
    // longest text is 23. This must come before the copy, as the length byte can say up to 255.
    if (n >= room) return false;
    std::memcpy(out, p, n);
    out[n] = '\0';
    // Skips the whole room, not just n, so the next field keeps its fixed offset.
    p += room;
    return printable(out, n);
}

void write_text(uint8_t*& p, size_t room, const char* s) {
    size_t n = std::strlen(s);
    // Cuts an overlong text so that read_text accepts its length: 30 characters for a room of 24
    // go out as 23.
    if (n >= room) n = room - 1;
    *p++ = static_cast<uint8_t>(n);
    // The caller's buffer may be uninitialised; zeroing the padding keeps its old bytes off the
    // network.
    std::memset(p, 0, room);
    std::memcpy(p, s, n);
    p += room;
}

}  // namespace

size_t omx_lan_write(const omx_lan_game& g, uint8_t* out, size_t cap) {
    // The one bounds check: every write below adds up to exactly WIRE.
    if (cap < WIRE) return 0;
    uint8_t* p = out;
    std::memcpy(p, MAGIC, MAGIC_N);
    p += MAGIC_N;
    for (int i = 0; i < 8; ++i) *p++ = static_cast<uint8_t>(g.id >> (8 * i));
    *p++ = static_cast<uint8_t>(g.port);
    *p++ = static_cast<uint8_t>(g.port >> 8);
    *p++ = g.players;
    *p++ = g.watchers;
    write_text(p, LAN_NAME, g.name);
    write_text(p, LAN_GAME, g.game);
    return static_cast<size_t>(p - out);
}

bool omx_lan_read(const uint8_t* in, size_t n, omx_lan_game* g) {
    // The exact length comes first, which keeps the comparison and every fixed-offset read below
    // inside the datagram.
    if (n != WIRE || std::memcmp(in, MAGIC, MAGIC_N) != 0) return false;
    const uint8_t* p = in + MAGIC_N;
    // Filled aside, so *g stays untouched on failure. The address and time stay zero here;
    // omx_lan_poll sets them.
    omx_lan_game r{};
    for (int i = 0; i < 8; ++i) r.id |= uint64_t{*p++} << (8 * i);
    r.port = static_cast<uint16_t>(p[0] | p[1] << 8);
    p += 2;
    r.players = *p++;
    r.watchers = *p++;
    // The host itself counts as a player, hence at least one.
    if (r.port == 0 || r.players < 1 || r.players > 2 || r.watchers > 8) return false;
    if (!read_text(p, LAN_NAME, r.name) || !read_text(p, LAN_GAME, r.game)) return false;
    *g = r;
    return true;
}

bool omx_lan_open(omx_lan* l, bool host, const char* iface, uint16_t port) {
    *l = omx_lan{};
    l->host = host;
    l->port = port;
    l->fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (l->fd < 0) return false;
    in_addr ifa{};
    ifa.s_addr = htonl(INADDR_ANY);
    // inet_pton gives 1 only for a valid address; on success it replaces the "any" set above.
    if (iface && inet_pton(AF_INET, iface, &ifa) != 1) {
        omx_lan_close(l);
        return false;
    }
    bool ok = true;
    if (host) {
        const unsigned char ttl = 1, loop = 1;  // this network only; this machine too
        ok = setsockopt(l->fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl) == 0 &&
             setsockopt(l->fd, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop) == 0 &&
             (!iface || setsockopt(l->fd, IPPROTO_IP, IP_MULTICAST_IF, &ifa, sizeof ifa) == 0);
    } else {
        // Several joiners on one machine each hear every announcement.
        const int on = 1;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        ip_mreq m{};
        inet_pton(AF_INET, LAN_GROUP, &m.imr_multiaddr);
        m.imr_interface = ifa;
        // Both reuse options must be set before bind, or a second joiner's bind to the same port
        // fails.
        ok = setsockopt(l->fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
             setsockopt(l->fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) == 0 &&
             bind(l->fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
             setsockopt(l->fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) == 0;
    }
    if (!ok) omx_lan_close(l);
    return ok;
}

void omx_lan_announce(omx_lan* l, int64_t now_ms) {
    if (l->fd < 0 || !l->host || now_ms - l->sent_ms < LAN_EVERY_MS) return;
    // Noted before sending, so a failed send also waits the full interval. The initial
    // -LAN_EVERY_MS lets the first call send at once, even at time 0.
    l->sent_ms = now_ms;
    uint8_t wire[WIRE];
    const size_t n = omx_lan_write(l->me, wire, sizeof wire);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(l->port);
    inet_pton(AF_INET, LAN_GROUP, &to.sin_addr);
    // A network that cannot carry it now may later: nothing to do but try again.
    (void)sendto(l->fd, wire, n, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

void omx_lan_poll(omx_lan* l, int64_t now_ms) {
    if (l->fd < 0) return;
    // Bounded: a flood costs at most this many reads a frame.
    for (int k = 0; k < 64; ++k) {
        // One byte over: recvfrom cuts a longer datagram to 65 bytes, which omx_lan_read refuses;
        // a 64-byte buffer would make it look whole.
        uint8_t buf[WIRE + 1];
        sockaddr_in from{};
        socklen_t fl = sizeof from;
        const ssize_t n =
            recvfrom(l->fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fl);
        // The socket does not block, so an empty queue ends the loop here, as does any other
        // error.
        if (n < 0) break;
        omx_lan_game g;
        if (!omx_lan_read(buf, static_cast<size_t>(n), &g)) {
            ++l->bad;
            continue;
        }
        // Taken from the datagram's source, not from its contents.
        g.address = from.sin_addr.s_addr;
        g.heard_ms = now_ms;
        int at = 0;
        while (at < l->count && l->games[at].id != g.id) ++at;
        if (at == l->count) {
            if (l->count == LAN_MAX_GAMES) continue;  // full: the newest waits for a place
            ++l->count;
        }
        l->games[at] = g;
    }
    // Compacts in place: kept never passes i, so no unread entry is overwritten. A game last heard
    // at 1000 stays at 4000 and goes at 4001.
    int kept = 0;
    for (int i = 0; i < l->count; ++i)
        if (now_ms - l->games[i].heard_ms <= LAN_FORGET_MS) l->games[kept++] = l->games[i];
    l->count = kept;
}

// May be called twice: the -1 also makes announce and poll return at once.
void omx_lan_close(omx_lan* l) {
    if (l->fd >= 0) close(l->fd);
    l->fd = -1;
}
