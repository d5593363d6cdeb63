#!/usr/bin/env bash
# Meeting by a room's code across a simulated internet (root: network
# namespaces): a broker (mosquitto) and a TURN server (coturn) on a bridge,
# two cone homes (nftables masquerade) and two symmetric ones (masquerade
# random, unsolicited inbound dropped), each home's line delayed by a hub
# and a wire filter so that two homes are 150 ms apart.
# 1. From the joiner's start to the first shared step, 10 sessions each way:
#    cone to cone (direct) and symmetric to symmetric (relay); the median and
#    the spread.
# 2. What one relayed session costs coturn: the bytes a second through the
#    internet's own address (coturn and the broker, which is idle by then)
#    and coturn's CPU a second, over a minute of play.
# 3. How many one coturn and one mosquitto carry on 2 cores (both held to
#    cores 0 and 1, the load on the others, over loopback): simulated
#    sessions (tests/relay_load: pairs of ICE agents, both sides relayed,
#    each sending a session's 33 datagrams a second) and meetings at once
#    (offer, hello, reply), in growing numbers.
#   bench/rooms.sh [path/to/ombrix] [runs] [path/to/relay_load]
set -euo pipefail
bin=$(realpath "${1:-build/release/ombrix}")
runs=${2:-10}
load=${3:-$(dirname "$bin")/tests/relay_load}
[ -x "$bin" ] || { echo "no ombrix binary at $bin (build it first)"; exit 1; }
[ "$(id -u)" = 0 ] || { echo "rooms bench: needs root (network namespaces)"; exit 0; }
for t in ip nft vde_switch wirefilter mosquitto turnserver; do
    command -v "$t" >/dev/null || [ -x "/usr/sbin/$t" ] || { echo "rooms bench: no $t here"; exit 0; }
