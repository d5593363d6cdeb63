#!/usr/bin/env bash
# Holds the README's package lists to what they describe, so they cannot drift:
# each row of its table of Debian packages to the list `tools/deps.sh MODE
# --list` prints, every package of every list to some row, and, given the
# program, its " Depends:" line to what dpkg-shlibdeps finds the program needs,
# which is how the Debian package gets its dependencies.
#   dist/check-packages.sh SOURCE_DIR [PROGRAM]
set -euo pipefail
src=$1
program=${2:-}
readme=$src/README.md
failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

# A row reads: | what it is for | `MODE` | `package` `package` ... |
modes=(play test package web web-test)
all=()
rows=""
for mode in "${modes[@]}"; do
    mapfile -t want < <("$src/tools/deps.sh" "$mode" --list)
    [ ${#want[@]} -gt 0 ] || fail "tools/deps.sh $mode --list names no package"
    all+=("${want[@]}")
    row=$(grep -E "^\|[^|]*\| \`$mode\` \|" "$readme" || true)
    if [ -z "$row" ]; then
        fail "README.md has no row for \`tools/deps.sh $mode\`"
        continue
    fi
    # shellcheck disable=SC2016 # backquotes, not a command
    listed=" $(cut -d'|' -f4 <<<"$row" | grep -o '`[^`]*`' | tr -d '`' | tr '\n' ' ')"
    # Looked up in a string, not through a pipe: grep -q leaving early would
    # fail the pipe under pipefail.
    for p in $listed; do
        [[ " ${want[*]} " == *" $p "* ]] ||
            fail "README.md lists $p for \`$mode\`, which tools/deps.sh $mode does not install"
    done
    rows+="$listed "
done
for p in $(printf '%s\n' "${all[@]}" | sort -u); do
    [[ " $rows " == *" $p "* ]] || fail "tools/deps.sh installs $p, which README.md's table leaves out"
done

# The package's dependencies, as dpkg-shlibdeps derives them for CPack.
if [ -n "$program" ]; then
    readme_depends=$(sed -n 's/^ Depends: //p' "$readme")
    [ -n "$readme_depends" ] || fail "README.md has no ' Depends:' line"
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    mkdir "$work/debian"
    touch "$work/debian/control"
    program=$(realpath "$program")
    real=$(cd "$work" && { dpkg-shlibdeps -O -e "$program" 2>/dev/null || true; } |
        sed -n 's/^shlibs:Depends=//p')
    [ -n "$real" ] || fail "dpkg-shlibdeps found no dependencies of $program"
    # The names only: the least versions follow the build machine's libraries.
    names() { tr ',' '\n' <<<"$1" | sed 's/(.*//; s/ //g' | grep . | sort; }
    if [ "$(names "$readme_depends")" != "$(names "$real")" ]; then
        fail "README.md's Depends line names other packages than the program needs"
        echo "  README.md: $readme_depends"
        echo "  program:   $real"
    fi
fi

[ "$failures" -eq 0 ] || exit 1
what="tools/deps.sh"
[ -z "$program" ] || what="$what and the dependencies of $program"
echo "README.md's package lists match $what"
