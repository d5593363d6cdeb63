// A fault-injecting UDP relay for the online tests: it listens on a loopback
// port and passes each client's datagrams to a loopback target port and the
// answers back, delayed, jittered, lost, duplicated, reordered or cut as
// asked. Loopback only, and it stops by itself.
//
//   net_relay --to PORT [--listen PORT] [--delay MS] [--jitter MS] [--loss P]
//             [--duplicate P] [--reorder P] [--cut FROM_MS:TO_MS] [--seconds N]
//             [--seed N] [--inject KIND,... [--inject-rate N]]
//
// --inject sends, N times a second (default 100) each way, one datagram of
// each KIND from the very address the real ones come from: `empty` (0
// bytes), `oversize` (5,000 or 65,507 random bytes), `random` (the first 8
// bytes of a real datagram, then random ones), `flipped` (the latest real
// datagram with a few bits flipped) and `replayed` (one of 64 back, as it
// was).
//
// Prints "relay PORT" once it listens (PORT 0 picks a free one), and at the
// end "relay: passed N, lost L, duplicated D, reordered R, cut C, injected I".
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int MAX_CLIENTS = 16;
constexpr size_t MAX_DATAGRAM = 2048;
constexpr size_t MAX_QUEUE = 4096;  // datagrams held at once; more are lost
constexpr size_t MAX_UDP = 65507;
constexpr int RECENT = 64;  // real datagrams kept each way for injecting

enum inject_kind { EMPTY, OVERSIZE, RANDOM, FLIPPED, REPLAYED, KINDS };
constexpr const char* KIND_NAMES[KINDS] = {"empty", "oversize", "random", "flipped", "replayed"};

struct options {
    int listen = 0, to = 0;
    int delay = 0, jitter = 0;
    double loss = 0, duplicate = 0, reorder = 0;
    long cut_from = -1, cut_to = -1;
    int seconds = 60;
    unsigned long long seed = 1;
    bool inject[KINDS] = {};
    int inject_rate = 100;
};

// The latest real datagrams of one direction.
struct recent {
    unsigned char data[RECENT][MAX_DATAGRAM];
    size_t len[RECENT] = {};
    unsigned long count = 0;
    void keep(const unsigned char* p, size_t n) {
        const int at = static_cast<int>(count++ % RECENT);
        std::memcpy(data[at], p, n);
        len[at] = n;
    }
    // `back` datagrams before the latest (0: the latest), while kept.
    bool get(unsigned long back, const unsigned char** p, size_t* n) const {
        if (count == 0) return false;
        back = std::min(back, std::min<unsigned long>(count, RECENT) - 1);
        const int at = static_cast<int>((count - 1 - back) % RECENT);
        *p = data[at];
        *n = len[at];
        return true;
    }
};

// A datagram waiting for its time, due_us being on the clock of now_us(). It owns a copy of the
// bytes because the receive buffer is overwritten by the next datagram.
struct held {
    long long due_us;
    int out_fd;  // the socket to send from
    sockaddr_in to;
    size_t len;
    unsigned char data[MAX_DATAGRAM];
};

// The separate socket gives each client its own source port at the target, and tells the relay
// whose answer has arrived.
struct client {
    sockaddr_in addr;
    int upstream;  // its own socket towards the target
};

unsigned long long g_rng;

// A SplitMix64 step. The top 53 bits over 2^53 give a value from 0 up to but not including 1, so
// `uniform() < p` never holds for p = 0 and always holds for p = 1.
double uniform() {
    unsigned long long z = (g_rng += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return static_cast<double>((z ^ (z >> 31)) >> 11) / 9007199254740992.0;
}

// Microseconds on a steady clock, which no change of the wall clock can move. Its zero is
// arbitrary, so only differences mean anything.
long long now_us() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

sockaddr_in loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// Port 0 lets the system choose. A failure ends the whole process, also when the socket is for a
// new client in mid-run.
int bound_socket(int port) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = loopback(port);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        std::perror("net_relay: bind");
        std::exit(1);
    }
    return fd;
}

