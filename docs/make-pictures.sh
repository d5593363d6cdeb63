#!/usr/bin/env bash
# Makes the clips in docs/ from the program's own headless runs (--gif), at
# twice the canvas size, and checks that each stays under 1 MB.
#   docs/make-pictures.sh [path/to/ombrix]
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${1:-build/release/ombrix}
status=0

clip() {  # name first-frame last-frame args...
    local name=$1 from=$2 to=$3
    shift 3
    "$bin" --frames $((to + 1)) --gif "docs/$name.gif" --gif-from "$from" --gif-to "$to" \
        --gif-scale 2 "$@" 2>/dev/null
    local bytes
    bytes=$(stat -c %s "docs/$name.gif")
    echo "docs/$name.gif: $bytes bytes: ombrix --frames $((to + 1)) --gif $name.gif" \
        "--gif-from $from --gif-to $to --gif-scale 2 $*"
    if [ "$bytes" -ge 1048576 ]; then
        echo "docs/$name.gif is 1 MB or more" >&2
        status=1
    fi
}

clip launcher 0 359 --seed 1
clip options 0 259 --seed 1 --script "20:select,50:down,80:down,110:down,140:down,160-190:left,230:b"
clip drop 1800 2399 --seed 20261 --game drop --players 2 --demo
clip capsule 600 1199 --seed 7 --game capsule --players 2 --demo
clip runner 1800 2279 --seed 7 --game runner --players 2 --demo
exit $status
