// Online play between two network namespaces the test makes itself: the host
// in one, the joiner in the other, joined by a hub and a wire filter that
// delays each way, and cut for a while by a firewall rule inside one of them.
// It needs root, a kernel that lets it make namespaces and tap devices, and
// the tools; without them it is skipped. Traffic stays inside the two
// namespaces, every name carries the pid, and whatever was made is taken
// down again, also when an assertion fails.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/online_fixture.h"

using namespace omx_test;

namespace {

// Inside the namespaces only: nothing outside them has these addresses.
const char* const HOST_ADDR = "10.77.0.1";
const char* const JOIN_ADDR = "10.77.0.2";
// Each way, with up to 5 ms of jitter: 150 ms round trip.
const char* const DELAY = "75+5";

// A program on the search path or in the system folders, or "" for none.
std::string find_program(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = std::string(path ? path : "") + ":/usr/sbin:/sbin:/usr/bin:/bin";
    for (size_t at = 0; at <= dirs.size();) {
        const size_t end = std::min(dirs.find(':', at), dirs.size());
        const std::string file = dirs.substr(at, end - at) + "/" + name;
        if (end > at && access(file.c_str(), X_OK) == 0) return file;
        at = end + 1;
    }
    return "";
}

// The two namespaces with the delayed link between them.
struct two_namespaces {
    std::string skip;    // why the test cannot run here, or ""
    std::string failed;  // the set-up step that went wrong, or ""
    std::string ip, a, b, dir = temp_dir();
    bool made_a = false, made_b = false;
    pid_t hub = -1, filter = -1;
    int feed = -1;  // the filter's input, held open: it stops at its end
    int commands = 0;

    two_namespaces() {
        if (geteuid() != 0) {
            skip = "needs root";
            return;
        }
        ip = find_program("ip");
        for (const char* tool : {"ip", "vde_switch", "wirefilter", "nft"})
            if (find_program(tool).empty()) {
                skip = std::string("no ") + tool + " here";
                return;
            }
        const std::string pid = std::to_string(getpid());
        a = "omxA" + pid;
        b = "omxB" + pid;
        made_a = run({"netns", "add", a}) == 0;
        made_b = made_a && run({"netns", "add", b}) == 0;
        if (!made_b) {
            skip = "cannot make a network namespace: " + slurp(last_err());
            return;
        }
        // The hub holds one tap device in the host's namespace...
        if (run({"netns", "exec", a, find_program("vde_switch"), "--daemon", "--hub", "--tap",
                 "omx0", "--sock", dir + "/hub", "--pidfile", dir + "/hub.pid"}) != 0) {
            failed = "vde_switch: " + slurp(last_err());
            return;
        }
        for (int i = 0; i < 100 && hub <= 0; ++i) {
            hub = std::atoi(slurp(dir + "/hub.pid").c_str());
            if (hub <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (hub <= 0) {
            failed = "vde_switch wrote no pid";
            return;
        }
        // ...and the filter joins it to one in the joiner's, on its own
        // input from a pipe of this process (a closed input would stop it).
        start_filter();
        const auto end = clock_type::now() + std::chrono::seconds(5);
        while (run({"-n", b, "link", "show", "omx0"}) != 0 && clock_type::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const struct {
            const std::string& ns;
            const char* addr;
        } sides[] = {{a, HOST_ADDR}, {b, JOIN_ADDR}};
        for (const auto& side : sides)
            if (run({"-n", side.ns, "addr", "add", std::string(side.addr) + "/24", "dev",
                     "omx0"}) != 0 ||
                run({"-n", side.ns, "link", "set", "omx0", "up"}) != 0 ||
                // as on any machine: the transport talks to ENet over loopback
                run({"-n", side.ns, "link", "set", "lo", "up"}) != 0) {
                failed = "the tap device in " + side.ns + ": " + slurp(last_err()) +
                         slurp(dir + "/filter.log");
                return;
            }
    }

    void start_filter() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            failed = "pipe";
            return;
        }
        std::vector<std::string> argv_s = {
            ip,   "netns", "exec", b, find_program("wirefilter"), "-v", dir + "/hub:tap://omx0",
            "-d", DELAY};
        std::vector<char*> argv;
        for (auto& x : argv_s) argv.push_back(x.data());
        argv.push_back(nullptr);
        const std::string log = dir + "/filter.log";
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, fds[0], 0);
        posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        if (posix_spawn(&filter, ip.c_str(), &fa, nullptr, argv.data(), environ) != 0) {
            filter = -1;
            failed = "wirefilter";
        }
        posix_spawn_file_actions_destroy(&fa);
        close(fds[0]);
        feed = fds[1];
    }

    std::string last_err() const { return dir + "/cmd" + std::to_string(commands) + ".err"; }

    // `ip` with these arguments, to its end (killed after 10 s).
    int run(const std::vector<std::string>& args) {
        process p = spawn(ip.c_str(), dir, "cmd" + std::to_string(++commands), args);
        return finish(p, 10);
    }
    int run_in(const std::string& ns, const std::vector<std::string>& args) {
        std::vector<std::string> all = {"netns", "exec", ns};
        all.insert(all.end(), args.begin(), args.end());
        return run(all);
    }