bool parse(int argc, char** argv, options* o) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const char* k = argv[i];
        const char* v = argv[i + 1];
        if (!std::strcmp(k, "--to"))
            o->to = std::atoi(v);
        else if (!std::strcmp(k, "--listen"))
            o->listen = std::atoi(v);
        else if (!std::strcmp(k, "--delay"))
            o->delay = std::atoi(v);
        else if (!std::strcmp(k, "--jitter"))
            o->jitter = std::atoi(v);
        else if (!std::strcmp(k, "--loss"))
            o->loss = std::atof(v);
        else if (!std::strcmp(k, "--duplicate"))
            o->duplicate = std::atof(v);
        else if (!std::strcmp(k, "--reorder"))
            o->reorder = std::atof(v);
        else if (!std::strcmp(k, "--seconds"))
            o->seconds = std::atoi(v);
        else if (!std::strcmp(k, "--seed"))
            o->seed = std::strtoull(v, nullptr, 10);
        else if (!std::strcmp(k, "--inject-rate"))
            o->inject_rate = std::atoi(v);
        else if (!std::strcmp(k, "--inject")) {
            for (const char* p = v; *p;) {
                const size_t n = std::strcspn(p, ",");
                int kind = 0;
                while (kind < KINDS &&
                       (std::strlen(KIND_NAMES[kind]) != n || std::strncmp(p, KIND_NAMES[kind], n)))
                    ++kind;
                if (kind == KINDS) return false;
                o->inject[kind] = true;
                p += n + (p[n] == ',');
            }
        } else if (!std::strcmp(k, "--cut")) {
            if (std::sscanf(v, "%ld:%ld", &o->cut_from, &o->cut_to) != 2) return false;
        } else
            return false;
    }
    return argc % 2 == 1 && o->to > 0 && o->to < 65536 && o->seconds > 0 && o->seconds <= 3600 &&
           o->inject_rate > 0 && o->inject_rate <= 10000;
}

}  // namespace

