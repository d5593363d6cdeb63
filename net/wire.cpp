// The UDP socket of net/wire.h: non-blocking, closed in programs this one
// starts (a browser, a test's relay).
#include "net/wire.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

// Wraps one non-blocking IPv4 datagram socket whose descriptor, -1 when closed, decides what the
// other calls do. Opening sets it, sending and receiving fail without it, and closing resets it.
bool omx_wire_open(omx_wire* w, const sockaddr_in& local, const sockaddr_in* peer) {
    w->fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (w->fd < 0) return false;
    const sockaddr* a = reinterpret_cast<const sockaddr*>(&local);
    if (bind(w->fd, a, sizeof local) != 0 ||
        (peer && connect(w->fd, reinterpret_cast<const sockaddr*>(peer), sizeof *peer) != 0)) {
        omx_wire_close(w);
        return false;
    }
    return true;
}

int omx_wire_receive(omx_wire* w, uint8_t* buf, size_t cap, sockaddr_in* from) {
    if (w->fd < 0) return -1;
    socklen_t len = sizeof *from;
    // MSG_TRUNC: the datagram's whole length, of which only `cap` bytes are copied.
    const ssize_t n = recvfrom(w->fd, buf, cap, MSG_TRUNC, reinterpret_cast<sockaddr*>(from), &len);
    // Other errors, such as a refusal reported on a connected socket, return 0 uncounted, so the
    // caller's loop goes on.
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? -1 : 0;
    // With `cap` 1200, a 1500-byte datagram gives n = 1500 and is dropped, not handed over cut
    // short.
    if (n == 0 || static_cast<size_t>(n) > cap || len != sizeof *from ||
        from->sin_family != AF_INET) {
        ++w->dropped;
        return 0;
    }
    return static_cast<int>(n);
}

bool omx_wire_send(const omx_wire* w, const sockaddr_in& to, const uint8_t* data, size_t n) {
    if (w->fd < 0) return false;
    return sendto(w->fd, data, n, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to),
                  sizeof to) == static_cast<ssize_t>(n);
}

sockaddr_in omx_wire_address(const omx_wire* w) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    // After binding port 0, this yields the port the kernel chose; a closed wire gives all zeros.
    if (w->fd >= 0) getsockname(w->fd, reinterpret_cast<sockaddr*>(&a), &len);
    return a;
}

void omx_wire_close(omx_wire* w) {
    if (w->fd >= 0) close(w->fd);
    // Makes a second close do nothing, even if the number was reused.
    w->fd = -1;
}

sockaddr_in omx_wire_ipv4(uint32_t host_be, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // Already in network order, unlike `port`.
    a.sin_addr.s_addr = host_be;
    a.sin_port = htons(port);
    return a;
}
