#!/usr/bin/env bash
# Installs what is missing, builds an optimised ombrix and starts it. Any
# arguments are passed on (for example --game runner --players 2).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh play
cmake -S . -B build/play -G Ninja -DCMAKE_BUILD_TYPE=Release -DOMBRIX_TESTS=OFF \
      -DOMBRIX_BENCH=OFF >/dev/null
cmake --build build/play --target ombrix
exec build/play/ombrix "$@"
