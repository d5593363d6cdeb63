// Online play in two real windows: a host and a joiner under one Xvfb, the
// fault relay between them, a few seconds of keys typed into each window in
// turn with xdotool, then Escape in the host's window. Both recordings must
// agree, nothing may part, and each must replay headless to the last line
// the windows printed. Skipped without Xvfb or xdotool; every wait is
// bounded, and nothing here depends on how fast the machine is.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/harness.h"
#include "tests/xserver.h"

namespace {

using namespace omx_test;

const char* XDOTOOL = "/usr/bin/xdotool";

// The session, driven from a shell beside the two programs. Focus moves to
// the window typed into: an SDL window reads only the keys of the focus.
// Exit codes: 3 nothing came up, 4 a program overstayed, else the host's.
const char* DRIVER = R"sh(
bin=$1 relay=$2 dir=$3
pids=
trap 'kill $pids 2>/dev/null' EXIT
# The number after $2 in file $1, within a minute.
number() {
    i=0
    while [ $i -lt 1200 ]; do
        n=$(sed -n "s/.*$2\([0-9][0-9]*\).*/\1/p" "$1" | head -n 1)
        [ -n "$n" ] && { echo "$n"; return 0; }
        sleep 0.05; i=$((i + 1))
    done
    return 1
}
"$bin" --host 127.0.0.1:0 --game drop --seed 5 --record "$dir/host.rec" --debug 60 \
    2>"$dir/host.err" &
host=$!; pids="$pids $host"
port=$(number "$dir/host.err" "on port ") || exit 3
"$relay" --to "$port" --delay 40 --jitter 5 --loss 0.05 --reorder 0.01 --seconds 300 \
    >"$dir/relay.out" &
pids="$pids $!"
port=$(number "$dir/relay.out" "relay ") || exit 3
"$bin" --join "127.0.0.1:$port" --record "$dir/join.rec" --debug 60 2>"$dir/join.err" &
join=$!; pids="$pids $join"
hw=$(window $host); jw=$(window $join)
[ -n "$hw" ] && [ -n "$jw" ] || exit 3
line "$dir/host.err" '^\[f00000\]' && line "$dir/join.err" '^\[f00000\]' || exit 3
for k in Down Left Down Right Down Down; do
    for w in $hw $jw; do
        xdotool windowfocus --sync $w keydown $k sleep 0.4 keyup $k
    done
done
xdotool windowfocus --sync $hw key Escape
# Both windows go back to the online menu: Escape there goes on to the
# launcher, and Escape on the launcher quits.
line "$dir/host.err" 'online: steps=' || exit 3
line "$dir/join.err" 'the session ended: the other side quit' || exit 3
xdotool windowfocus --sync $hw key Escape key Escape
ends $host; code=$?
xdotool windowfocus --sync $jw key Escape key Escape
ends $join || exit 4
exit $code
)sh";

std::string summary_of(const std::string& err) {
    for (const std::string& l : lines_of(err))
        if (l.rfind("[ombrix] online: steps=", 0) == 0) return l;
    return "";
}

std::string without_role(const std::string& text) {
    std::string out;
    for (const std::string& l : lines_of(text))
        if (l.rfind("online ", 0) != 0) out += l + "\n";
    return out;
}

// Whether a recorded run line has `button` in player `p`'s column.
bool pressed_by(const std::string& rec, int p, const std::string& button) {
    for (const std::string& l : lines_of(rec)) {
        std::vector<std::string> words;
        size_t at = 0;
        while (at < l.size()) {
            const size_t next = l.find(' ', at);
            words.push_back(l.substr(at, next == std::string::npos ? next : next - at));
            at = next == std::string::npos ? l.size() : next + 1;
        }
        if (words.size() == 3 && words[1] != "check" &&
            words[1 + p].find(button) != std::string::npos)
            return true;
    }
    return false;
}

TEST(OnlineWindow, TwoWindowsPlayOneGameThroughTheFaultRelay) {
    if (!have_xvfb() || access(XDOTOOL, X_OK) != 0)
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    xserver x("1400x800x24");
    ASSERT_TRUE(x.ready()) << x.error();
    scratch dir;
    const run_result r = run_program(
        "/bin/sh", {"-c", with_window_waits(DRIVER), "sh", OMBRIX_BIN, NET_RELAY_BIN, dir.dir},
        x.env());
    const std::string host_err = slurp(dir / "host.err"), join_err = slurp(dir / "join.err");
    ASSERT_EQ(r.code, 0) << r.err << host_err << join_err;

    EXPECT_NE(summary_of(host_err).find("parted=0 "), std::string::npos) << host_err;
    EXPECT_NE(summary_of(join_err).find("parted=0 "), std::string::npos) << join_err;
    const auto lines = debug_lines(host_err);
    ASSERT_FALSE(lines.empty()) << host_err;
    EXPECT_EQ(lines, debug_lines(join_err));

    const std::string host_rec = slurp(dir / "host.rec"), join_rec = slurp(dir / "join.rec");
    EXPECT_NE(host_rec.find("\nonline host\n"), std::string::npos) << host_rec;
    EXPECT_NE(join_rec.find("\nonline join\n"), std::string::npos) << join_rec;
    EXPECT_EQ(without_role(host_rec), without_role(join_rec));
    // Each window's keys drove its own player of the shared game.
    EXPECT_TRUE(pressed_by(host_rec, 0, "down")) << host_rec;
    EXPECT_TRUE(pressed_by(host_rec, 1, "down")) << host_rec;

    for (const char* rec : {"host.rec", "join.rec"}) {
        SCOPED_TRACE(rec);
        const run_result replay =
            run_ombrix({"--replay", dir / rec, "--headless", "--debug", "60"});
        EXPECT_EQ(replay.code, 0) << replay.err;
        const auto replayed = debug_lines(replay.err);
        ASSERT_FALSE(replayed.empty()) << replay.err;
        EXPECT_EQ(replayed.back(), lines.back());
    }
}

}  // namespace
