#!/usr/bin/env bash
# The Standalone keeps the settings a user made even when it does not end by
# its close button: a knob is turned, the process is killed (kill -9, so
# nothing at all runs at exit), and the next start shows the knob where it was
# left. The undo keys reach the window before anything in it is clicked. Then
# the Options menu's "Reset to default state" is taken back with UNDO, and
# that too survives a kill. Screenshots stay in SHOT_DIR.
#
# usage: standalone_settings_test.sh APP SHOT_DIR
set -euo pipefail
app="$1"
shots="$2"
here="$(cd "$(dirname "$0")" && pwd)"
mkdir -p "$shots"

source "$here/window_helpers.sh"
require_tools xvfb-run xdotool import openbox xprop

run_in_xvfb 1600x1000 <<'INNER'
# No sound card: ALSA's default device discards what is played and reads silence.
echo 'pcm.!default { type null }' > "$home/.asoundrc"
# A window manager, as on a desktop: it gives a new window the keyboard.
start_window_manager

pid=""
cleanup() {
    if [ -n "$pid" ]; then kill -9 "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
    kill "$wm" 2>/dev/null || true
    rm -rf "$home"
}
trap cleanup EXIT
start_app() {
    HOME="$home" "$app" >"$home/app.log" 2>&1 &
    pid=$!
    find_window
    xdotool mousemove --window "$win" 100 500   # the singer's picture: no value bubble
    sleep 3
    place_editor 1300 708
}

start_app
shot settings_first
# The REVERB knob: six clicks of the wheel up.
read -r kx ky kw kh < <(art_rect 625 369 133 133)
knob=(-crop "${kw}x${kh}+${kx}+${ky}" +repage)
xdotool mousemove --window "$win" $(( kx + kw / 2 )) $(( ky + kh / 2 )); sleep 0.5
xdotool click --repeat 6 --delay 150 4
xdotool mousemove --window "$win" 100 500
sleep 3   # longer than the app takes to save a change
shot settings_turned
turned=$(changed_pixels "$shots/settings_first.png" "$shots/settings_turned.png" "${knob[@]}")
echo "the wheel changed $turned pixels of the knob"
if [ "$turned" -lt 100 ]; then
    echo "FAIL: the wheel did not turn the REVERB knob" >&2; exit 1
fi

# Takes shot NAME and fails with MESSAGE unless the knob in it looks as in
# shot REFERENCE (at most 20 pixels differ); WHAT says when it was taken.
expect_knob_as() {
    local name="$1" reference="$2" what="$3" message="$4" differ
    shot "$name"
    differ=$(changed_pixels "$shots/$reference.png" "$shots/$name.png" "${knob[@]}")
    echo "$what, $differ pixels of the knob differ from $reference"
    if [ "$differ" -gt 20 ]; then
        echo "FAIL: $message" >&2; exit 1
    fi
}
restart_after_kill() {
    kill -9 "$pid"; wait "$pid" 2>/dev/null || true; pid=""
    start_app
}

# Nothing in the window has been clicked: the undo keys still reach it.
xdotool key ctrl+z; sleep 1
expect_knob_as settings_undone_by_key settings_first "after Ctrl+Z" \
    "Ctrl+Z did not reach the window before anything in it was clicked"
xdotool key ctrl+shift+z; sleep 3   # and back, longer than the app takes to save a change
expect_knob_as settings_redone_by_key settings_turned "after Ctrl+Shift+Z" "Ctrl+Shift+Z did not bring the change back"

restart_after_kill
expect_knob_as settings_restarted settings_turned "after kill -9 and a new start" \
    "the turned knob was lost when the app was killed"

# The Options menu's last item, "Reset to default state", puts the knob back
# where it started; UNDO brings the turned knob back, and that is kept too.
xdotool mousemove --window "$win" 40 14 click 1; sleep 1.5   # the wrapper's Options button
xdotool key Up; sleep 0.5; xdotool key Return; sleep 3
xdotool mousemove --window "$win" 100 500; sleep 1
expect_knob_as settings_reset settings_first "after Reset to default state" \
    "Reset to default state did not reset the knob"
read -r ux uy uw uh < <(art_rect 574 182 64 22)
click $(( ux + uw / 2 )) $(( uy + uh / 2 ))   # UNDO
xdotool mousemove --window "$win" 100 500; sleep 3
expect_knob_as settings_undone settings_turned "after UNDO" "UNDO did not take the reset back"
restart_after_kill
expect_knob_as settings_after_undo_restarted settings_turned "after kill -9 and a new start" \
    "the settings brought back by UNDO were lost when the app was killed"
echo "ok"
INNER
