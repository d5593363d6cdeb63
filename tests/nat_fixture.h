// The simulated internet of the NAT tests: network namespaces the test
// makes itself, a coturn (and, when asked, a mosquitto) on a bridge in one
// of them, and homes behind NAT gateways, with delay and loss on a home's
// line when asked. Needs root and the tools; says why it skips otherwise.
// Every name carries the pid; everything made is removed at the end, also
// when an assertion fails.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/harness.h"

namespace omx_test {

// Runs `work` on a thread of its own inside the network namespace `ns`
// ("" for this one): sockets it makes, and the threads it starts (an
// agent's), belong to that namespace.
inline bool in_namespace(const std::string& ns, const std::function<void()>& work) {
    if (ns.empty()) {
        work();
        return true;
    }
    bool entered = false;
    std::thread t([&] {
        const int fd = open(("/var/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
        entered = fd >= 0 && setns(fd, CLONE_NEWNET) == 0;
        if (fd >= 0) close(fd);
        if (entered) work();
    });
    t.join();
    return entered;
}

// A UDP port on loopback that nothing holds now.
inline uint16_t free_port() {
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    const bool ok = bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                    getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) == 0;
    close(s);
    return ok ? ntohs(a.sin_port) : 0;
}

// A coturn of the test's own, with one user, listening on `ip` (in the
// namespace `ns`, or here); stopped, and its folder removed, at the end.
struct turn_server {
    std::string skip;
    scratch dir;
    std::string ns, ip;
    pid_t pid = -1;
    uint16_t port = 0;

    // Ready once it answers a STUN binding request; 10 s at most.
    bool answers() const {
        bool ok = false;
        in_namespace(ns, [&] {
            const int s = socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
            a.sin_port = htons(port);
            const uint8_t request[20] = {0,   1,   0,   0,   0x21, 0x12, 0xa4, 0x42, 'o', 'm',
                                         'x', 'r', 'e', 'a', 'd',  'y',  0,    0,    0,   1};
            for (int i = 0; i < 100 && !ok; ++i) {
                sendto(s, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
                pollfd p{s, POLLIN, 0};
                uint8_t reply[512];
                ok = poll(&p, 1, 100) == 1 && recv(s, reply, sizeof reply, 0) >= 20 &&
                     reply[0] == 1 && reply[1] == 1;
            }
            close(s);
        });
        return ok;
    }

    // `extra`: further configuration lines.
    explicit turn_server(const std::string& listen = "127.0.0.1", const std::string& name = "",
                         const std::string& extra = "")
        : ns(name), ip(listen) {
        const std::string program = "/usr/bin/turnserver";
        if (access(program.c_str(), X_OK) != 0) {
            skip = "no turnserver here (Debian's coturn package)";
            return;
        }
        // A namespace of the test's own has every port free.
        port = ns.empty() ? free_port() : 3478;
        const uint16_t relays = ns.empty() ? free_port() : 50000;
        write_file(dir / "turn.conf",
                   "listening-ip=" + ip + "\nrelay-ip=" + ip + "\nlistening-port=" +
                       std::to_string(port) + "\nmin-port=" + std::to_string(relays) +
                       "\nmax-port=" + std::to_string(relays + 40) +
                       "\nfingerprint\nlt-cred-mech\nuser=player:secret-word\n"
                       "realm=ombrix.test\nno-tls\nno-dtls\nno-cli\nno-tcp-relay\n"
                       "no-multicast-peers\nsimple-log\nlog-file=" +
                       (dir / "turn.log") + "\npidfile=" + (dir / "turn.pid") +
                       "\nuserdb=" + (dir / "turn.db") + "\n" + extra);
        if (ns.empty())
            pid = spawn_program(program, {"-c", dir / "turn.conf"}, {}, dir / "out", dir / "err");
        else
            pid = spawn_program("/usr/sbin/ip",
                                {"netns", "exec", ns, program, "-c", dir / "turn.conf"}, {},
                                dir / "out", dir / "err");
    }
    bool ready() const { return pid > 0 && answers(); }
    std::string log() const { return slurp(dir / "err") + slurp(dir / "turn.log"); }
    ~turn_server() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        int status = 0;
        for (int i = 0; i < 500 && waitpid(pid, &status, WNOHANG) == 0; ++i) usleep(10000);
        if (waitpid(pid, &status, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
    }
};

// The simulated internet: a namespace whose bridge holds 198.18.0.1 (a
// range never routed) with a coturn on it, and homes behind NAT gateways on
// the bridge: a gateway namespace (198.18.0.1K outside, 10.9K.0.1 inside)
// and the home's own (10.9K.0.2). A cone gateway masquerades keeping the
// port, so one mapping serves every destination but only answers pass; a
// symmetric one takes a new port per destination. Every name carries the
// pid, and every namespace made is removed at the end, also on failure.
struct internet {
    std::string skip, failed;
    scratch dir;
    std::string pid = std::to_string(getpid());
    std::string inet = "omxI" + pid;
    std::vector<std::string> made;
    std::unique_ptr<turn_server> turn;
    int commands = 0;
    pid_t broker = -1;           // mosquitto on 198.18.0.1:1883, once started
    std::vector<pid_t> hubs;     // vde_switch daemons of the delayed lines
    std::vector<pid_t> filters;  // their wirefilters
    std::vector<int> feeds;      // the filters' inputs, held open

    static std::string program(const char* name) {
        for (const char* d : {"/usr/sbin/", "/sbin/", "/usr/bin/", "/bin/"})
            if (access((std::string(d) + name).c_str(), X_OK) == 0) return std::string(d) + name;
        return "";
    }
    // Runs a tool; on failure notes the command and what it said.
    bool run(const char* tool, const std::vector<std::string>& args) {
        if (!failed.empty()) return false;
        const std::string err = dir / ("cmd" + std::to_string(++commands));
        const pid_t p = spawn_program(program(tool), args, {}, err, err);
        int status = -1;
        if (p > 0) waitpid(p, &status, 0);
        if (p > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
        failed = std::string(tool);
        for (const auto& a : args) failed += " " + a;
        failed += ": " + slurp(err);
        return false;
    }
    bool ip(const std::vector<std::string>& args) { return run("ip", args); }
    bool netns(const std::string& name) {
        if (!ip({"netns", "add", name})) return false;
        made.push_back(name);
        return ip({"-n", name, "link", "set", "lo", "up"});
    }

    internet() {
        if (geteuid() != 0) {
            skip = "needs root (network namespaces)";
            return;
        }
        for (const char* tool : {"ip", "nft", "sysctl", "turnserver"})
            if (program(tool).empty()) {
                skip = std::string("no ") + tool + " here";
                return;
            }
        if (!netns(inet)) {
            skip = "cannot make a network namespace: " + failed;
            failed.clear();
            return;
        }
        ip({"-n", inet, "link", "add", "br0", "type", "bridge"});
        ip({"-n", inet, "addr", "add", "198.18.0.1/24", "dev", "br0"});
        ip({"-n", inet, "link", "set", "br0", "up"});
        // The relay must not be led into the homes through their private addresses.
        turn = std::make_unique<turn_server>("198.18.0.1", inet,
                                             "denied-peer-ip=10.0.0.0-10.255.255.255\n"
                                             "denied-peer-ip=172.16.0.0-172.31.255.255\n"
                                             "denied-peer-ip=192.168.0.0-192.168.255.255\n");
    }

    // An MQTT broker on the internet, for meeting by a room's code; false
    // when it does not accept within 10 s.
    bool start_broker() {
        if (program("mosquitto").empty()) {
            failed = "no mosquitto here";
            return false;
        }
        write_file(dir / "m.conf",
                   "listener 1883 198.18.0.1\nallow_anonymous true\npersistence false\n");
        broker = spawn_program(program("ip"),
                               {"netns", "exec", inet, program("mosquitto"), "-c", dir / "m.conf"},
                               {}, dir / "m.out", dir / "m.err");
        bool up = false;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (broker > 0 && !up && std::chrono::steady_clock::now() < end) {
            in_namespace(inet, [&] {
                const int fd = socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in a{};
                a.sin_family = AF_INET;
                a.sin_port = htons(1883);
                inet_pton(AF_INET, "198.18.0.1", &a.sin_addr);
                up = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
                close(fd);
            });
            if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!up) failed = "mosquitto did not start: " + slurp(dir / "m.err");
        return up;
    }
    void stop_broker() {
        if (broker <= 0) return;
        kill(broker, SIGTERM);
        waitpid(broker, nullptr, 0);
        broker = -1;
    }

    // The home's line to the internet through a hub (in the gateway, its
    // device "wan") and a wire filter (in the internet, its device wN on
    // the bridge) that delays each way by `delay` ms and loses `loss` %.
    bool filtered_line(const std::string& gw, const std::string& n, const std::string& delay,
                       const std::string& loss) {
        const std::string sock = dir / ("hub" + n), pidfile = dir / ("hub" + n + ".pid");
        if (!run("ip", {"netns", "exec", gw, program("vde_switch"), "--daemon", "--hub", "--tap",
                        "wan", "--sock", sock, "--pidfile", pidfile}))
            return false;
        pid_t hub = 0;
        for (int i = 0; i < 100 && hub <= 0; ++i) {
            hub = std::atoi(slurp(pidfile).c_str());
            if (hub <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (hub <= 0) {
            failed = "vde_switch wrote no pid";
            return false;
        }
        hubs.push_back(hub);
        // Fed from a pipe of this process: a closed input would stop it.
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return false;
        std::vector<std::string> args = {program("ip"),
                                         "netns",
                                         "exec",
                                         inet,
                                         program("wirefilter"),
                                         "-v",
                                         sock + ":tap://w" + n,
                                         "-d",
                                         delay,
                                         "-l",
                                         loss};
        std::vector<char*> argv;
        for (auto& x : args) argv.push_back(x.data());
        argv.push_back(nullptr);
        const std::string log = dir / ("filter" + n + ".log");
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, fds[0], 0);
        posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        pid_t f = -1;
        if (posix_spawn(&f, args[0].c_str(), &fa, nullptr, argv.data(), environ) == 0)
            filters.push_back(f);
        posix_spawn_file_actions_destroy(&fa);
        close(fds[0]);
        feeds.push_back(fds[1]);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        const std::string err = dir / "probe";
        for (;;) {
            const pid_t p =
                spawn_program(program("ip"), {"-n", inet, "link", "show", "w" + n}, {}, err, err);
            int status = -1;
            if (p > 0) waitpid(p, &status, 0);
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0) break;
            if (std::chrono::steady_clock::now() > end) {
                failed = "wirefilter made no device: " + slurp(log);
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    // Home number k (1 to 9); its namespace, or "" when a step failed. With
    // `delay` (wirefilter's "MS[+JITTER]"), its line delays and loses.
    std::string home(int k, bool symmetric, const std::string& delay = "",
                     const std::string& loss = "0") {
        const std::string n = std::to_string(k);
        const std::string gw = "omxG" + n + "x" + pid, home = "omxH" + n + "x" + pid;
        if (!netns(gw) || !netns(home)) return "";
        if (delay.empty())
            ip({"-n", gw, "link", "add", "wan", "type", "veth", "peer", "name", "w" + n, "netns",
                inet});
        else if (!filtered_line(gw, n, delay, loss))
            return "";
        ip({"-n", inet, "link", "set", "w" + n, "master", "br0", "up"});
        ip({"-n", gw, "addr", "add", "198.18.0.1" + n + "/24", "dev", "wan"});
        ip({"-n", gw, "link", "set", "wan", "up"});
        ip({"-n", gw, "link", "add", "lan", "type", "veth", "peer", "name", "eth0", "netns", home});
        ip({"-n", gw, "addr", "add", "10.9" + n + ".0.1/24", "dev", "lan"});
        ip({"-n", gw, "link", "set", "lan", "up"});
        ip({"-n", home, "addr", "add", "10.9" + n + ".0.2/24", "dev", "eth0"});
        ip({"-n", home, "link", "set", "eth0", "up"});
        ip({"-n", home, "route", "add", "default", "via", "10.9" + n + ".0.1"});
        ip({"netns", "exec", gw, program("sysctl"), "-qw", "net.ipv4.ip_forward=1"});
        const std::string rules = dir / ("nat" + n + ".nft");
        write_file(
            rules,
            std::string("table ip nat {\n chain post { type nat hook postrouting priority 100; "
                        "oifname \"wan\" masquerade") +
                (symmetric ? " random" : "") +
                "; }\n}\ntable inet filter {\n"
                " chain forward { type filter hook forward priority 0; policy drop;"
                " ct state established,related accept; iifname \"lan\" oifname \"wan\" "
                "accept; }\n"
                " chain input { type filter hook input priority 0;"
                " iifname \"wan\" ct state new drop; }\n}\n");
        ip({"netns", "exec", gw, program("nft"), "-f", rules});
        return failed.empty() ? home : "";
    }

    ~internet() {
        turn.reset();
        stop_broker();
        for (const pid_t f : filters) {
            kill(f, SIGTERM);
            waitpid(f, nullptr, 0);
        }
        for (const int fd : feeds) close(fd);
        // The hubs are daemons, not children: only a process of that name
        // with the pid it wrote is stopped.
        for (const pid_t h : hubs) {
            if (slurp("/proc/" + std::to_string(h) + "/comm") != "vde_switch\n") continue;
            kill(h, SIGTERM);
            for (int i = 0; i < 100 && kill(h, 0) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (kill(h, 0) == 0) kill(h, SIGKILL);
        }
        for (auto n = made.rbegin(); n != made.rend(); ++n) {
            failed.clear();
            ip({"netns", "delete", *n});
        }
    }
};

}  // namespace omx_test
