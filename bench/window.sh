#!/usr/bin/env bash
# Whole-process cost of a windowed run: CPU seconds per wall second of a run
# in a window of its own X server (Xvfb).
#   By default, 10 s of the two-player drop demo on a 1280x1024 screen with
#   vertical sync on and off: paced by its own step clock, the program should
#   cost about the same either way.
#   With --scanlines, the launcher on a 1920x1080 screen (scale 3) with
#   scanlines on and off (--no-scanlines): they should cost at most 10 % on top.
# A second binary (say the build before a change) runs in turn with the
# first, run by run, so that both see the same load; --runs N repeats every
# case N times and prints the median and the spread (lowest to highest).
#   bench/window.sh [--scanlines] [--runs N] [path/to/ombrix [seconds [path/to/other/ombrix]]]
#   (OMBRIX_RENDER=software picks a renderer)
set -euo pipefail
mode=vsync
runs=1
while [ $# -gt 0 ]; do
    case $1 in
        --scanlines) mode=scanlines; shift ;;
        --runs) runs=$2; shift 2 ;;
        *) break ;;
    esac
done
bin=${1:-build/release/ombrix}
seconds=${2:-10}
other=${3:-}
[ -x "$bin" ] || { echo "no ombrix binary at $bin (build it first)"; exit 1; }
[ -z "$other" ] || [ -x "$other" ] || { echo "no ombrix binary at $other"; exit 1; }
command -v Xvfb >/dev/null || { echo "needs Xvfb (apt-get install xvfb)"; exit 1; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (apt-get install time)"; exit 1; }

if [ "$mode" = scanlines ]; then
    screen=1920x1080x24
    cases=(on off)
    expect="at most 1.10"
else
    screen=1280x1024x24
    cases=(1 0)
    expect="about 1 when the program paces itself"
fi

tmp=$(mktemp -d)
xvfb=
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT

# -displayfd: the server picks a free display and writes it once ready.
mkdir -p /tmp/.X11-unix 2>/dev/null || true
Xvfb -displayfd 1 -screen 0 "$screen" -nolisten tcp >"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb=$!
for _ in $(seq 300); do
    [ -s "$tmp/display" ] && break
    kill -0 "$xvfb" 2>/dev/null || { cat "$tmp/xvfb.log"; exit 1; }
    sleep 0.1
done
[ -s "$tmp/display" ] || { echo "Xvfb did not start"; cat "$tmp/xvfb.log"; exit 1; }
display=:$(head -n 1 "$tmp/display")

# One run of binary $1 in case $2; prints its CPU seconds per wall second.
one() {
    local b=$1 c=$2 user sys wall
    local -a env=(DISPLAY="$display" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy)
    local -a args=(--game drop --players 2 --demo --seed 7)
    [ -n "${OMBRIX_RENDER:-}" ] && env+=(SDL_RENDER_DRIVER="$OMBRIX_RENDER")
    if [ "$mode" = scanlines ]; then
        args=()
        [ "$c" = off ] && args=(--no-scanlines)
    else
        env+=(SDL_RENDER_VSYNC="$c")
    fi
    # SIGTERM arrives as a quit event: the run ends as if the window closed.
    env "${env[@]}" /usr/bin/time -f '%U %S %e' -o "$tmp/time" \
        timeout -s TERM "$seconds" "$b" "${args[@]}" >/dev/null 2>&1 || true
    read -r user sys wall < <(tail -n 1 "$tmp/time")
    awk -v u="$user" -v s="$sys" -v w="$wall" 'BEGIN { printf "%.3f\n", (u + s) / w }'
}

# "median (lowest-highest)" of the numbers on standard input.
summary() {
    sort -g | awk '{ v[NR] = $1 } END {
        m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        printf "%.3f (%.3f-%.3f)", m, v[1], v[NR] }'
}

bins=("$bin")
[ -n "$other" ] && bins+=("$other")
label() {
    case $1 in
        1) echo "vsync on" ;;
        0) echo "vsync off" ;;
        *) echo "scanlines $1" ;;
    esac
}
echo "load average at start: $(cut -d ' ' -f 1-3 /proc/loadavg)"
for r in $(seq "$runs"); do
    for c in "${cases[@]}"; do
        for i in "${!bins[@]}"; do
            v=$(one "${bins[$i]}" "$c")
            echo "$v" >>"$tmp/$i-$c"
            printf '%s, %s, run %d: %s CPU s per wall s\n' "${bins[$i]}" "$(label "$c")" "$r" "$v"
        done
    done
done
echo "load average at end: $(cut -d ' ' -f 1-3 /proc/loadavg)"
for i in "${!bins[@]}"; do
    a=$(summary <"$tmp/$i-${cases[0]}")
    b=$(summary <"$tmp/$i-${cases[1]}")
    awk -v n="${bins[$i]}" -v a="$a" -v b="$b" -v la="$(label "${cases[0]}")" \
        -v lb="$(label "${cases[1]}")" -v e="$expect" 'BEGIN {
        split(a, x, " "); split(b, y, " ")
        printf "%s: %s %s, %s %s; %s / %s: %.2f (%s)\n", n, la, a, lb, b, la, lb, x[1] / y[1], e }'
done
