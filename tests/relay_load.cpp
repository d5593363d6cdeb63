// Simulated sessions for bench/rooms.sh: how many one TURN server and one
// broker carry.
//   relay_load turn PORT PAIRS SECONDS [PID]
//     PAIRS pairs of ICE agents in this process, every one through the TURN
//     server on 127.0.0.1:PORT (user player, password secret-word), each
//     side sending a session's traffic (33 datagrams of 60 bytes a second)
//     for SECONDS; prints how many connected, the share delivered, the
//     one-way delay's median and 99th percentile, and with the server's PID
//     its CPU over the sending (in % of one core).
//   relay_load broker PORT ROOMS
//     ROOMS meetings at once on the broker on 127.0.0.1:PORT (a host's offer,
//     a joiner's hello, the host's reply); prints how many met, and the
//     median and 99th percentile of the time each took.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/ice.h"
#include "net/room.h"

namespace {

using steady = std::chrono::steady_clock;

int64_t now_us() {
    return std::chrono::duration_cast<std::chrono::microseconds>(steady::now().time_since_epoch())
        .count();
}

int64_t percentile(std::vector<int64_t> v, double p) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

void more_files() {
    rlimit r{};
    if (getrlimit(RLIMIT_NOFILE, &r) == 0) {
        r.rlim_cur = r.rlim_max;
        setrlimit(RLIMIT_NOFILE, &r);
    }
}

// A process's user and system time so far, in clock ticks; -1 when unknown.
long long cpu_ticks(int pid) {
    if (pid <= 0) return -1;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
    FILE* f = std::fopen(path, "r");
    if (!f) return -1;
    char buf[1024] = "";
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = '\0';
    const char* p = std::strrchr(buf, ')');  // the name may hold spaces
    long long utime = 0, stime = 0;
    // After the name: state, then fields 4 to 13, then utime and stime.
    if (!p || std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lld %lld", &utime,
                          &stime) != 2)
        return -1;
    return utime + stime;
}

