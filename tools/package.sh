#!/usr/bin/env bash
# Builds the Debian package in build/deb: a release build for the prefix /usr,
# so that the program goes to /usr/games, with Debian's hardening flags, then
# CPack. Prints the package's path on its last line. OMBRIX_JOBS sets the
# build's parallel jobs (all processors by default).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh package

# None of these flags touches floating point; the frames stay bit for bit.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)

cmake -S . -B build/deb -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
      -DOMBRIX_TESTS=OFF -DOMBRIX_BENCH=OFF "-DCMAKE_CXX_FLAGS=$cxxflags" \
      "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" >/dev/null
cmake --build build/deb -j "${OMBRIX_JOBS:-$(nproc)}" >/dev/null
rm -f build/deb/ombrix_*.deb
(cd build/deb && cpack -G DEB >/dev/null)
ls build/deb/ombrix_*.deb
