#!/usr/bin/env bash
# The one list of the Debian packages the project uses, installing those that
# are missing: what the game needs to build (`deps.sh play`), that and what
# the tests need (`deps.sh test`, the default, which CI runs), that and what
# building and checking the Debian package needs (`deps.sh package`), or what
# the WebAssembly build needs (`deps.sh web`) and its tests too
# (`deps.sh web-test`). Runs apt-get as root, through sudo for other users.
set -euo pipefail

mode=${1:-test}
play=(cmake ninja-build g++ libsdl2-dev libpng-dev libgif-dev libenet-dev libsodium-dev
      pkg-config)
# dpkg-dev unpacks giflib's source package for the WebAssembly build
web=(emscripten cmake ninja-build python3 ca-certificates dpkg-dev)
web_test=("${web[@]}" chromium g++ libsdl2-dev)
case $mode in
    play) packages=("${play[@]}") ;;
    test)
        packages=("${play[@]}" clang clang-format-14 cmake-format libclang-rt-dev libgtest-dev
                  libbenchmark-dev xvfb xauth xdotool imagemagick openbox x11-utils
                  g++-aarch64-linux-gnu qemu-user iproute2 vde2 nftables "${web_test[@]}")
        ;;
    package)
        packages=("${play[@]}" dpkg-dev file lintian desktop-file-utils appstream man-db
                  groff-base)
        ;;
    web) packages=("${web[@]}") ;;
    web-test) packages=("${web_test[@]}") ;;
    *)
        echo "usage: tools/deps.sh [play|test|package|web|web-test]" >&2
        exit 2
        ;;
esac
# node and npm may come from elsewhere than Debian (npm then comes with node,
# and Debian's npm package would conflict with it): only a missing command
# is installed.
if [[ $mode == test || $mode == web* ]]; then
    command -v node >/dev/null || packages+=(nodejs)
    [[ $mode == web ]] || command -v npm >/dev/null || packages+=(npm)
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