int turn(int port, int pairs, int seconds, int pid) {
    omx_ice_config c;
    c.local_addresses = "127.0.0.1";
    c.turn_host = "127.0.0.1";
    c.turn_port = static_cast<uint16_t>(port);
    c.turn_user = "player";
    c.turn_password = "secret-word";
    c.force_relay = true;
    std::vector<omx_ice_agent*> a(static_cast<size_t>(2 * pairs), nullptr);
    for (size_t i = 0; i < a.size(); ++i) {
        c.controlling = i % 2 == 0;
        a[i] = omx_ice_open(c);
    }
    // Descriptions carried across once each side has gathered.
    std::vector<bool> given(a.size(), false);
    const int64_t end_connect = now_us() + 30'000'000;
    size_t up = 0;
    while (now_us() < end_connect) {
        up = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            if (!a[i]) continue;
            char text[OMX_ICE_TEXT];
            if (!given[i ^ 1] && omx_ice_local(a[i], text, sizeof text) > 0)
                given[i ^ 1] = omx_ice_remote(a[i ^ 1], text);
            up += omx_ice_status(a[i]) == omx_ice_state::connected;
        }
        if (up == a.size()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A session's traffic: 33 datagrams a second each way.
    constexpr int64_t EVERY_US = 30'000;
    std::vector<int64_t> next(a.size(), 0), delays;
    delays.reserve(static_cast<size_t>(pairs) * 2 * 34 * static_cast<size_t>(seconds));
    uint64_t sent = 0, got = 0;
    const int64_t start = now_us(), stop = start + int64_t{seconds} * 1'000'000;
    const long long ticks0 = cpu_ticks(pid);
    long long ticks1 = -1;
    for (size_t i = 0; i < a.size(); ++i)
        next[i] = start + static_cast<int64_t>(i) * EVERY_US / static_cast<int64_t>(a.size());
    while (now_us() < stop + 500'000) {
        const int64_t t = now_us();
        if (t >= stop && ticks1 < 0) ticks1 = cpu_ticks(pid);
        for (size_t i = 0; i < a.size(); ++i) {
            if (!a[i] || omx_ice_status(a[i]) != omx_ice_state::connected) continue;
            if (t < stop && t >= next[i]) {
                uint8_t d[60] = {};
                std::memcpy(d, &t, sizeof t);
                sent += omx_ice_send(a[i], d, sizeof d);
                next[i] += EVERY_US;
            }
            uint8_t in[OMX_ICE_MTU];
            for (int n; (n = omx_ice_receive(a[i], in, sizeof in)) >= 8;) {
                int64_t stamp = 0;
                std::memcpy(&stamp, in, sizeof stamp);
                delays.push_back(now_us() - stamp);
                ++got;
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    const double cpu = ticks0 >= 0 && ticks1 >= 0
                           ? 100.0 * static_cast<double>(ticks1 - ticks0) /
                                 static_cast<double>(sysconf(_SC_CLK_TCK)) / seconds
                           : -1.0;
    std::printf(
        "turn pairs=%d connected=%zu/%zu delivered=%.4f delay_p50=%.2fms delay_p99=%.2fms "
        "cpu=%.1f%%\n",
        pairs, up, a.size(), sent ? static_cast<double>(got) / static_cast<double>(sent) : 0.0,
        static_cast<double>(percentile(delays, 0.5)) / 1000.0,
        static_cast<double>(percentile(delays, 0.99)) / 1000.0, cpu);
    for (omx_ice_agent* x : a) omx_ice_close(x);
    return 0;
}

int broker(int port, int rooms) {
    std::vector<std::unique_ptr<omx_room>> hosts, joiners;
    std::vector<int64_t> began(static_cast<size_t>(rooms)), took;
    std::vector<int> stage(static_cast<size_t>(rooms), 0);  // 0 to open, 1 offered, 2 hello, 3 met
    for (int i = 0; i < rooms; ++i) {
        const std::string code = "LOAD" + std::to_string(i) + "X" + std::to_string(rand());
        hosts.push_back(std::make_unique<omx_room>());
        joiners.push_back(std::make_unique<omx_room>());
        began[static_cast<size_t>(i)] = now_us();
        omx_room_open(hosts.back().get(), "127.0.0.1", port, code.c_str(), true);
        omx_room_open(joiners.back().get(), "127.0.0.1", port, code.c_str(), false);
    }
    const int64_t end = now_us() + 60'000'000;
    int met = 0;
    while (met < rooms && now_us() < end) {
        for (size_t i = 0; i < static_cast<size_t>(rooms); ++i) {
            omx_room* h = hosts[i].get();
            omx_room* j = joiners[i].get();
            omx_room_poll(h);
            omx_room_poll(j);
            if (stage[i] == 0 && omx_room_ready(h) && omx_room_offer(h, "port=1\nice=1\n"))
                stage[i] = 1;
            for (omx_room_message m; omx_room_next(h, &m);)
                if (m.kind == ROOM_HELLO) omx_room_reply(h, m, "ice\nufrag x\n");
            for (omx_room_message m; omx_room_next(j, &m);) {
                if (m.kind == ROOM_OFFER && stage[i] == 1 && omx_room_ready(j) &&
                    omx_room_hello(j, "role=join\nufrag y\n"))
                    stage[i] = 2;
                if (m.kind == ROOM_REPLY && stage[i] == 2) {
                    stage[i] = 3;
                    took.push_back(now_us() - began[i]);
                    ++met;
                }
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::printf("broker rooms=%d met=%d meet_p50=%.1fms meet_p99=%.1fms\n", rooms, met,
                static_cast<double>(percentile(took, 0.5)) / 1000.0,
                static_cast<double>(percentile(took, 0.99)) / 1000.0);
    for (auto& r : hosts) omx_room_close(r.get());
    for (auto& r : joiners) omx_room_close(r.get());
    return met == rooms ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    more_files();
    if ((argc == 5 || argc == 6) && std::strcmp(argv[1], "turn") == 0)
        return turn(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]),
                    argc == 6 ? std::atoi(argv[5]) : 0);
    if (argc == 4 && std::strcmp(argv[1], "broker") == 0)
        return broker(std::atoi(argv[2]), std::atoi(argv[3]));
    std::fputs("usage: relay_load turn PORT PAIRS SECONDS | relay_load broker PORT ROOMS\n",
               stderr);
    return 2;
}
