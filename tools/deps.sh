#!/usr/bin/env bash
# The one list of the Debian packages the project uses, installing those that
# are missing: what the game needs to build (`deps.sh play`), that and what
# the tests need (`deps.sh test`, the default, which CI runs), that and what
# building and checking the Debian package needs (`deps.sh package`), or what
# the WebAssembly build needs (`deps.sh web`) and its tests too
# (`deps.sh web-test`). Runs apt-get as root, through sudo for other users.
# `deps.sh MODE --list` prints MODE's packages, one a line, and installs
# nothing: the README's lists are checked against it.
set -euo pipefail

mode=${1:-test}
list=0
[ "${2:-}" = --list ] && list=1
play=(cmake ninja-build g++ libsdl2-dev libpng-dev libgif-dev libenet-dev libmosquitto-dev
      libnice-dev libglib2.0-dev libsodium-dev pkg-config libgstreamer1.0-dev
      libgstreamer-plugins-base1.0-dev gstreamer1.0-plugins-bad gstreamer1.0-nice)
# dpkg-dev unpacks giflib's source package for the WebAssembly build
web=(emscripten cmake ninja-build python3 ca-certificates dpkg-dev)
# mosquitto: the broker the online page tests start
web_test=("${web[@]}" chromium g++ libsdl2-dev mosquitto)
case $mode in
    play) packages=("${play[@]}") ;;
    test)
        packages=("${play[@]}" clang clang-format-14 cmake-format libclang-rt-dev libgtest-dev
                  libbenchmark-dev xvfb xauth xdotool imagemagick openbox x11-utils
                  g++-aarch64-linux-gnu qemu-user iproute2 vde2 nftables mosquitto coturn
                  "${web_test[@]}")
        ;;
    package)
        packages=("${play[@]}" dpkg-dev file lintian desktop-file-utils appstream man-db
                  groff-base)
        ;;
    web) packages=("${web[@]}") ;;
    web-test) packages=("${web_test[@]}") ;;
    *)
        echo "usage: tools/deps.sh [play|test|package|web|web-test] [--list]" >&2
        exit 2
        ;;
esac
# node and npm may come from elsewhere than Debian (npm then comes with node,
# and Debian's npm package would conflict with it): only a missing command
# is installed. A list names them as a machine without node would install
# them.
have() { [ "$list" = 0 ] && command -v "$1" >/dev/null; }
if [[ $mode == test || $mode == web* ]]; then
    have node || packages+=(nodejs)
    have npm || packages+=(npm)
fi
if [ "$list" = 1 ]; then
    printf '%s\n' "${packages[@]}"
    exit 0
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
