# Helpers for the Standalone window tests, sourced before and inside their
# Xvfb session. They use the caller's $home (scratch folder), $shots
# (screenshot folder) and $win (the app's window, set by find_window).

# Runs the test script read from stdin in a new Xvfb screen of SIZE (e.g.
# 1600x1000), with $app, $shots and $here set, a scratch folder in $home (the
# script removes it) and these helpers sourced; returns the script's status.
run_in_xvfb() {
    local size="$1" script status=0
    script=$(mktemp)
    {
        printf '%s\n' 'set -euo pipefail' 'app="$1"; shots="$2"; here="$3"' 'home=$(mktemp -d)' \
            'source "$here/window_helpers.sh"'
        cat
    } > "$script"
    xvfb-run -a -s "-screen 0 ${size}x24" bash "$script" "$app" "$shots" "$here" || status=$?
    rm -f "$script"
    return "$status"
}

# Stops with a message unless every program named is installed.
require_tools() {
    local tool
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null; then
            echo "this test needs $* (scripts/bootstrap.sh installs them)" >&2
            exit 1
        fi
    done
}

# Starts openbox as the window manager and sets $wm once it manages the screen
# (it has put its check window on the root), so that the app's window is never
# mapped while the manager is still taking over the screen.
start_window_manager() {
    openbox >/dev/null 2>&1 &
    wm=$!
    for _ in $(seq 1 100); do
        case "$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null)" in *"window id"*) return 0 ;; esac
        sleep 0.1
    done
    echo "FAIL: openbox did not take over the screen within 10 s" >&2
    exit 1
}

# Waits for the app's window to be mapped and sets $win; a window found before
# it is shown cannot be captured. Without one, it reports on the app started as
# $pid and prints the end of its output, if it was sent to $home/app.log.
find_window() {
    win=""
    for _ in $(seq 1 60); do
        win=$(xdotool search --onlyvisible --name '^Tavrin Sorvel 2 Pro$' 2>/dev/null | head -1 || true)
        [ -n "$win" ] && break
        sleep 0.5
    done
    [ -n "$win" ] && return 0
    echo "FAIL: no window named 'Tavrin Sorvel 2 Pro' appeared" >&2
    # Whether the app made its window and left it unmapped, or made none.
    local w
    for w in $(xdotool search --name 'Tavrin' 2>/dev/null || true); do
        echo "a window $w named '$(xdotool getwindowname "$w" 2>/dev/null || true)':" \
            "$(xwininfo -id "$w" 2>/dev/null | awk -F': *' '/Map State|Absolute upper-left|Width|Height/ {printf "%s %s; ", $1, $2}')" >&2
    done
    # Say whether the app died or is stuck, and what it printed.
    if [ -n "${pid:-}" ]; then
        if kill -0 "$pid" 2>/dev/null; then
            echo "the app (pid $pid) is still running; its threads:" >&2
            grep -H . /proc/"$pid"/task/*/wchan 2>/dev/null | sed 's|/proc/[0-9]*/task/||; s|/wchan:| |' >&2 || true
        else
            echo "the app (pid $pid) has exited" >&2
        fi
    fi
    [ -f "$home/app.log" ] && tail -n 40 "$home/app.log" >&2
    exit 1
}

geometry() { xwininfo -id "$win" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}'; }
# ImageMagick's own tools, not wrappers earlier on the PATH.
im_convert=/usr/bin/convert; [ -x "$im_convert" ] || im_convert=convert
im_compare=/usr/bin/compare; [ -x "$im_compare" ] || im_compare=compare
# Mean colour of the whole shot as "r g b" in 0..255.
mean_rgb() { "$im_convert" "$1" -resize 1x1\! -format "%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]\n" info: ; }
# Pixels that differ between two pictures (after optional convert operations on both).
changed_pixels() {
    local a="$1" b="$2"; shift 2
    "$im_convert" "$a" "$@" "$home/a.png"
    "$im_convert" "$b" "$@" "$home/b.png"
    local n
    n=$("$im_compare" -metric AE -fuzz 4% "$home/a.png" "$home/b.png" null: 2>&1 || true)
    echo "${n%%.*}"
}
# The X server may refuse a capture for a moment while the window is being
# redrawn or remapped ("Resource temporarily unavailable"): try again briefly.
shot() {
    local try
    for try in 1 2 3 4 5; do
        import -window "$win" "$shots/$1.png" 2>"$home/import.err" && return 0
        sleep 0.5
    done
    cat "$home/import.err" >&2
    echo "FAIL: could not capture the window for $1" >&2
    exit 1
}
click() { xdotool mousemove --window "$win" "$1" "$2" click 1; sleep 1.5; }
# x y w h of a design rectangle of the 1380-wide artwork, in window pixels.
art_rect() {
    local s; s=$(echo "$ew / 1380" | bc -l)
    printf '%.0f %.0f %.0f %.0f\n' "$(echo "$ox + $1 * $s" | bc -l)" "$(echo "$oy + $2 * $s" | bc -l)" \
        "$(echo "$3 * $s" | bc -l)" "$(echo "$4 * $s" | bc -l)"
}
# Where the editor of size ew x eh sits: at the bottom of the window, below the wrapper's bars.
place_editor() {
    local ww hh
    ew=$1; eh=$2
    read -r ww hh < <(geometry)
    ox=$(( (ww - ew) / 2 )); oy=$(( hh - eh - (ww - ew) / 2 ))
}

