// Two windows behind two home routers meet by a room's code, as two people
// would: each program runs in a home of the simulated internet (a broker and
// a TURN server on it, 150 ms round trip and about 5 % loss between two
// homes), both show on one Xvfb of the pair's own, and xdotool types into
// each. The host goes down to ONLINE and hosts; its code, read from its
// standard error, is typed into the joiner's JOIN BY CODE; both press A on
// the ready screen; the host picks the pair's game on the shared launcher;
// both play it to its end, both press A for the rematch, and the host leaves
// with Escape: both windows are back at the online menu, and Escape twice
// more closes each. Two cone homes meet directly (drop), two symmetric ones
// through the relay (capsule), a cone and a symmetric one through the relay
// too (runner); the three pairs play at once. Screenshots of every step go
// to OMBRIX_TEST_SHOTS when it names a folder. Needs root and the tools
// (nat_fixture.h), Xvfb, xdotool and import; skips with a line otherwise.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/nat_fixture.h"
#include "tests/online_fixture.h"
#include "tests/xserver.h"

using namespace omx_test;

namespace {

// bin dir shots host-home join-home game rights: exits 0 once both windows
// closed after the whole flow, else with the number of the step that failed.
const char* DRIVER = R"sh(
bin=$1 dir=$2 shots=$3 hns=$4 jns=$5 game=$6 rights=$7
pids=
trap 'kill $pids 2>/dev/null' EXIT
# Waits up to $3 s (default 60) for a line matching $2 in $1.
line() {
    local i=0
    while [ $i -lt $((${3:-60} * 20)) ]; do
        grep -q "$2" "$1" && return 0
        sleep 0.05; i=$((i + 1))
    done
    echo "no '$2' in $1 after ${3:-60} s" >&2
    return 1
}
# Waits up to a minute for process $1 to end; its exit code.
ends() {
    local i=0
    while kill -0 "$1" 2>/dev/null; do
        [ $i -lt 1200 ] || return 4
        sleep 0.05; i=$((i + 1))
    done
    wait "$1"
}
window() {
    timeout 60 xdotool search --sync --all --pid "$1" --onlyvisible --name '^ombrix$' | head -n 1
}
keys() { local w=$1; shift; xdotool windowfocus --sync "$w" key --delay 150 "$@"; }
shot() { [ -n "$shots" ] && import -window root "$shots/$game-$1.png"; return 0; }

ip netns exec "$hns" "$bin" --turn-user player --seed 5 --debug 60 2>"$dir/host.err" &
host=$!; pids="$pids $host"
hw=$(window $host); [ -n "$hw" ] || exit 3
xdotool windowmove "$hw" 0 0
keys "$hw" Down Down x
keys "$hw" x
line "$dir/host.err" '\[ombrix\] online: room ' 30 || exit 3
code=$(sed -n 's/^\[ombrix\] online: room //p' "$dir/host.err" | head -n 1)
ip netns exec "$jns" "$bin" --turn-user player --debug 60 2>"$dir/join.err" &
join=$!; pids="$pids $join"
jw=$(window $join); [ -n "$jw" ] || exit 3
xdotool windowmove "$jw" 700 0
shot 1-hosting
# JOIN BY CODE, then the code as the host's window shows it.
keys "$jw" Down Down x
keys "$jw" Down x
typed=
for c in $(echo "$code" | tr 'A-Z' 'a-z' | sed 's/./& /g'); do
    [ "$c" = - ] && c=minus
    typed="$typed $c"
done
keys "$jw" $typed
shot 2-code-typed
keys "$jw" Return
line "$dir/host.err" 'both are in' 30 && line "$dir/join.err" 'both are in' 30 || exit 5
shot 3-ready
keys "$jw" x
keys "$hw" x
line "$dir/host.err" 'the host picks the game' 30 || exit 6
shot 4-launcher
i=0
while [ $i -lt "$rights" ]; do keys "$hw" Right; i=$((i + 1)); done
keys "$hw" x
# Played until the game is over on both sides (four minutes at most).
start=$SECONDS
until grep -q 'the game is over' "$dir/host.err" && grep -q 'the game is over' "$dir/join.err"; do
    [ $((SECONDS - start)) -lt 240 ] || exit 7
    kill -0 $host 2>/dev/null && kill -0 $join 2>/dev/null || exit 7
    case $game in
        drop | capsule)
            for w in $hw $jw; do
                xdotool windowfocus --sync $w keydown Down sleep 0.5 keyup Down
            done ;;
        runner)
            # Whoever's turn it is runs right and jumps, into enemies and pits.
            w=$hw
            grep '^\[f' "$dir/host.err" | tail -n 1 | grep -q ' p=2 ' && w=$jw
            xdotool windowfocus --sync $w keydown Right \
                keydown x sleep 0.35 keyup x sleep 0.3 keydown x sleep 0.35 keyup x sleep 0.3 \
                keydown x sleep 0.35 keyup x keyup Right ;;
    esac
    [ -f "$dir/mid" ] || { [ $((SECONDS - start)) -ge 8 ] && shot 5-playing && touch "$dir/mid"; }
