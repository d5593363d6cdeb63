#!/usr/bin/env bash
# The WebAssembly build's figures: the size of ombrix.wasm and ombrix.js as
# served and compressed (gzip -9), and headless frames per second under node
# against the native build, both measured here in the same run (best of
# three each).
#   bench/web.sh [path/to/native/ombrix] [path/to/build/web]
set -euo pipefail
bin=${1:-build/release/ombrix}
web=${2:-build/web}
[ -x "$bin" ] || { echo "no ombrix binary at $bin (build it first)"; exit 1; }
[ -f "$web/ombrix.js" ] || { echo "no $web/ombrix.js (run tools/web.sh first)"; exit 1; }

for f in ombrix.wasm ombrix.js index.html; do
    raw=$(stat -c %s "$web/$f")
    packed=$(gzip -9 -c "$web/$f" | wc -c)
    printf '%-12s %9d bytes  %9d gzip -9\n' "$f" "$raw" "$packed"
done

# The fastest of three runs, in nanoseconds.
best() {
    local best_ns=0 start ns
    for _ in 1 2 3; do
        start=$(date +%s%N)
        "$@" >/dev/null 2>&1
        ns=$(($(date +%s%N) - start))
        ((best_ns == 0 || ns < best_ns)) && best_ns=$ns
    done
    echo "$best_ns"
}

# name, frames, arguments
runs=(
    "launcher|20000|"
    "drop, two-player demo|50000|--game drop --players 2 --demo --seed 7"
    "capsule, two-player demo|50000|--game capsule --players 2 --demo --seed 7"
    "runner, demo|50000|--game runner --demo --seed 7"
)
for run in "${runs[@]}"; do
    IFS='|' read -r name frames args <<<"$run"
    # shellcheck disable=SC2086
    native=$(best "$bin" --frames "$frames" $args)
    # shellcheck disable=SC2086
    wasm=$(best node "$web/ombrix.js" --frames "$frames" $args)
    awk -v n="$name" -v f="$frames" -v a="$native" -v b="$wasm" 'BEGIN {
        printf "%-26s %6d frames  native %8.0f frames/s  node %8.0f frames/s  node/native %.2f\n",
               n, f, f * 1e9 / a, f * 1e9 / b, a / b }'
done

# The page's start time in headless chromium (needs tests/web's packages).
if [ -d tests/web/node_modules/puppeteer-core ]; then
    node tests/web/start-time.mjs "$web"
else
    echo "page start time: run (cd tests/web && npm ci) first"
fi
