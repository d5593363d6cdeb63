# A screen for the scripts that drive real windows, sourced by them:
#   start_screen WxH DIR   Xvfb on a free display, openbox managing it, and
#                          DISPLAY exported; DIR holds the server's files.
#                          screen_xvfb and screen_wm are their pids.
#   stop_screen            stops both, if running.
# Needs Xvfb, openbox and xprop.
screen_xvfb=
screen_wm=

start_screen() {
    local size=$1 dir=$2
    rm -f "$dir/display"
    mkdir -p /tmp/.X11-unix 2>/dev/null || true
    # -displayfd: the server picks a free display and writes it once ready.
    Xvfb -displayfd 1 -screen 0 "${size}x24" -nolisten tcp >"$dir/display" 2>"$dir/xvfb.log" &
    screen_xvfb=$!
    for _ in $(seq 300); do
        [ -s "$dir/display" ] && break
        kill -0 "$screen_xvfb" 2>/dev/null || break
        sleep 0.1
    done
    [ -s "$dir/display" ] || { echo "Xvfb did not start"; cat "$dir/xvfb.log"; return 1; }
    DISPLAY=:$(head -n 1 "$dir/display")
    export DISPLAY
    openbox >/dev/null 2>&1 &
    screen_wm=$!
    # openbox is up once it names itself the window manager on the root: a
    # window mapped before that may never be managed.
    for _ in $(seq 300); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
        sleep 0.1
    done
    echo "openbox did not start"
    return 1
}

stop_screen() {
    local p
    for p in $screen_wm $screen_xvfb; do kill "$p" 2>/dev/null && wait "$p" 2>/dev/null; done
    screen_xvfb=
    screen_wm=
    return 0
}