done
echo "played $((SECONDS - start)) s" >"$dir/played"
# The end waits for the players, also in a game that would start again by
# itself a second after its end (runner).
sleep 2
shot 6-over
for f in "$dir/host.err" "$dir/join.err"; do
    grep -E 'the game is over|a new game begins' "$f" | tail -n 1 | grep -q 'the game is over' ||
        { echo "the game did not wait for the rematch in $f" >&2; exit 8; }
done
keys "$jw" x
keys "$hw" x
line "$dir/host.err" 'a new game begins' 30 && line "$dir/join.err" 'a new game begins' 30 || exit 8
sleep 1
shot 7-rematch
keys "$hw" Escape
line "$dir/host.err" 'online: steps=' 30 || exit 9
line "$dir/join.err" 'the session ended: the other side quit' 30 || exit 9
sleep 0.5
shot 8-back-at-the-menus
keys "$hw" Escape Escape
ends $host; code=$?
keys "$jw" Escape Escape
ends $join || exit 10
exit $code
)sh";

// Whatever still runs in the namespace `ns` (a window a killed driver left).
void stop_all_in(const std::string& ns) {
    if (ns.empty()) return;
    FILE* f = popen(("ip netns pids " + ns + " 2>/dev/null").c_str(), "r");
    if (!f) return;
    int pid = 0;
    while (std::fscanf(f, "%d", &pid) == 1)
        if (pid > 1) kill(pid, SIGKILL);
    pclose(f);
}

struct pair_run {
    std::string name, game, rights, want_path;
    int host_home = 0, join_home = 0;
    bool host_symmetric = false, join_symmetric = false;
    std::string hns, jns;
    std::unique_ptr<xserver> x;
    scratch dir;
    process driver;
    ~pair_run() {
        if (driver.pid > 0) finish(driver, 0);
        stop_all_in(hns);
        stop_all_in(jns);
    }
};

// Lines of the log worth a reader's eye: the summary, its figures, the path.
void print_figures(const std::string& name, const std::string& side, const std::string& err) {
    for (const std::string& l : lines_of(err))
        if (l.rfind("[ombrix] online: steps=", 0) == 0 ||
            l.rfind("[ombrix] online figures", 0) == 0)
            std::printf("%s %s: %s\n", name.c_str(), side.c_str(), l.c_str());
}

