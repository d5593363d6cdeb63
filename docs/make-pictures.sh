#!/usr/bin/env bash
# Makes the pictures in docs/ from the program's own headless screenshots.
#   docs/make-pictures.sh [path/to/ombrix]
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${1:-build/release/ombrix}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

shot() {  # name frame args...
    local name=$1 frame=$2
    shift 2
    "$bin" --frames $((frame + 1)) --shot "$tmp/$name.ppm" --shot-at "$frame" "$@" 2>/dev/null
    tools/ppm2png.py "$tmp/$name.ppm" "docs/$name.png" 2
    echo "docs/$name.png: ombrix --frames $((frame + 1)) --shot $name.ppm --shot-at $frame $*"
}

shot launcher 90 --seed 1
shot options 40 --seed 1 --script "20:select,30:down,32:down"
shot drop 2400 --seed 20261 --game drop --players 2 --demo
shot capsule 1000 --seed 7 --game capsule --players 2 --demo
shot runner 2200 --seed 7 --game runner --players 2 --demo
