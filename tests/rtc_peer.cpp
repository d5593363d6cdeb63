// The desktop's end of a data-channel connection for the browser test
// (tests/web/rtc-desktop.test.mjs), driven over its standard streams. It
// writes "text N" then N bytes for each room text it has for the page,
// "ready" once started, "open" once both channels are, "failed WHY", and at the end "result
// reliable=A in_order=B unreliable=C" of the page's packets; it reads "text
// N" then N bytes (the page's texts), "go" (send now) and "quit".
//
//   rtc_peer --offer|--answer [--count N] [--rate PER_SECOND] [--seconds S]
//
// Each packet is 100 bytes: 'R' or 'U' (its channel), its number (4 bytes,
// little-endian), then bytes derived from the number. Loopback only, and it
// stops by itself.
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "net/rtc.h"

namespace {

using steady = std::chrono::steady_clock;

constexpr size_t PACKET = 100;

void put_text(const char* text, size_t n) {
    std::printf("text %zu\n", n);
    std::fwrite(text, 1, n, stdout);
    std::printf("\n");
    std::fflush(stdout);
}

void make(char kind, uint32_t seq, uint8_t* p) {
    p[0] = static_cast<uint8_t>(kind);
    std::memcpy(p + 1, &seq, 4);
    for (size_t i = 5; i < PACKET; ++i) p[i] = static_cast<uint8_t>(seq * 7 + i);
}

bool valid(const uint8_t* p, int n, char* kind, uint32_t* seq) {
    if (n != static_cast<int>(PACKET) || (p[0] != 'R' && p[0] != 'U')) return false;
    *kind = static_cast<char>(p[0]);
    std::memcpy(seq, p + 1, 4);
    uint8_t want[PACKET];
    make(*kind, *seq, want);
    return std::memcmp(want, p, PACKET) == 0;
}

// What standard input said so far, taken a command at a time.
struct input {
    std::string buf;
    bool closed = false;
    void read_some() {
        pollfd fd{0, POLLIN, 0};
        while (!closed && poll(&fd, 1, 0) > 0) {
            char chunk[4096];
            const ssize_t n = read(0, chunk, sizeof chunk);
            if (n <= 0) {
                closed = true;
                break;
            }
            buf.append(chunk, static_cast<size_t>(n));
        }
    }
    // The next whole command: its word, and for "text" its body.
    bool next(std::string* word, std::string* body) {
        const size_t nl = buf.find('\n');
        if (nl == std::string::npos) return false;
        const std::string line = buf.substr(0, nl);
        if (line.rfind("text ", 0) == 0) {
            const size_t n = std::strtoul(line.c_str() + 5, nullptr, 10);
            if (buf.size() < nl + 1 + n + 1) return false;
            *body = buf.substr(nl + 1, n);
            buf.erase(0, nl + 1 + n + 1);
            *word = "text";
            return true;
        }
        buf.erase(0, nl + 1);
        *word = line;
        return true;
    }
};

}  // namespace

