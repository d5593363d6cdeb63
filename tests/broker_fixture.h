// An MQTT broker of a test's own: Debian's mosquitto on a free loopback
// port, waited for until it accepts, stopped with the test.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/harness.h"

namespace omx_test {

// Constructing a broker picks a port, writes a config naming it, starts the program and polls by
// connecting until the port answers. The pid doubles as the state: above zero there is a child to
// stop and reap, -1 means none. After three failed attempts pid stays -1 although port may hold a
// number.
inline const char* const MOSQUITTO = "/usr/sbin/mosquitto";

inline bool have_broker() {
    return access(MOSQUITTO, X_OK) == 0;
}

// Port 0 in the zeroed address makes the kernel choose, and getsockname reads the choice back. The
// socket closes before the return, so the number is not reserved; -1 means bind or getsockname
// failed.
inline int free_tcp_port() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    int port = -1;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) == 0)
        port = ntohs(a.sin_port);
    close(fd);
    return port;
}

inline bool accepts(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return ok;
}

// A broker of the test's own, on loopback only, stopped with the test.
struct broker {
    scratch dir;
    pid_t pid = -1;
    int port = -1;
    broker() {
        for (int attempt = 0; attempt < 3 && pid < 0; ++attempt) {
            port = free_tcp_port();
            write_file(dir / "m.conf", "listener " + std::to_string(port) +
                                           " 127.0.0.1\nallow_anonymous true\n"
                                           "persistence false\n");
            pid = spawn_program(MOSQUITTO, {"-c", dir / "m.conf"}, {}, dir / "out", dir / "err");
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (pid > 0 && !accepts(port) && std::chrono::steady_clock::now() < end) {
                int status = 0;
                // A match means the child has exited and is reaped; -1 ends this wait and lets the
                // outer loop retry.
                if (waitpid(pid, &status, WNOHANG) == pid) pid = -1;  // the port was taken
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (pid > 0 && !accepts(port)) stop();
        }
    }
    // Waits for the child to exit, then resets pid so that a second call, such as the
    // destructor's, returns at once.
    void stop() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
    ~broker() { stop(); }
};

}  // namespace omx_test
