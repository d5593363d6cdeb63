#!/usr/bin/env bash
# Whole-process figures of headless runs: frames per second (best of three
# runs, and the slowest of them for the spread) and peak resident memory,
# against the targets. Given a second binary
# (another build, say the one before a change), each scenario runs both in
# turn, so that both see the same machine, and the ratio is printed.
#   bench/process.sh [path/to/ombrix [path/to/other/ombrix]]
set -euo pipefail
bin=${1:-build/release/ombrix}
other=${2:-}
[ -x "$bin" ] || { echo "no ombrix binary at $bin (build it first)"; exit 1; }
[ -z "$other" ] || [ -x "$other" ] || { echo "no ombrix binary at $other"; exit 1; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (apt-get install time)"; exit 1; }

# name, frames, minimum frames per second, maximum peak memory in kB (0: none), arguments
runs=(
    "launcher|30000|50000|25600|"
    "drop, two-player demo|100000|50000|0|--game drop --players 2 --demo --seed 7"
    "capsule, two-player demo|100000|50000|0|--game capsule --players 2 --demo --seed 7"
    "runner, two-player demo|100000|50000|0|--game runner --players 2 --demo --seed 7"
    "runner, demo|100000|0|0|--game runner --demo --seed 7"
)

# One run: prints "nanoseconds peak-kB".
one() {
    local b=$1 frames=$2 args=$3 start kb
    start=$(date +%s%N)
    # shellcheck disable=SC2086
    kb=$(/usr/bin/time -f '%M' "$b" --frames "$frames" $args 2>&1 >/dev/null | tail -n 1)
    echo "$(($(date +%s%N) - start)) $kb"
}

status=0
for run in "${runs[@]}"; do
    IFS='|' read -r name frames min_fps max_kb args <<<"$run"
    best=0 worst=0 peak=0 other_best=0 other_worst=0 other_peak=0
    for _ in 1 2 3; do
        read -r ns kb < <(one "$bin" "$frames" "$args")
        ((best == 0 || ns < best)) && best=$ns
        ((ns > worst)) && worst=$ns
        ((kb > peak)) && peak=$kb
        if [ -n "$other" ]; then
            read -r ns kb < <(one "$other" "$frames" "$args")
            ((other_best == 0 || ns < other_best)) && other_best=$ns
            ((ns > other_worst)) && other_worst=$ns
            ((kb > other_peak)) && other_peak=$kb
        fi
    done
    fps=$((frames * 1000000000 / best))
    verdict=ok
    ((fps >= min_fps)) || verdict=SLOW
    ((max_kb == 0 || peak < max_kb)) || verdict="$verdict, TOO BIG"
    [ "$verdict" = ok ] || status=1
    awk -v n="$name" -v f="$frames" -v fps="$fps" -v slow="$((frames * 1000000000 / worst))" \
        -v kb="$peak" -v v="$verdict" 'BEGIN {
        printf "%-26s %7d frames %7d frames/s (slowest %6d; %5.0fx real time) peak %5.1f MB  %s\n",
               n, f, fps, slow, fps / 60, kb / 1024, v }'
    if [ -n "$other" ]; then
        awk -v fps="$fps" -v ofps="$((frames * 1000000000 / other_best))" \
            -v slow="$((frames * 1000000000 / other_worst))" -v kb="$other_peak" 'BEGIN {
            printf "%-26s %7s        %7d frames/s (slowest %6d; %5.0fx real time) peak %5.1f MB  ratio %.2fx\n",
                   "  the other build", "", ofps, slow, ofps / 60, kb / 1024, fps / ofps }'
    fi
done
exit $status
