#!/usr/bin/env bash
# Installs what is missing, builds an optimised ombrix and starts it. Any
# arguments are passed on (for example --game runner --players 2). The game
# runs in the caller's folder, so that paths given to it and pictures taken
# in it land there and not in the checkout.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
"$src/tools/deps.sh" play
cmake -S "$src" -B "$src/build/play" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOMBRIX_TESTS=OFF \
      -DOMBRIX_BENCH=OFF >/dev/null
cmake --build "$src/build/play" --target ombrix
exec "$src/build/play/ombrix" "$@"
