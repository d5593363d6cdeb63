#!/usr/bin/env bash
# Online play under a bad network: for each game, a host and a joiner run
# headless through the tests' fault relay at 150 ms round trip (75 ms each
# way, up to 5 ms of jitter each way), 5 % loss and 1 % reordering, with an
# input delay of 2, both players pressing at random for 3,600 steps (a
# minute of play). The games run side by side; prints each side's final
# debug line and its online line.
#   bench/online.sh [path/to/ombrix] [path/to/net_relay]
set -euo pipefail
bin=${1:-build/release/ombrix}
relay=${2:-$(dirname "$bin")/tests/net_relay}
[ -x "$bin" ] || { echo "no ombrix binary at $bin (build it first)"; exit 1; }
[ -x "$relay" ] || { echo "no relay at $relay (build with -DOMBRIX_TESTS=ON)"; exit 1; }
steps=3600
tmp=$(mktemp -d)
players=() relays=()
trap 'for p in "${players[@]}" "${relays[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$tmp"' EXIT

# 1000 random holds of one player's buttons over the session.
busy_script() {
    awk -v n="$steps" -v seed="$1" 'BEGIN {
        srand(seed); split("up down left right a a b", b, " ")
        for (i = 0; i < 1000; i++) {
            f = int(rand() * n); printf "%s%d-%d:%s", (i ? "," : ""), f, f + int(rand() * 30), b[int(rand() * 7) + 1]
        }
    }'
}

# The number after $2 in file $1, once it is there (10 s at most).
wait_for() {
    for _ in $(seq 200); do
        local n
        n=$(sed -n "s/.*$2\([0-9]*\).*/\1/p" "$1" 2>/dev/null | head -n 1)
        [ -n "$n" ] && { echo "$n"; return; }
        sleep 0.05
    done
    echo "nothing in $1 after 10 s" >&2
    exit 1
}

session() {  # game
    local g=$1 port relay_port
    "$bin" --host 127.0.0.1:0 --game "$g" --seed 7 --frames "$steps" --debug 600 \
        --script "$(busy_script 1)" 2>"$tmp/$g.host" &
    players+=($!)
    port=$(wait_for "$tmp/$g.host" "on port ")
    "$relay" --to "$port" --delay 75 --jitter 5 --loss 0.05 --reorder 0.01 --seconds 120 \
        >"$tmp/$g.relay" &
    relays+=($!)
    relay_port=$(wait_for "$tmp/$g.relay" "relay ")
    "$bin" --join "127.0.0.1:$relay_port" --frames "$steps" --debug 600 \
        --script "$(busy_script 2)" 2>"$tmp/$g.join" &
    players+=($!)
}

for g in drop capsule runner; do session "$g"; done
for p in "${players[@]}"; do wait "$p" || echo "a player exited with $?"; done
for g in drop capsule runner; do
    for side in host join; do
        echo "$g $side:"
        grep '^\[f' "$tmp/$g.$side" | tail -n 1 | sed 's/^/  /'
        grep -E 'online: (steps|the peers|the session)' "$tmp/$g.$side" | sed 's/^/  /'
    done
done