int main(int argc, char** argv) {
    omx_ice_config c;
    c.local_addresses = "127.0.0.1";
    bool offer = false;
    int count = 300, rate = 100, seconds = 30;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--offer") offer = true;
        if (a == "--answer") offer = false;
        if (a == "--count" && more) count = std::atoi(argv[++i]);
        if (a == "--rate" && more) rate = std::atoi(argv[++i]);
        if (a == "--seconds" && more) seconds = std::atoi(argv[++i]);
    }
    char why[320];
    if (!omx_rtc_available(why, sizeof why)) {
        std::printf("unavailable %s\n", why);
        return 2;
    }
    omx_rtc* r = omx_rtc_open(c, offer);
    if (!r) return 1;
    std::printf("ready\n");
    std::fflush(stdout);

    const auto end = steady::now() + std::chrono::seconds(seconds);
    input in;
    bool go = false, said_open = false, said_result = false, quit = false;
    auto sending_since = steady::now();
    int sent = 0;
    int reliable = 0, unreliable = 0;
    bool in_order = true;
    std::vector<bool> seen(static_cast<size_t>(count));
    while (!quit && steady::now() < end) {
        char text[OMX_RTC_TEXT];
        for (size_t n; (n = omx_rtc_next_text(r, text, sizeof text)) > 0;) put_text(text, n);
        const omx_rtc_state s = omx_rtc_status(r);
        if (s == omx_rtc_state::failed) {
            std::printf("failed %s\n", omx_rtc_error(r));
            break;
        }
        if (s == omx_rtc_state::open && !said_open) {
            std::printf("open\n");
            std::fflush(stdout);
            said_open = true;
        }
        in.read_some();
        for (std::string word, body; in.next(&word, &body);) {
            if (word == "text" && !omx_rtc_take_text(r, body.data(), body.size()))
                std::fprintf(stderr, "rtc_peer: refused a text: %s\n", body.c_str());
            if (word == "go" && !go) {
                go = true;
                sending_since = steady::now();
            }
            if (word == "quit") quit = true;
        }
        if (in.closed) quit = true;
        // Paced, both channels alike.
        const auto due = [&] {
            return sending_since + std::chrono::microseconds(1000000LL * sent / rate);
        };
        while (go && sent < count && steady::now() >= due()) {
            uint8_t p[PACKET];
            make('R', static_cast<uint32_t>(sent), p);
            omx_rtc_send(r, p, PACKET, true);
            make('U', static_cast<uint32_t>(sent), p);
            omx_rtc_send(r, p, PACKET, false);
            ++sent;
        }
        uint8_t buf[OMX_RTC_MTU];
        for (int n; (n = omx_rtc_receive(r, buf, sizeof buf)) >= 0;) {
            char kind = 0;
            uint32_t seq = 0;
            if (!valid(buf, n, &kind, &seq) || seq >= static_cast<uint32_t>(count)) {
                std::fprintf(stderr, "rtc_peer: a wrong packet of %d bytes\n", n);
                continue;
            }
            if (kind == 'R') in_order = in_order && seq == static_cast<uint32_t>(reliable++);
            if (kind == 'U' && !seen[seq]) {
                seen[seq] = true;
                ++unreliable;
            }
        }
        if (go && sent == count && reliable == count && !said_result) {
            // The last unreliable ones may still be on their way: a moment more.
            const auto settle = steady::now() + std::chrono::milliseconds(300);
            while (steady::now() < settle) {
                for (int n; (n = omx_rtc_receive(r, buf, sizeof buf)) >= 0;) {
                    char kind = 0;
                    uint32_t seq = 0;
                    if (valid(buf, n, &kind, &seq) && kind == 'U' &&
                        seq < static_cast<uint32_t>(count) && !seen[seq]) {
                        seen[seq] = true;
                        ++unreliable;
                    }
                }
                usleep(2000);
            }
            std::printf("result reliable=%d in_order=%d unreliable=%d\n", reliable,
                        in_order ? 1 : 0, unreliable);
            const omx_rtc_counts t = omx_rtc_traffic(r);
            std::printf("traffic sent=%llu dropped_out=%llu\n",
                        static_cast<unsigned long long>(t.sent),
                        static_cast<unsigned long long>(t.dropped_out));
            std::fflush(stdout);
            said_result = true;
        }
        usleep(2000);
    }
    if (!said_result)
        std::printf("result reliable=%d in_order=%d unreliable=%d\n", reliable, in_order ? 1 : 0,
                    unreliable);
    const omx_rtc_counts t = omx_rtc_traffic(r);
    std::printf("traffic sent=%llu received=%llu dropped_in=%llu dropped_out=%llu\n",
                static_cast<unsigned long long>(t.sent),
                static_cast<unsigned long long>(t.received),
                static_cast<unsigned long long>(t.dropped_in),
                static_cast<unsigned long long>(t.dropped_out));
    const auto closing = steady::now();
    omx_rtc_close(r);
    std::printf("closed %lld ms\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(steady::now() - closing)
                        .count()));
    return 0;
}
