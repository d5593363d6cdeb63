#!/usr/bin/env bash
# Two windows play a whole online game of each kind against each other, as
# two people would: one X server (Xvfb with openbox), a host window and a
# joiner window side by side, the tests' fault relay between them (150 ms
# round trip, up to 5 ms of jitter each way, 5 % loss, 1 % reordering), and
# xdotool typing into each window in turn with player 1's keys until the
# game is really over:
#   drop     both hold Down (and drift sideways) until a well tops out
#   capsule  both hold Down until both bottles are full
#   runner   whoever's turn it is runs right and jumps, into enemies and
#            pits, until both players have lost their last life
# Then the host presses Escape, which ends the session for both. Checks that
# the two recordings are the same apart from their role line, that nothing
# parted, and that a headless replay of each recording ends on the last
# debug line the windows printed; prints each side's summary line.
#   tools/online-windows.sh [--games "ID ..."] [--shots DIR]
#                           [--keep DIR] [path/to/ombrix [path/to/net_relay]]
# --shots DIR keeps each game's mid-game and final screenshots there;
# --keep DIR keeps every log and recording. Each game stops by itself within
# a few minutes; the exit status is 1 when any check failed.
set -euo pipefail
games=''
shots='' keep=''
while [ $# -gt 0 ]; do
    case $1 in
        --games) games=$2; shift 2 ;;
        --shots) shots=$2; shift 2 ;;
        --keep) keep=$2; shift 2 ;;
        *) break ;;
    esac
done
bin=$(realpath "${1:-build/release/ombrix}")
relay=${2:-$(dirname "$bin")/tests/net_relay}
[ -x "$bin" ] || { echo "no ombrix binary at $bin (build it first)"; exit 1; }
# Every game the program has, unless some were named.
[ -n "$games" ] || games=$("$bin" --list-games | cut -f1 | tr '\n' ' ')
[ -x "$relay" ] || { echo "no relay at $relay (build with -DOMBRIX_TESTS=ON)"; exit 1; }
# shellcheck source=tools/x-screen.sh
. "$(dirname "$0")/x-screen.sh"
# A hosting window announces its game on the local network: here, on this
# machine only.
export OMBRIX_LAN_IFACE=${OMBRIX_LAN_IFACE:-127.0.0.1}
# shellcheck source=tools/wait.sh
. "$(dirname "$0")/wait.sh"
for t in Xvfb openbox xdotool xprop import python3; do
    command -v $t >/dev/null || { echo "needs $t"; exit 1; }
done
[ -n "$shots" ] && mkdir -p "$shots"
[ -n "$keep" ] && mkdir -p "$keep"

# The longest a game may take before it counts as failed, in seconds.
budget=240
tmp=$(mktemp -d)
pids=()
stop_all() {
    local p
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
    pids=()
}
trap 'stop_all; rm -rf "$tmp"' EXIT
trap 'exit 130' INT TERM
failed=0
fail() { echo "FAIL ($game): $*"; failed=1; }

# The shown window of process $1 (30 s at most).
window_of() {
    local w
    for _ in $(seq 300); do
        w=$(xdotool search --all --pid "$1" --onlyvisible --name ombrix 2>/dev/null | head -n 1) || true
        [ -n "$w" ] && { echo "$w"; return; }
        sleep 0.1
    done
    echo "no window for process $1" >&2
    return 1
}

last_debug() { grep '^\[f' "$1" | tail -n 1; }

# Holds keys $2... in window $1 for $hold seconds, meanwhile pressing $taps
# (a key name) for $tap_len seconds every $tap_every seconds. Focus moves to
# the window first: an SDL window reads only the keys of the focus.
hold=0.6 taps='' tap_len=0.1 tap_every=0.3
play_in() {
    local w=$1 k
    shift
    xdotool windowactivate --sync "$w" 2>/dev/null || return 0
    for k in "$@"; do xdotool keydown --delay 0 "$k"; done
    if [ -n "$taps" ]; then
        local t=0
        while awk -v t="$t" -v h="$hold" 'BEGIN { exit !(t < h) }'; do
            xdotool keydown --delay 0 "$taps"
            sleep "$tap_len"
            xdotool keyup --delay 0 "$taps"
            sleep "$tap_every"
            t=$(awk -v t="$t" -v e="$tap_every" -v l="$tap_len" 'BEGIN { print t + e + l }')
        done
    else
        sleep "$hold"
    fi
    for k in "$@"; do xdotool keyup --delay 0 "$k"; done
}

