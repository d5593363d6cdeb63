#!/usr/bin/env bash
# Whole headless 6000-frame demos with --gif against the same runs without:
# frames per second (best of three), peak resident memory and the clip's
# size. The clip's encoder runs beside the frame loop, and a headless run
# waits for it whenever its slots are full.
#   bench/clip.sh [path/to/ombrix]
set -euo pipefail
bin=${1:-build/release/ombrix}
[ -x "$bin" ] || { echo "no ombrix binary at $bin (build it first)"; exit 1; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (apt-get install time)"; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
frames=6000

best() {  # prints "frames/s peak-kB" for the arguments
    local best_ns=0 peak=0 start ns kb
    for _ in 1 2 3; do
        start=$(date +%s%N)
        kb=$(/usr/bin/time -f '%M' "$bin" --frames "$frames" "$@" 2>&1 >/dev/null | tail -n 1)
        ns=$(( $(date +%s%N) - start ))
        (( best_ns == 0 || ns < best_ns )) && best_ns=$ns
        (( kb > peak )) && peak=$kb
    done
    echo "$(( frames * 1000000000 / best_ns )) $peak"
}

# Every game, with two players where it has them (the extra option is
# ignored by a game for one).
mapfile -t games < <("$bin" --list-games | cut -f1)
for id in "${games[@]}"; do
    game="$id --players 2"
    # shellcheck disable=SC2086
    read -r fps kb <<<"$(best --game $game --demo --seed 7)"
    # shellcheck disable=SC2086
    read -r gfps gkb <<<"$(best --game $game --demo --seed 7 --gif "$tmp/c.gif")"
    awk -v n="$game" -v a="$fps" -v b="$gfps" -v ka="$kb" -v kb="$gkb" \
        -v bytes="$(stat -c %s "$tmp/c.gif")" 'BEGIN {
        printf "%-20s %6d frames/s, with --gif %6d (%.2fx); peak %.1f MB, with --gif %.1f MB; clip %d bytes\n",
               n, a, b, b / a, ka / 1024, kb / 1024, bytes }'
done
