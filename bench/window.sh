#!/usr/bin/env bash
# Whole-process cost of a windowed run: CPU seconds per wall second of a
# 10 s run of the two-player drop demo in a window of its own X server
# (Xvfb), with vertical sync on and off. Paced by its own step clock, the
# program should cost about the same either way.
#   bench/window.sh [path/to/ombrix] [seconds]   (OMBRIX_RENDER=software picks a renderer)
set -euo pipefail
bin=${1:-build/release/ombrix}
seconds=${2:-10}
[ -x "$bin" ] || { echo "no ombrix binary at $bin (build it first)"; exit 1; }
command -v Xvfb >/dev/null || { echo "needs Xvfb (apt-get install xvfb)"; exit 1; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (apt-get install time)"; exit 1; }

tmp=$(mktemp -d)
xvfb=
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT

# -displayfd: the server picks a free display and writes it once ready.
mkdir -p /tmp/.X11-unix 2>/dev/null || true
Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp >"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb=$!
for _ in $(seq 300); do
    [ -s "$tmp/display" ] && break
    kill -0 "$xvfb" 2>/dev/null || { cat "$tmp/xvfb.log"; exit 1; }
    sleep 0.1
done
[ -s "$tmp/display" ] || { echo "Xvfb did not start"; cat "$tmp/xvfb.log"; exit 1; }
display=:$(head -n 1 "$tmp/display")

declare -A per_wall
for vsync in 1 0; do
    # SIGTERM arrives as a quit event: the run ends as if the window closed.
    env DISPLAY=$display SDL_VIDEODRIVER=x11 ${OMBRIX_RENDER:+SDL_RENDER_DRIVER=$OMBRIX_RENDER} SDL_AUDIODRIVER=dummy SDL_RENDER_VSYNC=$vsync \
        /usr/bin/time -f '%U %S %e' -o "$tmp/time" \
        timeout -s TERM "$seconds" "$bin" --game drop --players 2 --demo --seed 7 \
        >/dev/null 2>&1 || true
    read -r user sys wall < <(tail -n 1 "$tmp/time")
    per_wall[$vsync]=$(awk -v u="$user" -v s="$sys" -v w="$wall" 'BEGIN { print (u + s) / w }')
    awk -v v="$vsync" -v u="$user" -v s="$sys" -v w="$wall" 'BEGIN {
        printf "vsync %s: %5.2f s of CPU in %5.2f s: %.3f CPU s per wall s\n",
               (v == 1 ? "on " : "off"), u + s, w, (u + s) / w }'
done
awk -v on="${per_wall[1]}" -v off="${per_wall[0]}" 'BEGIN {
    printf "vsync off / vsync on: %.2f (about 1 when the program paces itself)\n", off / on }'
