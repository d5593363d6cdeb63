#!/usr/bin/env bash
# Installs the Debian packages that are missing: those the game needs to
# build (`deps.sh play`), or those and what the tests need (`deps.sh test`,
# the default), or those and what building and checking the Debian package
# needs (`deps.sh package`). Runs apt-get as root, through sudo for other users.
set -euo pipefail

packages=(cmake ninja-build g++ libsdl2-dev libpng-dev libgif-dev libenet-dev pkg-config)
if [ "${1:-test}" = test ]; then
    packages+=(clang clang-format-14 libclang-rt-dev libgtest-dev libbenchmark-dev xvfb xauth xdotool imagemagick
               g++-aarch64-linux-gnu qemu-user)
    # the WebAssembly build and its tests in chromium (tools/web.sh, which
    # also installs node and npm where those commands are missing)
    packages+=(emscripten chromium)
fi
if [ "${1:-test}" = package ]; then
    packages+=(dpkg-dev file lintian desktop-file-utils appstream man-db groff-base)
fi
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"
