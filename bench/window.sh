#!/usr/bin/env bash
# Whole-process cost of showing the picture: CPU seconds per wall second of
# the program and of the X server (Xvfb, with openbox as the window manager)
# while the two-player drop demo runs, for each renderer SDL has here:
#   fullscreen   1920x1080 (F11), the picture at scale 4 with scanlines
#   window       960x720, scale 3 with scanlines
#   minimised    the window iconified: it should cost next to nothing
# A second binary (say the build before a change) runs in turn with the
# first, case by case, so that both see the same load; --runs N repeats
# every case N times and prints the median and the spread.
#   bench/window.sh [--runs N] [--renderers "opengl software"] [path/to/ombrix [seconds [other]]]
# With --scanlines, the launcher in a 1920x1080 screen with scanlines on and
# off (--no-scanlines), which should cost at most 10 % on top.
set -euo pipefail
mode=cases
runs=1
renderers="opengl opengles2 software"
while [ $# -gt 0 ]; do
    case $1 in
        --scanlines) mode=scanlines; shift ;;
        --runs) runs=$2; shift 2 ;;
        --renderers) renderers=$2; shift 2 ;;
        *) break ;;
    esac
done
bin=${1:-build/release/ombrix}
seconds=${2:-8}
other=${3:-}
[ -x "$bin" ] || { echo "no ombrix binary at $bin (build it first)"; exit 1; }
[ -z "$other" ] || [ -x "$other" ] || { echo "no ombrix binary at $other"; exit 1; }
# shellcheck source=tools/x-screen.sh
. "$(dirname "$0")/../tools/x-screen.sh"
for t in Xvfb openbox xprop xdotool; do
    command -v $t >/dev/null || { echo "needs $t"; exit 1; }
done

tmp=$(mktemp -d)
cleanup() {
    stop_screen
    rm -rf "$tmp"
}
trap cleanup EXIT
start_screen 1920x1080 "$tmp" || exit 1

# CPU clock ticks (user and system, all threads) of process $1 so far.
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# The window of process $1, once it is shown.
window_of() {
    local w
    for _ in $(seq 100); do
        w=$(xdotool search --pid "$1" --onlyvisible --name ombrix 2>/dev/null | head -n 1) || true
        [ -n "$w" ] && { echo "$w"; return; }
        sleep 0.1
    done
}

# One run of binary $1 with renderer $2 in case $3; prints the program's
# and the server's CPU seconds per wall second.
one() {
    local b=$1 r=$2 c=$3 pid win p0 x0 t0 p1 x1 t1
    local -a args=(--game drop --players 2 --demo --seed 7)
    if [ "$mode" = scanlines ]; then
        args=()
        [ "$c" = off ] && args=(--no-scanlines)
    fi
    SDL_RENDER_DRIVER=$r SDL_AUDIODRIVER=dummy "$b" "${args[@]}" >/dev/null 2>&1 &
    pid=$!
    win=$(window_of "$pid")
    if [ -n "$win" ]; then
        case $c in
            fullscreen) xdotool windowactivate --sync "$win" key F11 2>/dev/null || true ;;
            minimised) xdotool windowminimize --sync "$win" 2>/dev/null || true ;;
        esac
    fi
    sleep 2  # start-up and the change of size are not counted
    p0=$(ticks "$pid") x0=$(ticks "$screen_xvfb") t0=$(date +%s.%N)
    sleep "$seconds"
    p1=$(ticks "$pid") x1=$(ticks "$screen_xvfb") t1=$(date +%s.%N)
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    awk -v p=$((p1 - p0)) -v x=$((x1 - x0)) -v t0="$t0" -v t1="$t1" -v hz="$(getconf CLK_TCK)" \
        'BEGIN { w = t1 - t0; printf "%.3f %.3f\n", p / hz / w, (p + x) / hz / w }'
}

# "median (lowest-highest)" of the numbers on standard input.
summary() {
    sort -g | awk '{ v[NR] = $1 } END {
        m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        printf "%.3f (%.3f-%.3f)", m, v[1], v[NR] }'
}

if [ "$mode" = scanlines ]; then
    cases=(on off)
else
    cases=(fullscreen window minimised)
fi
bins=("$bin")
[ -n "$other" ] && bins+=("$other")
echo "load average at start: $(cut -d ' ' -f 1-3 /proc/loadavg)"
for n in $(seq "$runs"); do
    for r in $renderers; do
        for c in "${cases[@]}"; do
            for i in "${!bins[@]}"; do
                read -r prog both < <(one "${bins[$i]}" "$r" "$c")
                echo "$prog" >>"$tmp/$i-$r-$c-prog"
                echo "$both" >>"$tmp/$i-$r-$c-both"
                printf '%s, %s, %s, run %d: program %s, with X %s CPU s per wall s\n' \
                    "${bins[$i]}" "$r" "$c" "$n" "$prog" "$both"
            done
        done
    done
done
echo "load average at end: $(cut -d ' ' -f 1-3 /proc/loadavg)"
echo
echo "CPU s per wall s, median (lowest-highest) of $runs run(s), program / program and X server:"
for r in $renderers; do
    for c in "${cases[@]}"; do
        for i in "${!bins[@]}"; do
            printf '%-10s %-11s %-40s %s / %s\n' "$r" "$c" "${bins[$i]}" \
                "$(summary <"$tmp/$i-$r-$c-prog")" "$(summary <"$tmp/$i-$r-$c-both")"
        done
    done
done
if [ "$mode" != scanlines ]; then
    echo "targets: fullscreen 0.08 / 0.15, window 0.04 for the program, minimised 0.01"
fi