TEST(RoomsWindow, TwoHomesMeetByCodePlayEachGameARematchAndLeave) {
    if (!have_xvfb() || access("/usr/bin/xdotool", X_OK) != 0 ||
        access("/usr/bin/import", X_OK) != 0)
        GTEST_SKIP() << "Xvfb, xdotool or import is not installed";
    internet net;
    if (!net.skip.empty()) GTEST_SKIP() << net.skip;
    if (net.turn && !net.turn->skip.empty()) GTEST_SKIP() << net.turn->skip;
    for (const char* tool : {"vde_switch", "wirefilter", "mosquitto"})
        if (internet::program(tool).empty()) GTEST_SKIP() << "no " << tool << " here";
    ASSERT_TRUE(net.start_broker()) << net.failed;
    ASSERT_TRUE(net.turn->ready()) << "coturn did not start:\n" << net.turn->log();

    pair_run pairs[3];
    pairs[0].name = "cone-cone";
    pairs[0].game = "drop";
    pairs[0].rights = "0";
    pairs[0].want_path = "direct";
    pairs[0].host_home = 1, pairs[0].join_home = 2;
    pairs[1].name = "symmetric-symmetric";
    pairs[1].game = "capsule";
    pairs[1].rights = "1";
    pairs[1].want_path = "relay";
    pairs[1].host_home = 3, pairs[1].join_home = 4;
    pairs[1].host_symmetric = pairs[1].join_symmetric = true;
    pairs[2].name = "cone-symmetric";
    pairs[2].game = "runner";
    pairs[2].rights = "2";
    pairs[2].want_path = "relay";
    pairs[2].host_home = 5, pairs[2].join_home = 6;
    pairs[2].join_symmetric = true;
    // 37 and 38 ms each way on the two lines of a pair: 150 ms between
    // them; 2.5 % lost on each line, about 5 % each way between two homes.
    for (pair_run& p : pairs) {
        p.hns = net.home(p.host_home, p.host_symmetric, "37", "2.5");
        p.jns = net.home(p.join_home, p.join_symmetric, "38", "2.5");
        ASSERT_FALSE(p.hns.empty() || p.jns.empty()) << net.failed;
    }

    const char* keep = std::getenv("OMBRIX_TEST_SHOTS");
    for (pair_run& p : pairs) {
        p.x = std::make_unique<xserver>("1400x800x24");
        ASSERT_TRUE(p.x->ready()) << p.x->error();
        auto env = p.x->env();
        env.insert(env.end(), {"OMBRIX_BROKER=198.18.0.1", "OMBRIX_TURN=198.18.0.1",
                               "OMBRIX_TURN_PASSWORD=secret-word", "OMBRIX_NET_STATS=1"});
        p.driver = spawn("/bin/bash", p.dir.dir, "driver",
                         {"-c", DRIVER, "bash", OMBRIX_BIN, p.dir.dir, keep ? keep : "", p.hns,
                          p.jns, p.game, p.rights},
                         env);
    }
    for (pair_run& p : pairs) {
        SCOPED_TRACE(p.name + " (" + p.game + ")");
        const int code = finish(p.driver, 420);
        const std::string host_err = slurp(p.dir / "host.err"),
                          join_err = slurp(p.dir / "join.err");
        EXPECT_EQ(code, 0) << slurp(p.driver.err) << "host:\n"
                           << host_err << "joiner:\n"
                           << join_err;
        if (code != 0) continue;
        std::printf("%s (%s): %s", p.name.c_str(), p.game.c_str(), slurp(p.dir / "played").c_str());
        print_figures(p.name, "host", host_err);
        print_figures(p.name, "joiner", join_err);
        for (const std::string* err : {&host_err, &join_err}) {
            const std::string summary = summary_of(*err);
            EXPECT_NE(summary.find(" path=" + p.want_path), std::string::npos) << summary;
            EXPECT_NE(summary.find("parted=0 "), std::string::npos) << summary;
        }
        // Both played the same steps: the game, its end and the rematch.
        const auto lines = debug_lines(host_err);
        ASSERT_FALSE(lines.empty()) << host_err;
        EXPECT_EQ(lines, debug_lines(join_err));
    }
}

// bin dir shots ns: the host hosts from the menu, the joiner's menu hears it
// and joins it with A; once both picked their input delay, the host leaves
// from the ready screen and both close.
const char* LAN_DRIVER = R"sh(
bin=$1 dir=$2 shots=$3 ns=$4
pids=
trap 'kill $pids 2>/dev/null' EXIT
line() {
    local i=0
    while [ $i -lt $((${3:-60} * 20)) ]; do
        grep -q "$2" "$1" && return 0
        sleep 0.05; i=$((i + 1))
    done
    echo "no '$2' in $1 after ${3:-60} s" >&2
    return 1
}
ends() {
    local i=0
    while kill -0 "$1" 2>/dev/null; do
        [ $i -lt 1200 ] || return 4
        sleep 0.05; i=$((i + 1))
    done
    wait "$1"
}
window() {
    timeout 60 xdotool search --sync --all --pid "$1" --onlyvisible --name '^ombrix$' | head -n 1
}
keys() { local w=$1; shift; xdotool windowfocus --sync "$w" key --delay 150 "$@"; }
shot() { [ -n "$shots" ] && import -window root "$shots/lan-$1.png"; return 0; }
ip netns exec "$ns" "$bin" --seed 5 --debug 60 2>"$dir/host.err" &
host=$!; pids="$pids $host"
hw=$(window $host); [ -n "$hw" ] || exit 3
xdotool windowmove "$hw" 0 0
keys "$hw" Down Down x
keys "$hw" x
line "$dir/host.err" 'waiting for a player on port' 30 || exit 3
ip netns exec "$ns" "$bin" --debug 60 2>"$dir/join.err" &
join=$!; pids="$pids $join"
jw=$(window $join); [ -n "$jw" ] || exit 3
xdotool windowmove "$jw" 700 0
keys "$jw" Down Down x
line "$dir/join.err" 'online: heard ' 10 || exit 5
shot 1-heard
keys "$jw" Down Down x
line "$dir/host.err" 'input delay ' 30 && line "$dir/join.err" 'input delay ' 30 || exit 6
shot 2-ready
keys "$hw" Escape
line "$dir/host.err" 'online: steps=' 30 || exit 7
line "$dir/join.err" 'the session ended: the other side quit' 30 || exit 7
keys "$hw" Escape Escape
ends $host; code=$?
keys "$jw" Escape Escape
ends $join || exit 4
exit $code
)sh";

