// The transport over UDP, through ENet: its connection, round trip and
// reliable channel. A host listens for up to `peers` connections; a joiner
// or spectator connects to one. Channel 0 carries unreliable packets,
// channel 1 reliable ones.
#pragma once

#include <cstdint>

#include "net/transport.h"

struct _ENetHost;

struct omx_enet_link {
    _ENetHost* host = nullptr;
    int server = -1;  // a joiner's peer id of the host
};

// Binds `address` ("" or null for any) and `port` (0 picks a free one).
bool omx_enet_listen(omx_enet_link* l, const char* address, uint16_t port, int peers);
// Starts connecting to `address`:`port`; the host's peer id is l->server.
bool omx_enet_connect(omx_enet_link* l, const char* address, uint16_t port);
// The bound port (for a host started on port 0).
uint16_t omx_enet_port(const omx_enet_link* l);
omx_transport omx_enet_transport(omx_enet_link* l);

// What went over the socket, ENet's own traffic included: UDP payload bytes
// and datagrams each way.
struct omx_enet_traffic {
    uint64_t sent_bytes = 0, sent_datagrams = 0;
    uint64_t received_bytes = 0, received_datagrams = 0;
};
omx_enet_traffic omx_enet_counts(const omx_enet_link* l);
void omx_enet_close(omx_enet_link* l);