# Whether the game in the windows is over, from what the host printed (and
# for the capsule bottles, which the debug line does not show, from the
# picture of a headless replay of the recording so far).
over() {
    case $game in
        drop) last_debug "$tmp/host.err" | grep -q 'over=1' ;;
        runner)
            # Each player has lost a last life (a moment later the course
            # starts again from the top).
            grep '^\[f' "$tmp/host.err" | awk '
                / lives=0 won=0 dead=1 p=1 / { one = 1 }
                / lives=0 won=0 dead=1 p=2 / { two = 1 }
                END { exit !(one && two) }' ;;
        capsule) bottles_full "$tmp/host.rec" ;;
    esac
}

# Both bottles show BOTTLE FULL at the last step recorded in $1 (closed or
# still being written): a headless replay of it draws that step.
bottles_full() {
    local steps
    steps=$(python3 - "$1" "$tmp/partial.rec" <<'EOF'
import sys
lines = open(sys.argv[1]).read().split('\n')[:-1]  # whole lines only
steps, out = 0, []
for l in lines:
    f = l.split()
    if not f or f[0] == 'end':
        continue
    out.append(l)
    if len(f) == 3 and f[1] != 'check' and f[0][0].isdigit():
        steps = int(f[0].split('-')[-1]) + 1
open(sys.argv[2], 'w').write('\n'.join(out) + '\nend %d\n' % steps)
print(steps)
EOF
    )
    [ "$steps" -gt 0 ] || return 1
    "$bin" --replay "$tmp/partial.rec" --headless --shot "$tmp/partial.ppm" \
        --shot-at $((steps - 1)) >/dev/null 2>&1 || return 1
    python3 - "$tmp/partial.ppm" <<'EOF'
import sys
data = open(sys.argv[1], 'rb').read()
head = b'P6\n320 240\n255\n'
px = data[len(head):]
if not data.startswith(head) or len(px) != 320 * 240 * 3:
    sys.exit(1)
def red(x, y):
    r, g, b = px[3 * (y * 320 + x):3 * (y * 320 + x) + 3]
    return r > 150 and g < 110 and b < 110
# The frame of the banner under each bottle: its top edge is at y 192.
sides = [any(red(x, 192) for x in range(lo, hi)) for lo, hi in ((20, 140), (180, 300))]
sys.exit(0 if all(sides) else 1)
EOF
}

# Waits for a line matching $2 in file $1 (30 s at most).
wait_line() {
    for _ in $(seq 600); do
        grep -q "$2" "$1" 2>/dev/null && return 0
        sleep 0.05
    done
    echo "no '$2' in $1 after 30 s" >&2
    return 1
}