    ~two_namespaces() {
        if (filter > 0) {
            kill(filter, SIGTERM);
            process p{filter, "", ""};
            finish(p, 5);
        }
        if (feed >= 0) close(feed);
        // The hub is a daemon, not a child: only a process of that name with
        // the pid it wrote is stopped.
        if (hub > 0 && slurp("/proc/" + std::to_string(hub) + "/comm") == "vde_switch\n") {
            kill(hub, SIGTERM);
            for (int i = 0; i < 100 && kill(hub, 0) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (kill(hub, 0) == 0) kill(hub, SIGKILL);
        }
        if (made_b) run({"netns", "delete", b});
        if (made_a) run({"netns", "delete", a});
        const std::string cmd = "rm -rf '" + dir + "'";
        if (std::system(cmd.c_str()) != 0) std::perror("rm");
    }
};

// Host in one namespace, joiner in the other, the same options for both as
// the loopback tests use. With `cut_ms`, the joiner's namespace drops the
// host's port both ways for that long once the host has confirmed step 120.
session play_across(two_namespaces& net, int frames, int cut_ms) {
    session s;
    const std::string& dir = net.dir;
    process host, join;
    reaper r{{&host, &join}};
    const std::vector<std::string> common = {"--frames", std::to_string(frames), "--debug",
                                             "60",       "--input-delay",        "2"};
    std::vector<std::string> h = {"netns",    "exec",
                                  net.a,      OMBRIX_BIN,
                                  "--host",   "0",
                                  "--record", dir + "/host.rec",
                                  "--game",   "runner",
                                  "--seed",   "11",
                                  "--script", busy_script(20, frames, 10, {"left", "a", "right"})};
    h.insert(h.end(), common.begin(), common.end());
    host = spawn(net.ip.c_str(), dir, "host", h);
    const int port = number_after(host.err, "waiting for a player on port ");
    EXPECT_GT(port, 0) << slurp(host.err);
    if (port <= 0) return s;
    std::vector<std::string> j = {"netns",    "exec",
                                  net.b,      OMBRIX_BIN,
                                  "--join",   std::string(HOST_ADDR) + ":" + std::to_string(port),
                                  "--record", dir + "/join.rec",
                                  "--script", busy_script(25, frames, 10, {"right", "down", "a"})};
    j.insert(j.end(), common.begin(), common.end());
    join = spawn(net.ip.c_str(), dir, "join", j);
    if (cut_ms > 0) {
        number_after(host.err, "[f00120]");  // only waits for it
        const std::string p = std::to_string(port);
        // The host's port, dropped both ways in the joiner's namespace.
        auto chain = [&](const char* hook, const char* field) {
            return std::string("  chain ") + hook + " { type filter hook " + hook +
                   " priority 0; udp " + field + " " + p + " drop; }\n";
        };
        const std::string rules =
            "table inet omxcut {\n" + chain("input", "sport") + chain("output", "dport") + "}\n";
        write_file(dir + "/cut.nft", rules);
        EXPECT_EQ(net.run_in(net.b, {"nft", "-f", dir + "/cut.nft"}), 0) << slurp(net.last_err());
        std::this_thread::sleep_for(std::chrono::milliseconds(cut_ms));
        EXPECT_EQ(net.run_in(net.b, {"nft", "delete", "table", "inet", "omxcut"}), 0)
            << slurp(net.last_err());
    }
    finish_players(s, host, join, dir);
    return s;
}

// The round trip the summary line gives.
int rtt_of(const std::string& err) {
    const std::string line = summary_of(err);
    const size_t at = line.find(" rtt=");
    return at == std::string::npos ? -1 : std::atoi(line.c_str() + at + 5);
}

// Each test has namespaces of its own, so that the two can run at once.
class OnlineNetns : public ::testing::Test {
protected:
    two_namespaces net;
    void SetUp() override {
        if (!net.skip.empty()) GTEST_SKIP() << net.skip;
        ASSERT_EQ(net.failed, "");
    }
};

TEST_F(OnlineNetns, TwoNamespacesPlayOneGameOverADelayedLink) {
    const session s = play_across(net, 600, 0);
    expect_one_game(s, 600, 60);
    // The link's delay was there: rollbacks (on one side or the other:
    // the side that runs behind may have none), and its round trip measured.
    EXPECT_GT(rollbacks_of(s.host_err, s.join_err), 0) << s.host_err << s.join_err;
    EXPECT_GE(rtt_of(s.host_err), 140) << s.host_err;
    EXPECT_GE(rtt_of(s.join_err), 140) << s.join_err;
    EXPECT_EQ(s.host_err.find("the connection was lost"), std::string::npos) << s.host_err;
}

// Lost after 2 s of silence: a cut of 5 s leaves each side 3 s to see it,
// however late a loaded machine runs its frames.
TEST_F(OnlineNetns, ACutOfFiveSecondsIsLostOnBothSidesAndPlayResumes) {
    const session s = play_across(net, 600, 5000);
    expect_one_game(s, 600, 60);
    for (const std::string* err : {&s.host_err, &s.join_err}) {
        const size_t lost = err->find("[ombrix] online: the connection was lost at step ");
        const size_t back = err->find("[ombrix] online: the connection is back at step ");
        EXPECT_NE(lost, std::string::npos) << *err;
        EXPECT_NE(back, std::string::npos) << *err;
        EXPECT_LT(lost, back) << *err;
    }
}

}  // namespace
