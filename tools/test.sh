#!/usr/bin/env bash
# Builds and runs the whole test suite: every test in an optimised build and
# again under AddressSanitizer and UndefinedBehaviorSanitizer, the sound tests
# and the clip recorder under ThreadSanitizer, the libraries that need no SDL
# cross-built for aarch64 with their tests under qemu-user, everything built
# with clang (its drawing tests run), short fuzzing runs of the command-line
# parser, the recording reader and its loader, the online packet decoder,
# the games' records, whole program states as a peer sends them and the
# transport's receive path, and the
# WebAssembly build's tests (tools/web.sh test), after a check that every
# source file is formatted. Warnings are errors.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh test

jobs=$(nproc)
fuzz_seconds=${OMBRIX_FUZZ_SECONDS:-60}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}

step() { printf '\n=== %s\n' "$*"; }

# The layout check uses the clang-format that Debian 12 ships, pinned, as
# other versions format some constructs differently.
step "format check (clang-format 14)"
find audio bench capture core dist games gfx launcher net record shell tests \( -name '*.cpp' -o -name '*.h' \) -print0 |
    xargs -0 clang-format-14 --dry-run --Werror
step "format check of the CMake files (cmake-format, .cmake-format.yaml)"
find CMakeLists.txt audio bench capture core dist games gfx launcher net record shell tests tools web \
    \( -name CMakeLists.txt -o -name '*.cmake' \) -not -path '*/node_modules/*' -print0 |
    xargs -0 cmake-format --check

# The WebAssembly build's first run spends most of its time in SDL's
# configure step, one short check after another; it runs beside the native
# suites, and its tests come last.
mkdir -p build
tools/web.sh >build/web-build.log 2>&1 &
web_build=$!

step "optimised build"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DOMBRIX_TESTS=ON \
      -DOMBRIX_WERROR=ON -DOMBRIX_BENCH=ON >/dev/null
cmake --build build/release -j "$jobs"
ctest --test-dir build/release -j "$jobs" --output-on-failure

step "AddressSanitizer and UndefinedBehaviorSanitizer build"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Release -DOMBRIX_TESTS=ON \
      -DOMBRIX_WERROR=ON -DOMBRIX_SANITIZE=address,undefined -DOMBRIX_BENCH=OFF >/dev/null
cmake --build build/asan -j "$jobs"
ctest --test-dir build/asan -j "$jobs" --output-on-failure

step "ThreadSanitizer build (sound, the clip recorder)"
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Release -DOMBRIX_TESTS=ON \
      -DOMBRIX_WERROR=ON -DOMBRIX_SANITIZE=thread -DOMBRIX_BENCH=OFF >/dev/null
cmake --build build/tsan -j "$jobs" --target test_audio test_capture
ctest --test-dir build/tsan -L audio -j "$jobs" --output-on-failure
ctest --test-dir build/tsan -L capture -R '^Clip\.' -j "$jobs" --output-on-failure

step "aarch64 cross build (drawing, settings and game libraries; tests under qemu-user)"
cmake -S . -B build/aarch64 -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DOMBRIX_WERROR=ON -DCMAKE_TOOLCHAIN_FILE=tools/aarch64.cmake >/dev/null
cmake --build build/aarch64 -j "$jobs"
ctest --test-dir build/aarch64 -j "$jobs" --output-on-failure

step "clang build; fuzzing the command line, the recording reader and loader, the packets, the game states, the program states and the transport for ${fuzz_seconds} s each"
CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Release -DOMBRIX_FUZZ=ON \
      -DOMBRIX_WERROR=ON -DOMBRIX_TESTS=ON -DOMBRIX_SANITIZE=address,undefined \
      -DOMBRIX_BENCH=OFF >/dev/null
# Everything is built with clang too, so both compilers stay warning-free;
# the drawing tests, whose fast forms lean on vector extensions, run here.
cmake --build build/fuzz -j "$jobs"
ctest --test-dir build/fuzz -L gfx -j "$jobs" --output-on-failure
# Inputs up to 16 KB: the shortest script that overflows the table is 4,097
# bytes, past libFuzzer's default limit.
# The fuzzers run side by side for the same time, each into a log of its own.
fuzz_dir=$(mktemp -d)
fuzzers=()
for target in cli:fuzz_corpus recording:fuzz_corpus_recording \
              recording_file:fuzz_corpus_recording_file packet:fuzz_corpus_packet \
              state:fuzz_corpus_state snapshot:fuzz_corpus_snapshot link:fuzz_corpus_link; do
    name=${target%%:*}
    mkdir "$fuzz_dir/$name"
    cp "tests/${target#*:}"/* "$fuzz_dir/$name"/
    "build/fuzz/tests/fuzz_$name" -max_total_time="$fuzz_seconds" -max_len=16384 \
        -close_fd_mask=2 -print_final_stats=1 "$fuzz_dir/$name" >"$fuzz_dir/$name.log" 2>&1 &
    fuzzers+=("$!:$name")
done
fuzz_failed=0
for f in "${fuzzers[@]}"; do
    name=${f#*:}
    if wait "${f%%:*}"; then
        echo "fuzz_$name:"
        tail -n 3 "$fuzz_dir/$name.log"
    else
        echo "fuzz_$name FAILED:"
        tail -n 60 "$fuzz_dir/$name.log"
        fuzz_failed=1
    fi
done
rm -rf "$fuzz_dir"
[ "$fuzz_failed" -eq 0 ]

step "WebAssembly build: node runs against the native build, the page in chromium"
wait "$web_build" || { cat build/web-build.log; exit 1; }
tools/web.sh test

step "all suites passed"