one_game() {
    local seed=$1 port relay_port host join hw jw start now mid_done=0 turn keys
    rm -f "$tmp"/*.err "$tmp"/*.rec "$tmp"/*.ppm "$tmp"/*.png "$tmp/display"
    start_screen 1400x800 "$tmp" || { fail "no X server"; return; }
    pids+=("$screen_xvfb" "$screen_wm")
    SDL_AUDIODRIVER=dummy "$bin" --host 127.0.0.1:0 --game "$game" --seed "$seed" \
        --record "$tmp/host.rec" --debug 60 2>"$tmp/host.err" &
    host=$!
    pids+=("$host")
    port=$(number_in "$tmp/host.err" "on port " 30) || { fail "the host did not listen"; return; }
    "$relay" --to "$port" --delay 75 --jitter 5 --loss 0.05 --reorder 0.01 \
        --seconds $((budget + 60)) >"$tmp/relay.out" &
    pids+=($!)
    relay_port=$(number_in "$tmp/relay.out" "relay " 30) || { fail "no relay"; return; }
    SDL_AUDIODRIVER=dummy "$bin" --join "127.0.0.1:$relay_port" --record "$tmp/join.rec" \
        --debug 60 2>"$tmp/join.err" &
    join=$!
    pids+=("$join")
    hw=$(window_of "$host") && jw=$(window_of "$join") || { fail "no windows"; return; }
    xdotool windowmove --sync "$hw" 0 40 2>/dev/null || true
    xdotool windowmove --sync "$jw" 700 40 2>/dev/null || true
    # Both sides print step 0 once it is confirmed: the session runs.
    wait_line "$tmp/host.err" '^\[f00000\]' && wait_line "$tmp/join.err" '^\[f00000\]' ||
        { fail "the session did not start"; return; }

    start=$SECONDS
    local i=0
    while ! over; do
        now=$((SECONDS - start))
        [ "$now" -lt "$budget" ] || { fail "the game was not over after $budget s"; break; }
        kill -0 "$host" 2>/dev/null && kill -0 "$join" 2>/dev/null || { fail "a window went away"; break; }
        i=$((i + 1))
        case $game in
            drop)
                # Down to drop, now and then a step to one side and a turn.
                taps='' hold=0.6
                keys=(Down)
                [ $((i % 4)) -eq 1 ] && keys+=(Left)
                [ $((i % 4)) -eq 3 ] && keys+=(Right)
                play_in "$hw" "${keys[@]}"
                play_in "$jw" "${keys[@]}"
                ;;
            capsule)
                taps='' hold=0.6
                play_in "$hw" Down
                play_in "$jw" Down
                ;;
            runner)
                # Only the player whose turn it is moves: type into that window.
                turn=$(last_debug "$tmp/host.err" | sed -n 's/.* p=\([12]\) .*/\1/p')
                # A long press jumps high enough for the pipes.
                taps=x hold=2 tap_len=0.35 tap_every=0.3
                if [ "$turn" = 2 ]; then play_in "$jw" Right; else play_in "$hw" Right; fi
                ;;
        esac
        if [ $mid_done = 0 ] && [ $((SECONDS - start)) -ge 6 ]; then
            import -window root "$tmp/mid.png" 2>/dev/null || true
            mid_done=1
        fi
    done
    local played=$((SECONDS - start))
    # A well or a bottle stays on the screen: the picture waits for the
    # last frames to come in; the runner's end lasts only a second.
    [ "$game" = runner ] || sleep 2
    import -window root "$tmp/end.png" 2>/dev/null || true
    # Escape in the host's window ends the session on both sides; both go
    # back to the online menu, where Escape leads to the launcher and a
    # last Escape closes it.
    xdotool windowactivate --sync "$hw" key Escape 2>/dev/null || true
    wait_line "$tmp/join.err" 'the session ended: the other side quit' ||
        fail "the joiner was not told"
    wait_line "$tmp/host.err" 'online: steps=' || fail "the host did not end"
    xdotool windowactivate --sync "$hw" key Escape key Escape 2>/dev/null || true
    local code=0
    for _ in $(seq 200); do kill -0 "$host" 2>/dev/null || break; sleep 0.1; done
    wait "$host" || code=$?
    [ "$code" = 0 ] || fail "the host exited with $code"
    xdotool windowactivate --sync "$jw" key Escape key Escape 2>/dev/null || true
    for _ in $(seq 200); do kill -0 "$join" 2>/dev/null || break; sleep 0.1; done
    code=0
    wait "$join" || code=$?
    [ "$code" = 0 ] || fail "the joiner exited with $code"
    stop_all

    echo "$game: $played s of play"
    local side summary
    for side in host join; do
        summary=$(grep 'online: steps=' "$tmp/$side.err" | tail -n 1)
        echo "  $side: $summary"
        echo "  $side: last line $(last_debug "$tmp/$side.err" | cut -c 1-100)"
        grep -q 'parted=0 ' <<<"$summary" || fail "$side: something parted (or no summary)"
        if grep -q 'the peers parted' "$tmp/$side.err"; then fail "$side: the peers parted"; fi
    done
    [ -s "$tmp/host.rec" ] || fail "no host recording"
    if ! diff <(grep -v '^online ' "$tmp/host.rec") <(grep -v '^online ' "$tmp/join.rec") \
        >"$tmp/rec.diff"; then
        fail "the recordings differ: $(head -c 400 "$tmp/rec.diff")"
    fi
    for side in host join; do
        "$bin" --replay "$tmp/$side.rec" --headless --debug 60 2>"$tmp/$side.replay" >/dev/null ||
            fail "$side: the replay failed: $(tail -n 2 "$tmp/$side.replay")"
        [ "$(last_debug "$tmp/$side.replay")" = "$(last_debug "$tmp/$side.err")" ] ||
            fail "$side: the replay ends on $(last_debug "$tmp/$side.replay" | cut -c 1-80)"
    done
    echo "  steps recorded: $(sed -n 's/^end //p' "$tmp/host.rec")"
    if [ -n "$shots" ]; then
        cp "$tmp/mid.png" "$shots/$game-mid.png" 2>/dev/null || true
        cp "$tmp/end.png" "$shots/$game-end.png" 2>/dev/null || true
    fi
    if [ -n "$keep" ]; then
        mkdir -p "$keep/$game"
        cp "$tmp"/* "$keep/$game/" 2>/dev/null || true
    fi
}

seed=7
for game in $games; do
    one_game "$seed"
    seed=$((seed + 1))
done
exit "$failed"
