#!/usr/bin/env bash
# Builds ombrix for the browser with emscripten: build/web/ then holds
# index.html, ombrix.js and ombrix.wasm, which any static web server can serve,
# and `node build/web/ombrix.js --frames ...` runs the same build headless.
#
#   tools/web.sh        install what is missing and build
#   tools/web.sh test   also build the native program and run the web tests
#
# SDL has no WebAssembly package, so it is built once from Debian's source
# package into the cache folder ($OMBRIX_WEB_CACHE, by default build/web-cache),
# together with emscripten's own library cache (Debian ships that one frozen
# and empty).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
mode=${1:-build}
cache=${OMBRIX_WEB_CACHE:-$root/build/web-cache}
jobs=${OMBRIX_JOBS:-$(nproc)}
sdl_version=2.26.5

step() { printf '\n=== %s\n' "$*"; }

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)

install_missing() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "installing: ${missing[*]}"
    "${as_root[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq \
        --no-install-recommends "${missing[@]}"
}

packages=(emscripten cmake ninja-build python3 ca-certificates)
[ "$mode" = test ] && packages+=(chromium g++ libsdl2-dev)
# node and npm may come from elsewhere than Debian (npm then comes with node,
# and Debian's npm package would conflict with it): only a missing command
# is installed.
command -v node >/dev/null || packages+=(nodejs)
[ "$mode" = test ] && ! command -v npm >/dev/null && packages+=(npm)
install_missing "${packages[@]}"

# emcc's JavaScript optimizer needs acorn, which Debian keeps in its own
# module folder.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

# A writable library cache of our own in place of Debian's frozen one.
mkdir -p "$cache/emcache"
export EM_CONFIG=$cache/emscripten.config
sed -e 's/^FROZEN_CACHE *=.*/FROZEN_CACHE = False/' /usr/share/emscripten/.emscripten \
    >"$EM_CONFIG.new"
printf "\nCACHE = '%s'\n" "$cache/emcache" >>"$EM_CONFIG.new"
mv "$EM_CONFIG.new" "$EM_CONFIG"

sdl_src=$cache/SDL2-$sdl_version
sdl_prefix=$cache/sdl-wasm
if [ ! -f "$sdl_prefix/lib/libSDL2.a" ]; then
    step "SDL $sdl_version for WebAssembly (once)"
    if [ ! -d "$sdl_src" ]; then
        # Source entries of the machine's own archive, in a private apt state
        # folder, so that the system's package lists stay as they are.
        apt_dir=$cache/apt
        rm -rf "$apt_dir"
        mkdir -p "$apt_dir/parts" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
        for f in /etc/apt/sources.list.d/*.sources; do
            [ -f "$f" ] && sed 's/^Types: *deb$/Types: deb-src/' "$f" >"$apt_dir/parts/$(basename "$f")"
        done
        if [ -f /etc/apt/sources.list ]; then
            sed -n 's/^deb /deb-src /p' /etc/apt/sources.list >"$apt_dir/parts/sources.list"
        fi
        apt_opts=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$apt_dir/parts"
            -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
            -o APT::Sandbox::User=root)
        apt-get "${apt_opts[@]}" update -qq
        (cd "$apt_dir" && apt-get "${apt_opts[@]}" source --download-only -qq libsdl2)
        tar -xzf "$apt_dir"/libsdl2_"$sdl_version"*.orig.tar.gz -C "$cache"
        rm -rf "$apt_dir"
    fi
    emcmake cmake -S "$sdl_src" -B "$cache/sdl-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DCMAKE_INSTALL_PREFIX="$sdl_prefix" \
        >/dev/null
    cmake --build "$cache/sdl-build" -j "$jobs"
    cmake --install "$cache/sdl-build" >/dev/null
fi

step "ombrix for WebAssembly"
# WebAssembly SIMD lets the compiler vectorise the loops the native build's
# compiler vectorises (no fast-math, no contraction: the same bits).
emcmake cmake -S . -B build/web-obj -G Ninja -DCMAKE_BUILD_TYPE=Release -DOMBRIX_TESTS=OFF \
    -DOMBRIX_BENCH=OFF -DCMAKE_CXX_FLAGS="-msimd128" -DCMAKE_PREFIX_PATH="$sdl_prefix" -DCMAKE_FIND_ROOT_PATH="$sdl_prefix" \
    >/dev/null
cmake --build build/web-obj -j "$jobs" --target ombrix
rm -rf build/web
mkdir -p build/web
cp build/web-obj/ombrix.js build/web-obj/ombrix.wasm web/index.html web/sw.js \
    web/manifest.webmanifest dist/icons/ombrix.svg dist/icons/ombrix-256.png build/web/
echo "build/web: $(cd build/web && ls | tr '\n' ' ')"

[ "$mode" = test ] || exit 0

step "native build for the comparison"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DOMBRIX_TESTS=ON \
    -DOMBRIX_BENCH=ON >/dev/null
cmake --build build/release -j "$jobs" --target ombrix

step "web tests"
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
OMBRIX_NATIVE=$root/build/release/ombrix OMBRIX_WEB=$root/build/web \
    node --test tests/web/
