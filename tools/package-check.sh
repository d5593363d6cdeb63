#!/usr/bin/env bash
# Builds the Debian package and checks it as a user would meet it: its files
# and control fields, lintian, the menu entry, the metainfo and the manual
# page, then `cmake --install` into a DESTDIR and headless runs of the
# installed program. With --system, as root (CI does this), it also installs
# the package with apt-get, runs it from /usr/games, removes it and checks
# that nothing is left; without, nothing outside the work tree is touched.
#   tools/package-check.sh [--system]
set -euo pipefail
cd "$(dirname "$0")/.."

system=0
[ "${1:-}" = --system ] && system=1
failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}
step() { printf '\n=== %s\n' "$*"; }

deb=$(tools/package.sh | tail -n 1)
version=$(sed -n 's/^project(ombrix VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Every file an install holds, relative to its prefix; directories aside.
expected() {
    local bindir=$1
    printf '%s\n' "$bindir/ombrix" share/applications/ombrix.desktop \
        share/doc/ombrix/README.md share/doc/ombrix/changelog.gz \
        share/man/man6/ombrix.6.gz share/metainfo/org.example.ombrix.metainfo.xml \
        share/icons/hicolor/scalable/apps/ombrix.svg
    for size in 16 32 48 64 128 256; do
        echo "share/icons/hicolor/${size}x${size}/apps/ombrix.png"
    done
    for doc in docs/*.md; do
        echo "share/doc/ombrix/$doc"
    done
}

step "package $deb: contents"
dpkg-deb -c "$deb"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./usr/||' | sort >"$tmp/files"
expected games | sort >"$tmp/want"
diff -u "$tmp/want" "$tmp/files" || fail "the package holds other files than the install rules name"
dpkg-deb -c "$deb" | awk '$2 != "root/root"' | grep . && fail "files not owned by root"

step "package: control fields"
dpkg-deb -I "$deb"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = ombrix ] || fail "Package is $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version $(field Version), the project's is $version"
[ "$(field Section)" = games ] || fail "Section is $(field Section)"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
depends=$(field Depends)
[[ $depends == *libsdl2-2.0-0* ]] || fail "Depends lacks libsdl2-2.0-0: $depends"
# Online play links ENet, and libsodium for the sealing beneath it.
[[ $depends == *libenet7* ]] || fail "Depends lacks libenet7: $depends"
[[ $depends == *libsodium23* ]] || fail "Depends lacks libsodium23: $depends"
# Meeting by a room's code links libmosquitto.
[[ $depends == *libmosquitto1* ]] || fail "Depends lacks libmosquitto1: $depends"
[[ $depends == *-dev* || $depends == *gtest* || $depends == *benchmark* ]] &&
    fail "Depends names build packages: $depends"
# The README shows this line as dpkg -I prints it; the names must be these.
names() { tr ',' '\n' <<<"$1" | sed 's/(.*//; s/ //g' | grep . | sort; }
[ "$(names "$(sed -n 's/^ Depends: //p' README.md)")" = "$(names "$depends")" ] ||
    fail "README.md's Depends line names other packages than the package's: $depends"

step "package: lintian"
# The one complaint left is no-copyright-file: the repository names no
# licence, and choosing one is not the package's to do.
lintian --info --pedantic --suppress-tags no-copyright-file "$deb" | tee "$tmp/lintian"
grep -q . "$tmp/lintian" && fail "lintian has complaints"

step "package: menu entry, metainfo, manual page and release history"
mkdir "$tmp/unpacked"
dpkg-deb -x "$deb" "$tmp/unpacked"
share=$tmp/unpacked/usr/share
desktop-file-validate "$share/applications/ombrix.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net --pedantic "$share/metainfo/org.example.ombrix.metainfo.xml" ||
    fail "appstreamcli validate"
LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$share/man/man6/ombrix.6.gz" \
    >/dev/null 2>"$tmp/man" || fail "man exits with an error"
cat "$tmp/man"
grep -q . "$tmp/man" && fail "the manual page has warnings"
zcat "$share/man/man6/ombrix.6.gz" | grep -q "\"ombrix $version\"" ||
    fail "the manual page does not name version $version"
zcat "$share/doc/ombrix/changelog.gz" | head -n 1 | grep -q "^ombrix ($version) " ||
    fail "the changelog's newest entry is not $version"
grep -q "<release version=\"$version\"" "$share/metainfo/org.example.ombrix.metainfo.xml" ||
    fail "the metainfo has no release $version"

# The games the build was made with: games/list.cmake's one list.
read -r -a games <<<"$(sed -n 's/^set(OMBRIX_GAMES \(.*\))$/\1/p' games/list.cmake)"
[ ${#games[@]} -gt 0 ] || fail "games/list.cmake names no game"

# Headless runs of an installed program: the self-check, the version, and a
# 600-frame demo of each game, whose last frame must be the frame the
# release build draws (when there is one) or the package build's own.
reference=build/release/ombrix
[ -x "$reference" ] || reference=build/deb/ombrix
# Every run is bounded: an option the program does not know would start the
# window instead, which never ends by itself.
run_installed() {
    local where=$2 out
    local bin=(timeout 60 "$1")
    echo "$1"
    out=$("${bin[@]}" --selfcheck) || fail "$where: --selfcheck exits with an error"
    [[ $out == *"selfcheck: ok"* ]] || fail "$where: --selfcheck says: $out"
    out=$("${bin[@]}" --version 2>/dev/null) || fail "$where: --version exits with an error"
    [ "$out" = "ombrix $version" ] || fail "$where: --version says '$out'"
    out=$("${bin[@]}" --list-games | cut -f 1 | tr '\n' ' ') || fail "$where: --list-games exits with an error"
    [ "$out" = "${games[*]} " ] || fail "$where: --list-games names '$out', the list '${games[*]}'"
    for game in "${games[@]}"; do
        rm -f "$tmp/$game.ppm" "$tmp/$game-ref.ppm"
        "${bin[@]}" --game "$game" --demo --seed 7 --frames 600 --shot "$tmp/$game.ppm" \
            --shot-at 599 >/dev/null 2>&1 || fail "$where: the $game demo exits with an error"
        timeout 60 "$reference" --game "$game" --demo --seed 7 --frames 600 \
            --shot "$tmp/$game-ref.ppm" --shot-at 599 >/dev/null 2>&1 ||
            fail "$reference: the $game demo exits with an error"
        cmp -s "$tmp/$game.ppm" "$tmp/$game-ref.ppm" ||
            fail "$where: the $game demo's frame 599 differs from $reference's"
    done
}

step "cmake --install into a DESTDIR"
DESTDIR="$tmp/destdir" cmake --install build/deb >/dev/null
(cd "$tmp/destdir/usr" && find . ! -type d | sed 's|^\./||' | sort) >"$tmp/installed"
diff -u "$tmp/want" "$tmp/installed" || fail "cmake --install puts other files than the package"
run_installed "$tmp/destdir/usr/games/ombrix" "DESTDIR"

step "system-wide: apt-get install, run, apt-get remove"
if [ "$system" = 1 ] && [ "$(id -u)" -eq 0 ]; then
    if dpkg-query -W -f='${Status}' ombrix 2>/dev/null | grep -q 'install ok installed'; then
        fail "ombrix is installed already; not touching it"
    else
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=600 \
            "$(realpath "$deb")" >/dev/null
        dpkg -L ombrix | sort >"$tmp/listed"
        # A minimal image may tell dpkg to leave out documentation.
        excluded=$(sed -n 's/^path-exclude[= ]*//p' /etc/dpkg/dpkg.cfg.d/* 2>/dev/null || true)
        while read -r path; do
            skip=0
            while read -r pattern; do
                # shellcheck disable=SC2053 # the pattern is a glob
                [ -n "$pattern" ] && [[ /usr/$path == $pattern ]] && skip=1
            done <<<"$excluded"
            [ "$skip" = 1 ] || [ -e "/usr/$path" ] || fail "installed package lacks /usr/$path"
        done <"$tmp/want"
        run_installed /usr/games/ombrix "installed package"
        DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq -o DPkg::Lock::Timeout=600 \
            ombrix >/dev/null
        dpkg-query -W -f='${Status}\n' ombrix 2>/dev/null | grep -qv 'not-installed' &&
            fail "dpkg still knows ombrix after removal: $(dpkg-query -W -f='${Status}' ombrix)"
        # Whatever dpkg listed and no other package owns must be gone,
        # directories included.
        while read -r path; do
            [ -e "$path" ] || continue
            [ -d "$path" ] && dpkg -S "$path" >/dev/null 2>&1 && continue
            [ -d "$path" ] && [ -n "$(ls -A "$path")" ] && continue
            fail "left behind: $path"
        done <"$tmp/listed"
    fi
else
    echo "skipped: run as root with --system (CI does) to install the package system-wide"
fi

if [ "$failures" -ne 0 ]; then
    printf '\n=== %d package check(s) FAILED\n' "$failures"
    exit 1
fi
step "package checks passed: $deb"
