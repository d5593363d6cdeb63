// Where sealed datagrams go: a plain UDP socket, IPv4 as ENet's. It hands
// over only datagrams of 1 to `cap` bytes: an empty one, or one longer than
// any a peer sends, is dropped by the kernel's copy of at most `cap` bytes
// and counted, so that no size of datagram costs more than a small one.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>

struct omx_wire {
    int fd = -1;
    uint64_t dropped = 0;  // empty or oversize datagrams
};

// Binds `local` and, with `peer`, takes datagrams from that address alone.
bool omx_wire_open(omx_wire* w, const sockaddr_in& local, const sockaddr_in* peer);
// The next datagram's size with its sender in *from, 0 when one was dropped
// (call again), or -1 when none waits.
int omx_wire_receive(omx_wire* w, uint8_t* buf, size_t cap, sockaddr_in* from);
bool omx_wire_send(const omx_wire* w, const sockaddr_in& to, const uint8_t* data, size_t n);
// The bound address.
sockaddr_in omx_wire_address(const omx_wire* w);
void omx_wire_close(omx_wire* w);
sockaddr_in omx_wire_ipv4(uint32_t host_be, uint16_t port);
