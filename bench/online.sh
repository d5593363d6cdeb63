#!/usr/bin/env bash
# Online play under a bad network and over a clean one: for each game, a host
# and a joiner run headless for 3,600 steps (a minute of play), both players
# pressing at random, with an input delay of 2. First through the tests'
# fault relay at 150 ms round trip (75 ms each way, up to 5 ms of jitter each
# way), 5 % loss and 1 % reordering; then straight over loopback. The games
# run side by side. Prints each side's final debug line, its online line and
# its figures line (mean rollback depth, longest stall, and the bytes each
# way as the session, ENet's UDP payload and the wire with UDP/IP headers
# count them), then the 8-step rollback's step time from the benchmark when
# it is built.
#   bench/online.sh [path/to/ombrix] [path/to/net_relay] [path/to/ombrix_bench]
set -euo pipefail
bin=${1:-build/release/ombrix}
relay=${2:-$(dirname "$bin")/tests/net_relay}
benchmark=${3:-$(dirname "$bin")/bench/ombrix_bench}
[ -x "$bin" ] || { echo "no ombrix binary at $bin (build it first)"; exit 1; }
[ -x "$relay" ] || { echo "no relay at $relay (build with -DOMBRIX_TESTS=ON)"; exit 1; }
steps=3600
games=$("$bin" --list-games | cut -f1 | tr '\n' ' ')
tmp=$(mktemp -d)
players=() relays=()
trap 'for p in "${players[@]}" "${relays[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$tmp"' EXIT
export OMBRIX_NET_STATS=1
# shellcheck source=tools/wait.sh
. "$(dirname "$0")/../tools/wait.sh"

# 1000 random holds of one player's buttons over the session.
busy_script() {
    awk -v n="$steps" -v seed="$1" 'BEGIN {
        srand(seed); split("up down left right a a b", b, " ")
        for (i = 0; i < 1000; i++) {
            f = int(rand() * n); printf "%s%d-%d:%s", (i ? "," : ""), f, f + int(rand() * 30), b[int(rand() * 7) + 1]
        }
    }'
}

session() {  # net game
    local net=$1 g=$2 port join_port
    "$bin" --host 127.0.0.1:0 --game "$g" --seed 7 --frames "$steps" --debug 600 \
        --script "$(busy_script 1)" 2>"$tmp/$net.$g.host" &
    players+=($!)
    port=$(number_in "$tmp/$net.$g.host" "on port " 10)
    join_port=$port
    if [ "$net" = faults ]; then
        "$relay" --to "$port" --delay 75 --jitter 5 --loss 0.05 --reorder 0.01 --seconds 120 \
            >"$tmp/$net.$g.relay" &
        relays+=($!)
        join_port=$(number_in "$tmp/$net.$g.relay" "relay " 10)
    fi
    "$bin" --join "127.0.0.1:$join_port" --frames "$steps" --debug 600 \
        --script "$(busy_script 2)" 2>"$tmp/$net.$g.join" &
    players+=($!)
}

# The value of key $2 in the line of file $1 that matches $3.
field() {
    grep -E "$3" "$1" | sed -n "s/.* $2=\([^ ]*\).*/\1/p" | head -n 1
}

for net in faults loopback; do
    players=() relays=()
    for g in $games; do session "$net" "$g"; done
    for p in "${players[@]}"; do wait "$p" || echo "a player exited with $?"; done
    for p in "${relays[@]}"; do kill "$p" 2>/dev/null || true; done
    if [ "$net" = faults ]; then
        echo "== 150 ms round trip, +-10 ms jitter, 5 % loss, 1 % reordering, input delay 2"
    else
        echo "== loopback without faults, input delay 2"
    fi
    for g in $games; do
        for side in host join; do
            f=$tmp/$net.$g.$side
            echo "$g $side:"
            grep '^\[f' "$f" | tail -n 1 | sed 's/^/  /'
            grep -E 'online: (steps|the peers|the session)|online figures' "$f" | sed 's/^/  /'
        done
    done
    echo
    printf '%-8s %-5s %5s %6s %6s %8s %6s  %-22s %-22s\n' game side mean deepest stalls \
        longest parted "sent session/udp/wire" "received session/udp/wire"
    for g in $games; do
        for side in host join; do
            f=$tmp/$net.$g.$side
            s='online: steps'
            x='online figures'
            sent=$(grep -E "$x" "$f" | sed -n 's/.*sent: session=\([0-9]*\) udp=\([0-9]*\) wire=\([0-9]*\).*/\1\/\2\/\3/p')
            recv=$(grep -E "$x" "$f" | sed -n 's/.*received: session=\([0-9]*\) udp=\([0-9]*\) wire=\([0-9]*\).*/\1\/\2\/\3/p')
            printf '%-8s %-5s %5s %6s %6s %8s %6s  %-22s %-22s\n' "$g" "$side" \
                "$(field "$f" mean_depth "$x")" "$(field "$f" deepest "$s")" \
                "$(field "$f" stalls "$s")" "$(field "$f" longest_stall "$x")" \
                "$(field "$f" parted "$s")" "$sent B/s" "$recv B/s"
        done
    done
    echo
done

if [ -x "$benchmark" ]; then
    echo "== a step with an 8-step rollback (p99_us, target 1000)"
    "$benchmark" --benchmark_filter=NetRollback8 --benchmark_min_time=2 2>/dev/null |
        grep -E '^BM_NetRollback8' | sed 's/^/  /'
fi