done
tmp=$(mktemp -d)
id=$$
inet=omxRI$id
made=() daemons=() children=()
cleanup() {
    for p in "${children[@]}"; do kill "$p" 2>/dev/null || true; done
    for f in "${daemons[@]}"; do
        p=$(cat "$f" 2>/dev/null || true)
        if [ -n "$p" ] && [ "$(cat "/proc/$p/comm" 2>/dev/null)" = vde_switch ]; then kill "$p" 2>/dev/null || true; fi
    done
    wait 2>/dev/null || true
    for ((i = ${#made[@]} - 1; i >= 0; i--)); do ip netns delete "${made[$i]}" 2>/dev/null || true; done
    rm -rf "$tmp"
}
trap cleanup EXIT

ns() { ip netns add "$1"; made+=("$1"); ip -n "$1" link set lo up; }

ns "$inet"
ip -n "$inet" link add br0 type bridge
ip -n "$inet" addr add 198.18.0.1/24 dev br0
ip -n "$inet" link set br0 up
printf 'listener 1883 198.18.0.1\nallow_anonymous true\npersistence false\n' >"$tmp/m.conf"
ip netns exec "$inet" mosquitto -c "$tmp/m.conf" 2>"$tmp/m.err" &
children+=($!)
cat >"$tmp/turn.conf" <<EOF
listening-ip=198.18.0.1
relay-ip=198.18.0.1
listening-port=3478
min-port=50000
max-port=50400
fingerprint
lt-cred-mech
user=player:secret-word
realm=ombrix.test
no-tls
no-dtls
no-cli
no-tcp-relay
no-multicast-peers
denied-peer-ip=10.0.0.0-10.255.255.255
denied-peer-ip=172.16.0.0-172.31.255.255
denied-peer-ip=192.168.0.0-192.168.255.255
simple-log
log-file=$tmp/turn.log
pidfile=$tmp/turn.pid
userdb=$tmp/turn.db
EOF
ip netns exec "$inet" turnserver -c "$tmp/turn.conf" >"$tmp/turn.out" 2>&1 &
children+=($!)

home() {  # number symmetric delay
    local n=$1 gw=omxRG$1x$id h=omxRH$1x$id
    ns "$gw"
    ns "$h"
    ip netns exec "$gw" vde_switch --daemon --hub --tap wan --sock "$tmp/hub$n" --pidfile "$tmp/hub$n.pid"
    daemons+=("$tmp/hub$n.pid")
    # Fed from a pipe this script holds open: a closed input would stop it.
    mkfifo "$tmp/feed$n"
    # shellcheck disable=SC2034  # held open, never read here
    exec {feed}<>"$tmp/feed$n"
    ip netns exec "$inet" wirefilter -v "$tmp/hub$n:tap://w$n" -d "$3" <"$tmp/feed$n" >"$tmp/filter$n.log" 2>&1 &
    children+=($!)
    for _ in $(seq 100); do ip -n "$inet" link show "w$n" >/dev/null 2>&1 && break; sleep 0.05; done
    ip -n "$inet" link set "w$n" master br0 up
    ip -n "$gw" addr add "198.18.0.1$n/24" dev wan
    ip -n "$gw" link set wan up
    ip -n "$gw" link add lan type veth peer name eth0 netns "$h"
    ip -n "$gw" addr add "10.9$n.0.1/24" dev lan
    ip -n "$gw" link set lan up
    ip -n "$h" addr add "10.9$n.0.2/24" dev eth0
    ip -n "$h" link set eth0 up
    ip -n "$h" route add default via "10.9$n.0.1"
    ip netns exec "$gw" sysctl -qw net.ipv4.ip_forward=1
    local random=""
    [ "$2" = 1 ] && random=" random"
    ip netns exec "$gw" nft -f - <<EOF
table ip nat {
 chain post { type nat hook postrouting priority 100; oifname "wan" masquerade$random; }
}
table inet filter {
 chain forward { type filter hook forward priority 0; policy drop; ct state established,related accept; iifname "lan" oifname "wan" accept; }
 chain input { type filter hook input priority 0; iifname "wan" ct state new drop; }
}
EOF
}
home 1 0 37
home 2 0 38
home 3 1 37
home 4 1 38
for _ in $(seq 200); do [ -s "$tmp/turn.pid" ] && break; sleep 0.05; done
sleep 0.5  # coturn answers once its listeners are up; its pid file comes first

export OMBRIX_TURN_PASSWORD=secret-word OMBRIX_NET_STATS=1
common=(--broker 198.18.0.1 --turn 198.18.0.1 --turn-user player)

# One session between homes $1 and $2 of $3 steps; leaves $tmp/$4.host and .join.
session() {
    local code
    ip netns exec "omxRH$1x$id" "$bin" --host "${common[@]}" --game capsule --seed 7 \
        --frames "$3" 2>"$tmp/$4.host" &
    local host=$!
    children+=("$host")
    code=$(for _ in $(seq 400); do
        sed -n 's/^\[ombrix\] online: room //p' "$tmp/$4.host" | head -n 1 | grep . && break
        sleep 0.05
    done)
    ip netns exec "omxRH$2x$id" "$bin" --join "$code" "${common[@]}" --frames "$3" 2>"$tmp/$4.join" || true
    wait "$host" || true
}

median_of() { sort -n | awk '{ a[NR] = $1 } END { printf "median %d ms (min %d, max %d, n %d)", a[int((NR + 1) / 2)], a[1], a[NR], NR }'; }

echo "== the joiner's start to the first shared step, $runs sessions each, 150 ms apart"
for path in direct relay; do
    if [ $path = direct ]; then a=1 b=2; else a=3 b=4; fi
    : >"$tmp/$path.starts"
    for r in $(seq "$runs"); do
        session $a $b 60 "$path$r"
        sed -n 's/.*the first shared step after \([0-9]*\) ms.*/\1/p' "$tmp/$path$r.join" >>"$tmp/$path.starts"
        grep -q "path=$path" "$tmp/$path$r.join" || echo "  run $r: not on the $path path: $(grep 'path=' "$tmp/$path$r.join")"
    done
    printf '%-7s %s\n' "$path" "$(median_of <"$tmp/$path.starts")"
done

echo "== one relayed session of 3600 steps, at coturn"
tpid=$(cat "$tmp/turn.pid")
ticks() { awk '{ print $14 + $15 }' "/proc/$tpid/stat"; }
bytes() { ip -n "$inet" -s -j link show br0 | sed -n 's/.*"rx":{"bytes":\([0-9]*\).*"tx":{"bytes":\([0-9]*\).*/\1 \2/p'; }
read -r rx0 tx0 < <(bytes)
c0=$(ticks)
t0=$(date +%s.%N)
session 3 4 3600 cost
t1=$(date +%s.%N)
c1=$(ticks)
read -r rx1 tx1 < <(bytes)
hz=$(getconf CLK_TCK)
awk -v rx=$((rx1 - rx0)) -v tx=$((tx1 - tx0)) -v c=$((c1 - c0)) -v hz="$hz" -v t0="$t0" -v t1="$t1" 'BEGIN {
    s = t1 - t0
    printf "coturn: %.0f B/s in, %.0f B/s out (IP bytes at its address), CPU %.2f %% of a core, over %.1f s\n", rx / s, tx / s, 100 * c / hz / s, s
}'
grep -h "online: steps=" "$tmp/cost.host" "$tmp/cost.join"
grep -h "online figures" "$tmp/cost.join"

[ -x "$load" ] || { echo "no relay_load at $load (build with -DOMBRIX_TESTS=ON): no capacity figures"; exit 0; }
[ "$(nproc)" -ge 4 ] || { echo "fewer than 4 cores: no capacity figures"; exit 0; }
echo "== one coturn and one mosquitto on 2 cores"
sed -e 's/^listening-ip=.*/listening-ip=127.0.0.1/' -e 's/^relay-ip=.*/relay-ip=127.0.0.1/' \
    -e 's/^listening-port=.*/listening-port=34780/' -e 's/^min-port=.*/min-port=40000/' \
    -e 's/^max-port=.*/max-port=48000/' -e '/^denied-peer-ip/d' -e "s|$tmp/turn|$tmp/lturn|" \
    "$tmp/turn.conf" >"$tmp/lturn.conf"
echo allow-loopback-peers >>"$tmp/lturn.conf"
taskset -c 0,1 turnserver -c "$tmp/lturn.conf" >"$tmp/lturn.out" 2>&1 &
children+=($!)
printf 'listener 18830 127.0.0.1\nallow_anonymous true\npersistence false\n' >"$tmp/lm.conf"
taskset -c 0,1 mosquitto -c "$tmp/lm.conf" 2>"$tmp/lm.err" &
mpid=$!
children+=("$mpid")
for _ in $(seq 200); do [ -s "$tmp/lturn.pid" ] && break; sleep 0.05; done
sleep 0.5
others=2-$(($(nproc) - 1))
for n in 50 100 200 300 400; do taskset -c "$others" "$load" turn 34780 "$n" 10 "$(cat "$tmp/lturn.pid")"; done
# One load process holds at most 100 meetings: libmosquitto waits with select(), whose
# descriptors end at 1024.
for total in 100 200 400 800; do
    c0=$(awk '{ print $14 + $15 }' "/proc/$mpid/stat")
    t0=$(date +%s.%N)
    loads=()
    for i in $(seq $((total / 100))); do
        taskset -c "$others" "$load" broker 18830 100 >"$tmp/b$i.out" &
        loads+=($!)
    done
    for p in "${loads[@]}"; do wait "$p" || true; done
    c1=$(awk '{ print $14 + $15 }' "/proc/$mpid/stat")
    t1=$(date +%s.%N)
    cat "$tmp"/b*.out | awk -v total="$total" -v c=$((c1 - c0)) -v hz="$(getconf CLK_TCK)" -v s="$(echo "$t1 - $t0" | bc)" '{
        split($3, m, "="); split($4, a, "="); split($5, b, "="); met += m[2]; p50 += a[2]; if (b[2] + 0 > p99) p99 = b[2] + 0
    } END { printf "broker meetings=%d met=%d meet_p50=%.0fms (mean of the loads) worst_p99=%.0fms mosquitto_cpu=%.2fs over %.1fs\n", total, met, p50 / NR, p99, c / hz, s }'
    rm -f "$tmp"/b*.out
done
