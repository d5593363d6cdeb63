#!/usr/bin/env bash
# Builds ombrix for the browser with emscripten: build/web/ then holds
# index.html, ombrix.js and ombrix.wasm, which any static web server can serve,
# and `node build/web/ombrix.js --frames ...` runs the same build headless.
#
#   tools/web.sh             install what is missing and build
#   tools/web.sh test        also build the native program and run the web tests
#   tools/web.sh serve [N]   serve build/web on http://127.0.0.1:N/ (8000), compressed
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

if [ "$mode" = serve ]; then
    # A static server for trying the page: gzip for every browser that takes
    # it (the .wasm to a third of its size), the types a browser insists on,
    # and no caching, so that a new build shows at the next reload.
    exec python3 - "${2:-8000}" "$root/build/web" <<'PY'
import gzip, http.server, os, sys

port, root = int(sys.argv[1]), os.path.realpath(sys.argv[2])
TYPES = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
         '.webmanifest': 'application/manifest+json', '.svg': 'image/svg+xml',
         '.png': 'image/png'}
packed = {}


class Handler(http.server.BaseHTTPRequestHandler):
    def do_HEAD(self):
        self.do_GET(head=True)

    def do_GET(self, head=False):
        name = self.path.split('?')[0].split('#')[0].lstrip('/') or 'index.html'
        path = os.path.realpath(os.path.join(root, name))
        if not path.startswith(root + os.sep) or not os.path.isfile(path):
            self.send_error(404)
            return
        with open(path, 'rb') as f:
            body = f.read()
        kind = TYPES.get(os.path.splitext(path)[1], 'application/octet-stream')
        self.send_response(200)
        self.send_header('Content-Type', kind)
        self.send_header('Cache-Control', 'no-cache')
        self.send_header('Vary', 'Accept-Encoding')
        if 'gzip' in self.headers.get('Accept-Encoding', '') and kind != 'image/png':
            key = (path, os.path.getmtime(path))
            if key not in packed:
                packed[key] = gzip.compress(body, 9, mtime=0)
            body = packed[key]
            self.send_header('Content-Encoding', 'gzip')
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        if not head:
            self.wfile.write(body)


print(f'serving {root} on http://127.0.0.1:{port}/', flush=True)
http.server.ThreadingHTTPServer(('127.0.0.1', port), Handler).serve_forever()
PY
fi

if [ "$mode" = test ]; then tools/deps.sh web-test; else tools/deps.sh web; fi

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

# Downloads a source package of the machine's own archive into $cache/apt,
# through source entries in a private apt state folder, so that the system's
# package lists stay as they are.
fetch_source() {
    local apt_dir=$cache/apt f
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
    (cd "$apt_dir" && apt-get "${apt_opts[@]}" source --download-only -qq "$1")
}

sdl_src=$cache/SDL2-$sdl_version
# The folder's name says how SDL was built: a change of options builds anew.
# Built for size: SDL is not where the frames' time goes. No YUV textures or
# RLE surfaces, which this program never makes, and only SDL's one generic
# blitter, which serves every pixel format: in the browser the page puts the
# picture on a canvas itself, and SDL's renderers are never made there.
sdl_prefix=$cache/sdl-wasm-lean
sdl_flags="-DSDL_HAVE_YUV=0 -DSDL_HAVE_RLE=0 -DSDL_HAVE_BLIT_0=0 -DSDL_HAVE_BLIT_1=0"
sdl_flags+=" -DSDL_HAVE_BLIT_A=0 -DSDL_HAVE_BLIT_N=0 -DSDL_HAVE_BLIT_N_RGB565=0"
sdl_flags+=" -DSDL_HAVE_BLIT_AUTO=0"
if [ ! -f "$sdl_prefix/lib/libSDL2.a" ]; then
    step "SDL $sdl_version for WebAssembly (once)"
    if [ ! -d "$sdl_src" ]; then
        fetch_source libsdl2
        tar -xzf "$cache"/apt/libsdl2_"$sdl_version"*.orig.tar.gz -C "$cache"
        rm -rf "$cache/apt"
    fi
    rm -rf "$cache/sdl-build"
    emcmake cmake -S "$sdl_src" -B "$cache/sdl-build" -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel \
        -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DCMAKE_INSTALL_PREFIX="$sdl_prefix" \
        -DCMAKE_C_FLAGS="$sdl_flags" >/dev/null
    cmake --build "$cache/sdl-build" -j "$jobs"
    cmake --install "$cache/sdl-build" >/dev/null