int main(int argc, char** argv) {
    options o;
    if (!parse(argc, argv, &o)) {
        std::fprintf(stderr, "usage: net_relay --to PORT [--listen PORT] [--delay MS] ...\n");
        return 2;
    }
    g_rng = o.seed;
    const int front = bound_socket(o.listen);
    sockaddr_in me{};
    socklen_t me_len = sizeof me;
    getsockname(front, reinterpret_cast<sockaddr*>(&me), &me_len);
    std::printf("relay %d\n", ntohs(me.sin_port));
    std::fflush(stdout);

    const sockaddr_in target = loopback(o.to);
    std::vector<client> clients;
    std::vector<held> queue;
    queue.reserve(256);
    unsigned long passed = 0, lost = 0, duplicated = 0, reordered = 0, cut = 0, injected = 0;
    static recent up, down;  // towards the target, towards the clients
    static unsigned char junk[MAX_UDP];
    const bool injecting = std::find(o.inject, o.inject + KINDS, true) != o.inject + KINDS;
    const long long start = now_us(), stop = start + o.seconds * 1000000ll;
    long long next_inject = start;
    unsigned char buf[MAX_DATAGRAM];

    auto relay = [&](int out_fd, const sockaddr_in& to, size_t len) {
        const long long t = now_us();
        const long ms = static_cast<long>((t - start) / 1000);
        if (ms >= o.cut_from && ms < o.cut_to) return void(++cut);
        if (uniform() < o.loss || queue.size() >= MAX_QUEUE) return void(++lost);
        long long delay = o.delay * 1000ll;
        if (o.jitter) delay += static_cast<long long>((uniform() * 2 - 1) * o.jitter * 1000);
        if (uniform() < o.reorder) delay += 2 * o.delay * 1000ll / 3 + 20000, ++reordered;
        const int copies = uniform() < o.duplicate ? 2 : 1;
        duplicated += copies - 1;
        for (int c = 0; c < copies; ++c) {
            held h;
            h.due_us = t + std::max(0ll, delay) + c * 1000;
            h.out_fd = out_fd;
            h.to = to;
            h.len = len;
            std::memcpy(h.data, buf, len);
            queue.push_back(h);
        }
    };

    while (now_us() < stop) {
        pollfd fds[1 + MAX_CLIENTS];
        int n = 0;
        fds[n++] = {front, POLLIN, 0};
        for (const client& c : clients) fds[n++] = {c.upstream, POLLIN, 0};
        long long wait_us = 5000;
        for (const held& h : queue) wait_us = std::min(wait_us, h.due_us - now_us());
        if (injecting) wait_us = std::min(wait_us, next_inject - now_us());
        poll(fds, static_cast<nfds_t>(n), static_cast<int>(std::max(0ll, wait_us) / 1000));
        if (fds[0].revents & POLLIN) {
            sockaddr_in from{};
            socklen_t from_len = sizeof from;
            const ssize_t len =
                recvfrom(front, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &from_len);
            // Only this machine's own programs are relayed.
            if (len > 0 && ntohl(from.sin_addr.s_addr) >> 24 == 127) {
                auto it = std::find_if(clients.begin(), clients.end(), [&](const client& c) {
                    return c.addr.sin_port == from.sin_port &&
                           c.addr.sin_addr.s_addr == from.sin_addr.s_addr;
                });
                if (it == clients.end() && clients.size() < MAX_CLIENTS) {
                    clients.push_back({from, bound_socket(0)});
                    it = clients.end() - 1;
                }
                if (it != clients.end()) {
                    up.keep(buf, static_cast<size_t>(len));
                    relay(it->upstream, target, static_cast<size_t>(len));
                }
            }
        }
        for (int i = 1; i < n; ++i) {
            if (!(fds[i].revents & POLLIN)) continue;
            const ssize_t len = recv(fds[i].fd, buf, sizeof buf, 0);
            if (len > 0) {
                down.keep(buf, static_cast<size_t>(len));
                relay(front, clients[static_cast<size_t>(i - 1)].addr, static_cast<size_t>(len));
            }
        }
        // Junk from each side's own address, past the faults: at once.
        while (injecting && now_us() >= next_inject) {
            next_inject += 1000000 / o.inject_rate;
            for (const client& c : clients) {
                const struct {
                    int fd;
                    const sockaddr_in& to;
                    const recent& seen;
                } ways[] = {{c.upstream, target, up}, {front, c.addr, down}};
                for (const auto& w : ways)
                    for (int kind = 0; kind < KINDS; ++kind) {
                        const unsigned char* real = nullptr;
                        size_t n = 0;
                        if (!o.inject[kind]) continue;
                        if (kind == EMPTY) {
                            n = 0;
                        } else if (kind == OVERSIZE) {
                            n = uniform() < 0.5 ? 5000 : MAX_UDP;
                            for (size_t b = 0; b < n; b += 8)
                                junk[b] = static_cast<unsigned char>(uniform() * 256);
                        } else {
                            if (!w.seen.get(kind == REPLAYED ? RECENT - 1 : 0, &real, &n)) continue;
                            std::memcpy(junk, real, n);
                            if (kind == RANDOM)
                                for (size_t b = std::min<size_t>(8, n); b < n; ++b)
                                    junk[b] = static_cast<unsigned char>(uniform() * 256);
                            if (kind == FLIPPED && n > 0)
                                for (int f = 0; f < 3; ++f) {
                                    const size_t bit =
                                        static_cast<size_t>(uniform() * static_cast<double>(n * 8));
                                    junk[bit / 8] ^= static_cast<unsigned char>(1u << (bit % 8));
                                }
                        }
                        sendto(w.fd, junk, n, 0, reinterpret_cast<const sockaddr*>(&w.to),
                               sizeof w.to);
                        ++injected;
                    }
            }
        }
        const long long t = now_us();
        for (size_t i = 0; i < queue.size();) {
            if (queue[i].due_us > t) {
                ++i;
                continue;
            }
            const held& h = queue[i];
            sendto(h.out_fd, h.data, h.len, 0, reinterpret_cast<const sockaddr*>(&h.to),
                   sizeof h.to);
            ++passed;
            queue[i] = queue.back();
            queue.pop_back();
        }
    }
    std::printf(
        "relay: passed %lu, lost %lu, duplicated %lu, reordered %lu, cut %lu, injected %lu\n",
        passed, lost, duplicated, reordered, cut, injected);
    return 0;
}
