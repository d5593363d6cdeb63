#!/usr/bin/env bash
# Whole-process figures of headless runs: frames per second (best of three
# runs) and peak resident memory, against the targets.
#   bench/process.sh [path/to/ombrix]
set -euo pipefail
bin=${1:-build/release/ombrix}
[ -x "$bin" ] || { echo "no ombrix binary at $bin (build it first)"; exit 1; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (apt-get install time)"; exit 1; }

# name, frames, minimum frames per second, maximum peak memory in kB (0: none), arguments
runs=(
    "launcher|20000|10000|25600|"
    "drop, two-player demo|100000|10000|0|--game drop --players 2 --demo --seed 7"
    "capsule, two-player demo|100000|10000|0|--game capsule --players 2 --demo --seed 7"
    "runner, demo|100000|10000|0|--game runner --demo --seed 7"
)

status=0
for run in "${runs[@]}"; do
    IFS='|' read -r name frames min_fps max_kb args <<<"$run"
    best_ns=0
    peak_kb=0
    for _ in 1 2 3; do
        start=$(date +%s%N)
        # shellcheck disable=SC2086
        kb=$(/usr/bin/time -f '%M' "$bin" --frames "$frames" $args 2>&1 >/dev/null | tail -n 1)
        ns=$(( $(date +%s%N) - start ))
        (( best_ns == 0 || ns < best_ns )) && best_ns=$ns
        (( kb > peak_kb )) && peak_kb=$kb
    done
    fps=$(( frames * 1000000000 / best_ns ))
    verdict=ok
    (( fps >= min_fps )) || verdict=SLOW
    (( max_kb == 0 || peak_kb < max_kb )) || verdict="$verdict, TOO BIG"
    [ "$verdict" = ok ] || status=1
    awk -v n="$name" -v f="$frames" -v fps="$fps" -v kb="$peak_kb" -v v="$verdict" 'BEGIN {
        printf "%-28s %7d frames  %8d frames/s (%5.0fx real time)  peak %6.1f MB  %s\n",
               n, f, fps, fps / 60, kb / 1024, v }'
done
exit $status