fi

# giflib, the desktop's GIF encoder, from the same Debian source with
# Debian's patches, so that a clip's bytes are the desktop's.
gif_prefix=$cache/gif-wasm
if [ ! -f "$gif_prefix/lib/libgif.a" ]; then
    step "giflib for WebAssembly (once)"
    fetch_source giflib
    rm -rf "$cache/giflib"
    dpkg-source -x --no-check "$cache"/apt/giflib_*.dsc "$cache/giflib" >/dev/null
    rm -rf "$cache/apt"
    mkdir -p "$gif_prefix/lib" "$gif_prefix/include" "$cache/giflib/wasm"
    for c in dgif_lib egif_lib gifalloc gif_err gif_font gif_hash openbsd-reallocarray quantize; do
        emcc -O2 -std=gnu99 -c "$cache/giflib/$c.c" -o "$cache/giflib/wasm/$c.o"
    done
    emar rcs "$gif_prefix/lib/libgif.a" "$cache"/giflib/wasm/*.o
    cp "$cache/giflib/gif_lib.h" "$gif_prefix/include/"
fi

step "ombrix for WebAssembly"
# WebAssembly SIMD lets the compiler vectorise the loops the native build's
# compiler vectorises (no fast-math, no contraction: the same bits). A build
# type of its own gives the whole program -O3 with link-time optimisation,
# measured the fastest under node, and the link's own optimiser (which the
# plain Release type leaves out, and with it the smaller JavaScript).
emcmake cmake -S . -B build/web-obj -G Ninja -DCMAKE_BUILD_TYPE=WebRelease -DOMBRIX_TESTS=OFF \
    -DOMBRIX_BENCH=OFF -DCMAKE_CXX_FLAGS="-msimd128" -DCMAKE_CXX_FLAGS_WEBRELEASE="-O3 -flto" \
    -DCMAKE_EXE_LINKER_FLAGS_WEBRELEASE="-O3 -flto" -DCMAKE_PREFIX_PATH="$sdl_prefix;$gif_prefix" \
    -DCMAKE_FIND_ROOT_PATH="$sdl_prefix;$gif_prefix" -DSDL2_DIR="$sdl_prefix/lib/cmake/SDL2" \
    -DGIF_INCLUDE_DIR="$gif_prefix/include" -DGIF_LIBRARY="$gif_prefix/lib/libgif.a" >/dev/null
cmake --build build/web-obj -j "$jobs" --target ombrix
# Online play's libraries, pinned in web/package-lock.json: the broker's
# client and libsodium, as their own packages ship them for a page.
if [ ! -f web/node_modules/.package-lock.json ] ||
    [ web/package-lock.json -nt web/node_modules/.package-lock.json ]; then
    step "the page's online libraries (npm ci)"
    (cd web && npm ci --no-audit --no-fund --loglevel=error)
fi
rm -rf build/web
mkdir -p build/web
cp build/web-obj/ombrix.js build/web-obj/ombrix.wasm web/index.html web/sw.js web/room.js \
    web/online.js web/manifest.webmanifest dist/icons/ombrix.svg dist/icons/ombrix-256.png \
    build/web/
cp web/node_modules/mqtt/dist/mqtt.min.js \
    web/node_modules/libsodium-sumo/dist/modules-sumo/libsodium-sumo.js build/web/
cp web/node_modules/libsodium-wrappers-sumo/dist/modules-sumo/libsodium-wrappers.js \
    build/web/libsodium-wrappers-sumo.js
echo "build/web: $(cd build/web && ls | tr '\n' ' ')"

[ "$mode" = test ] || exit 0

step "native build for the comparison"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DOMBRIX_TESTS=ON \
    -DOMBRIX_BENCH=ON >/dev/null
cmake --build build/release -j "$jobs" --target ombrix rtc_peer net_relay

step "web tests"
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
OMBRIX_NATIVE=$root/build/release/ombrix OMBRIX_WEB=$root/build/web \
    node --test tests/web/
