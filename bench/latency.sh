#!/usr/bin/env bash
# Input latency of a window under Xvfb (openbox as the window manager): from
# a key press to the return of the present of the first frame that shows it,
# that is the first present after a step that read the key. The program
# prints both ends with OMBRIX_LATENCY_TRACE set; the key's end is SDL's
# event timestamp (taken when the program pumps X's events); the times from
# xdotool's start (an upper bound: it includes starting xdotool) and from its
# return (the key has been sent by then) bracket the key's arrival. The keys are Right
# and Left on the launcher, which move its selection at once. Cases: the
# renderer with and without vsync, and the window surface.
#   bench/latency.sh [path/to/ombrix [keys]]
set -euo pipefail
bin=${1:-build/release/ombrix}
keys=${2:-200}
[ -x "$bin" ] || { echo "no ombrix binary at $bin (build it first)"; exit 1; }
# shellcheck source=tools/x-screen.sh
. "$(dirname "$0")/../tools/x-screen.sh"
for t in Xvfb openbox xprop xdotool python3; do
    command -v $t >/dev/null || { echo "needs $t"; exit 1; }
done

tmp=$(mktemp -d)
cleanup() {
    stop_screen
    rm -rf "$tmp"
}
trap cleanup EXIT
start_screen 1280x1024 "$tmp" || exit 1

# One case: $1 names it, the rest are the environment it runs with.
one() {
    local name=$1 pid win
    shift
    env "$@" OMBRIX_LATENCY_TRACE=1 SDL_AUDIODRIVER=dummy "$bin" --seed 7 \
        >/dev/null 2>"$tmp/$name.err" &
    pid=$!
    win=
    for _ in $(seq 100); do
        win=$(xdotool search --pid "$pid" --onlyvisible --name ombrix 2>/dev/null | head -n 1) ||
            true
        [ -n "$win" ] && break
        sleep 0.1
    done
    [ -n "$win" ] || { echo "$name: no window"; kill "$pid"; return; }
    xdotool windowactivate --sync "$win" 2>/dev/null || true
    sleep 1
    # Keys at uneven gaps, so that they land at every phase of a step.
    python3 - "$keys" >"$tmp/$name.sent" <<'PY'
import random, subprocess, sys, time
random.seed(7)
for i in range(int(sys.argv[1])):
    time.sleep(random.uniform(0.05, 0.12))
    sent = time.monotonic() * 1000.0
    subprocess.run(["xdotool", "key", "Right" if i % 2 == 0 else "Left"], check=True)
    print(f"{sent:.3f} {time.monotonic() * 1000.0:.3f}")
PY
    sleep 0.5
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    python3 - "$name" "$tmp/$name.err" "$tmp/$name.sent" <<'PY'
import sys
name, err, sent = sys.argv[1:4]
keys, presents = [], []
for line in open(err):
    f = line.split()
    if len(f) == 6 and f[1] == "latency":
        (keys if f[2] == "key" else presents).append((len(keys) + len(presents), float(f[3]), int(f[5])))
sends = [[float(x) for x in l.split()] for l in open(sent)]
from_event, from_send, from_return = [], [], []
for k, (order, t, frame) in enumerate(keys):
    shown = next((p for p in presents if p[0] > order and p[2] > frame), None)
    if shown is None:
        continue
    from_event.append(shown[1] - t)
    if len(sends) == len(keys):
        from_send.append(shown[1] - sends[k][0])
        from_return.append(shown[1] - sends[k][1])
def pct(v, q):
    v = sorted(v)
    return v[min(len(v) - 1, int(q * len(v)))]
if not from_event:
    print(f"{name}: no key was seen ({len(keys)} keys, {len(presents)} presents)")
    sys.exit(0)
gaps = [b[1] - a[1] for a, b in zip(presents, presents[1:])]
line = (f"{name:18} keys {len(from_event):4}  from the event: p50 {pct(from_event, .5):5.1f} ms  "
        f"p99 {pct(from_event, .99):5.1f} ms  max {max(from_event):5.1f} ms")
if from_send:
    line += (f"  from xdotool's start: p50 {pct(from_send, .5):5.1f} p99 {pct(from_send, .99):5.1f}"
             f"  from its return: p50 {pct(from_return, .5):5.1f} p99 {pct(from_return, .99):5.1f} ms")
line += f"  presents every {pct(gaps, .5):4.1f} ms (p50)"
print(line)
PY
}

echo "targets: p50 at most 16.7 ms, p99 at most 33.3 ms (from the event)"
one renderer-vsync OMBRIX_PRESENT=renderer SDL_RENDER_VSYNC=1
one renderer-novsync OMBRIX_PRESENT=renderer SDL_RENDER_VSYNC=0
one surface OMBRIX_PRESENT=surface
one software-vsync OMBRIX_PRESENT=renderer SDL_RENDER_DRIVER=software SDL_RENDER_VSYNC=1