// A namespace of the test's own with one network card (one end of a veth
// pair, the other end beside it) and a default route through it, as a
// home's computer has; removed at the end.
struct home_network {
    std::string name = "omxL" + std::to_string(getpid()), failed;
    bool made = false;
    bool ip(const std::vector<std::string>& args) {
        if (!failed.empty()) return false;
        const run_result r = run_program(internet::program("ip"), args);
        if (r.code != 0) failed = r.err;
        return r.code == 0;
    }
    home_network() {
        made = ip({"netns", "add", name});
        ip({"-n", name, "link", "set", "lo", "up"});
        ip({"-n", name, "link", "add", "eth0", "type", "veth", "peer", "name", "wire"});
        ip({"-n", name, "link", "set", "wire", "up"});
        ip({"-n", name, "link", "set", "eth0", "up"});
        ip({"-n", name, "addr", "add", "10.99.0.2/24", "dev", "eth0"});
        ip({"-n", name, "route", "add", "default", "dev", "eth0"});
    }
    ~home_network() {
        stop_all_in(name);
        if (made) run_program(internet::program("ip"), {"netns", "delete", name});
    }
};

// Two windows on one computer of a home network, no broker: the joiner's
// menu lists the host within a second, on the announcements' own port and
// the card the system picks, and both sessions take their input delay from
// the round trip.
TEST(RoomsWindow, OnTheLocalNetworkTheMenuListsTheHostWithinASecond) {
    if (!have_xvfb() || access("/usr/bin/xdotool", X_OK) != 0 ||
        access("/usr/bin/import", X_OK) != 0)
        GTEST_SKIP() << "Xvfb, xdotool or import is not installed";
    if (geteuid() != 0) GTEST_SKIP() << "needs root (network namespaces)";
    if (internet::program("ip").empty()) GTEST_SKIP() << "no ip here";
    home_network home;
    ASSERT_EQ(home.failed, "");
    xserver x("1400x800x24");
    ASSERT_TRUE(x.ready()) << x.error();
    scratch dir;
    const char* keep = std::getenv("OMBRIX_TEST_SHOTS");
    auto env = x.env();
    env.insert(env.end(), {"OMBRIX_BROKER", "OMBRIX_LAN_PORT", "OMBRIX_LAN_IFACE"});
    const run_result r = run_program(
        "/bin/bash", {"-c", LAN_DRIVER, "bash", OMBRIX_BIN, dir.dir, keep ? keep : "", home.name},
        env);
    const std::string host_err = slurp(dir / "host.err"), join_err = slurp(dir / "join.err");
    ASSERT_EQ(r.code, 0) << r.err << "host:\n" << host_err << "joiner:\n" << join_err;

    const std::string heard = "online: heard ";
    const size_t at = join_err.find(heard);
    ASSERT_NE(at, std::string::npos) << join_err;
    const std::string line = join_err.substr(at, join_err.find('\n', at) - at);
    EXPECT_NE(line.find(" at 10.99.0.2:"), std::string::npos) << line;
    const int heard_ms = std::atoi(join_err.c_str() + join_err.find(", ", at) + 2);
    EXPECT_LT(heard_ms, 1000) << line;
    // A session met on this network says so in its end line.
    const size_t end = host_err.find("online: steps=");
    ASSERT_NE(end, std::string::npos) << host_err;
    EXPECT_NE(host_err.substr(end, host_err.find('\n', end) - end).find(" path=lan"),
              std::string::npos)
        << host_err;
    std::printf("%s\n", line.c_str());
    for (const std::string* err : {&host_err, &join_err})
        for (const std::string& l : lines_of(*err))
            if (l.find("input delay ") != std::string::npos) std::printf("%s\n", l.c_str());
}

}  // namespace
