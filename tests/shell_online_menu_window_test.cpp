// The way online from the launcher, in two real windows under one Xvfb,
// typed into with xdotool as two people would: the host goes down to ONLINE
// and hosts; the joiner goes to ONLINE, hears the host on this network
// (loopback here, on a port of the test's own) and joins it with A; both
// press A on the ready screen; the host starts drop on the shared launcher;
// both hold Down until a well tops out; the joiner and then the host press A
// for the rematch; the host leaves with Escape, both windows are back at the
// online menu, and Escape twice more closes each. Screenshots of every step
// go to OMBRIX_TEST_SHOTS when it names a folder. Skipped without Xvfb,
// xdotool or import; every wait is bounded and waits for what it needs.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/harness.h"
#include "tests/xserver.h"

namespace {

using namespace omx_test;

const char* DRIVER = R"sh(
bin=$1 dir=$2 shots=$3
pids=
trap 'kill $pids 2>/dev/null' EXIT
keys() { w=$1; shift; xdotool windowfocus --sync "$w" key --delay 150 "$@"; }
shot() { [ -n "$shots" ] && import -window root "$shots/$1.png"; return 0; }
"$bin" --seed 5 --debug 30 2>"$dir/host.err" &
host=$!; pids="$pids $host"
hw=$(window $host); [ -n "$hw" ] || exit 3
xdotool windowmove "$hw" 0 0
keys "$hw" Down Down
shot 1-launcher
keys "$hw" x
shot 2-menu
keys "$hw" x
line "$dir/host.err" 'waiting for a player on port' || exit 3
"$bin" --debug 30 2>"$dir/join.err" &
join=$!; pids="$pids $join"
jw=$(window $join); [ -n "$jw" ] || exit 3
xdotool windowmove "$jw" 700 0
keys "$jw" Down Down x
line "$dir/join.err" 'online: heard ' 10 || exit 5
shot 3-hosting-and-heard
keys "$jw" Down Down x
line "$dir/host.err" 'both are in' && line "$dir/join.err" 'both are in' || exit 6
shot 4-ready
keys "$jw" x
keys "$hw" x
shot 5-count
# The count runs 3 s, during which A does nothing more; then the host's A
# on the shared launcher starts drop.
i=0
until grep -q 'P1 sc=' "$dir/host.err"; do
    [ $i -lt 40 ] || exit 7
    sleep 0.5; keys "$hw" x; i=$((i + 1))
done
# Both hold Down in turn until a well tops out (3 minutes at most).
i=0
until grep -q 'over=1' "$dir/host.err"; do
    [ $i -lt 180 ] || exit 8
    for w in $hw $jw; do
        xdotool windowfocus --sync $w keydown Down sleep 0.5 keyup Down
    done
    i=$((i + 1))
done
sleep 1
shot 6-over
keys "$jw" x
shot 7-joiner-pressed
keys "$hw" x
# A line of the new game: the host's A, alone or with the joiner's, restarts.
n=$(grep -c 'over=1' "$dir/host.err")
i=0
until tail -n 1 "$dir/host.err" | grep -q 'over=0 | P2 sc=0'; do
    [ $i -lt 200 ] || exit 9
    sleep 0.05; i=$((i + 1))
done
shot 8-rematch
keys "$hw" Escape
line "$dir/host.err" 'online: steps=' || exit 10
line "$dir/join.err" 'the session ended: the other side quit' || exit 10
shot 9-back-at-the-menus
keys "$hw" Escape Escape
ends $host; code=$?
keys "$jw" Escape Escape
ends $join || exit 4
exit $code
)sh";

// A UDP port free on loopback now, for the announcements of this test alone.
uint16_t free_udp_port() {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    close(fd);
    return ntohs(a.sin_port);
}

TEST(OnlineMenuWindow, HostAndJoinFromTheLauncherPlayARematchAndLeave) {
    if (!have_xvfb() || access("/usr/bin/xdotool", X_OK) != 0 ||
        access("/usr/bin/import", X_OK) != 0)
        GTEST_SKIP() << "Xvfb, xdotool or import is not installed";
    xserver x("1400x800x24");
    ASSERT_TRUE(x.ready()) << x.error();
    scratch dir;
    const char* keep = std::getenv("OMBRIX_TEST_SHOTS");
    auto env = x.env();
    env.push_back("OMBRIX_LAN_PORT=" + std::to_string(free_udp_port()));
    env.push_back("OMBRIX_LAN_IFACE=127.0.0.1");
    const run_result r = run_program(
        "/bin/sh", {"-c", with_window_waits(DRIVER), "sh", OMBRIX_BIN, dir.dir, keep ? keep : ""},
        env);
    const std::string host_err = slurp(dir / "host.err"), join_err = slurp(dir / "join.err");
    ASSERT_EQ(r.code, 0) << r.err << host_err << join_err;

    // Heard within a second of the joiner's menu opening.
    const std::string heard = "online: heard ";
    const size_t at = join_err.find(heard);
    ASSERT_NE(at, std::string::npos) << join_err;
    const size_t ms_at = join_err.find(", ", at) + 2;
    const int heard_ms = std::atoi(join_err.c_str() + ms_at);
    EXPECT_LT(heard_ms, 1000) << join_err.substr(at, 120);
    std::printf("the host was heard %d ms after the joiner's menu opened\n", heard_ms);
    // Both played the same steps, the game's end and the rematch included.
    const auto lines = debug_lines(host_err);
    ASSERT_FALSE(lines.empty()) << host_err;
    EXPECT_EQ(lines, debug_lines(join_err));
    EXPECT_NE(host_err.find("parted=0 "), std::string::npos) << host_err;
}

}  // namespace
