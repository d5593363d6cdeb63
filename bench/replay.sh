#!/usr/bin/env bash
# Replaying against running: a session is run headless with --record, then
# replayed headless from its file. Prints frames per second of both (best of
# three each, taken in turns, in CPU time so that a loaded machine slows
# both alike) and their ratio, and the recording's size in bytes per minute
# of play (3600 steps).
#   bench/replay.sh [path/to/ombrix]
set -euo pipefail
bin=${1:-build/release/ombrix}
[ -x "$bin" ] || { echo "no ombrix binary at $bin (build it first)"; exit 1; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (apt-get install time)"; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# 1023 random presses and holds of both players over `frames` steps (the
# script's limit is 1024 pieces); player 1 never presses B or Select, which
# would quit the launcher or open its options.
busy_script() {
    awk -v n="$1" 'BEGIN {
        srand(7); split("up down left right a a start", p1, " "); split("up down left right a b", p2, " ")
        for (i = 0; i < 1023; i++) {
            f = int(rand() * n); l = int(rand() * 30); two = rand() < 0.3
            printf "%s%d-%d:%s%s", (i ? "," : ""), f, f + l,
                   two ? p2[int(rand() * 6) + 1] : p1[int(rand() * 7) + 1], two ? "@1" : ""
        }
    }'
}

cpu_ms() {  # user + system time of one run of "$@", in ms
    /usr/bin/time -f '%U %S' "$@" 2>&1 >/dev/null | tail -n 1 |
        awk '{ printf "%d\n", ($1 + $2) * 1000 }'
}

run() {  # name, steps, arguments of the recorded run
    local name=$1 frames=$2; shift 2
    "$bin" --frames "$frames" "$@" --record "$tmp/s.rec" >/dev/null 2>&1
    local run_ms=0 replay_ms=0 ms bytes
    for _ in 1 2 3; do
        ms=$(cpu_ms "$bin" --frames "$frames" "$@")
        (( run_ms == 0 || ms < run_ms )) && run_ms=$ms
        ms=$(cpu_ms "$bin" --replay "$tmp/s.rec" --headless)
        (( replay_ms == 0 || ms < replay_ms )) && replay_ms=$ms
    done
    bytes=$(stat -c %s "$tmp/s.rec")
    awk -v n="$name" -v f="$frames" -v a="$run_ms" -v b="$replay_ms" -v s="$bytes" 'BEGIN {
        printf "%-32s %6d steps  run %6d frames/s  replay %6d frames/s (%.2fx)  %7d bytes, %6.0f bytes/min\n",
               n, f, f * 1000 / a, f * 1000 / b, a / b, s, s * 3600 / f }'
}

run "drop, two-player demo" 100000 --game drop --players 2 --demo --seed 7
run "runner, demo" 100000 --game runner --demo --seed 7
run "capsule, two players, busy" 100000 --game capsule --players 2 --seed 7 \
    --script "$(busy_script 100000)"
run "drop, two players, very busy" 20000 --game drop --players 2 --seed 7 \
    --script "$(busy_script 20000)"
