#!/usr/bin/env bash
# Starts the Standalone app in a real X window (Xvfb) with a sung phrase on its
# audio input, and drives it as a user would: checks that the window shows our
# editor (its size, its colours), that the live pitch graph moves while the
# voice plays and nothing else in the window does, that the view buttons switch
# views, that the mouse wheel over the mixer scrolls the list without editing a
# value, and that each view resizes to its limits. Screenshots of every view at
# its minimum, default and a large size are kept in SHOT_DIR for a person to
# look at.
#
# The audio device is ALSA's `file` device in a private HOME: its capture side
# reads a FIFO that sung_phrase_feed.py fills at real-time pace, its playback
# side is discarded. No sound card is needed.
#
# usage: standalone_window_test.sh APP SHOT_DIR
set -euo pipefail
app="$1"
shots="$2"
here="$(cd "$(dirname "$0")" && pwd)"
mkdir -p "$shots"

source "$here/window_helpers.sh"
require_tools xvfb-run xdotool import python3

run_in_xvfb 1920x1200 <<'INNER'
# A private HOME keeps the app's saved settings out of the user's and the test's
# way, and holds the audio set-up: input unmuted, ALSA's default device reading
# the FIFO.
mkfifo "$home/voice.fifo"
cat > "$home/.asoundrc" <<EOF
pcm.!default {
    type asym
    playback.pcm "null"
    capture.pcm "sungphrase"
    hint { show on description "Sung test phrase in, output discarded" }
}
pcm.sungphrase {
    type file
    slave.pcm "null"
    file "/dev/null"
    infile "$home/voice.fifo"
    format "raw"
}
EOF
mkdir -p "$home/.config"
cat > "$home/.config/Tavrin Sorvel 2 Pro.settings" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
EOF

python3 "$here/sung_phrase_feed.py" "$home/voice.fifo" &
feeder=$!
HOME="$home" "$app" >"$home/app.log" 2>&1 &
pid=$!
cleanup() {
    kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true
    kill "$feeder" 2>/dev/null || true; wait "$feeder" 2>/dev/null || true
    rm -rf "$home"
}
trap cleanup EXIT

find_window
# The pointer rests on the singer's picture, away from the knobs' value bubbles.
xdotool mousemove --window "$win" 100 500
sleep 3   # let it settle: first paint, picture decode, meter timer, a few notes sung

#------------------------------------------------------------------ artwork view
read -r w h < <(geometry)
shot standalone_artwork
echo "artwork view window: ${w}x${h}"
# The editor opens at 1300 x 708; the window adds its title bar (and notice bar, if any).
if [ "$w" -lt 1300 ] || [ "$w" -gt 1340 ] || [ "$h" -lt 708 ] || [ "$h" -gt 820 ]; then
    echo "FAIL: window ${w}x${h} is not the 1300x708 editor plus window chrome" >&2; exit 1
fi
chrome_w=$(( w - 1300 )); chrome_h=$(( h - 708 ))
read -r r g b < <(mean_rgb "$shots/standalone_artwork.png")
echo "artwork mean colour: $r $g $b"
if [ "$r" -le "$g" ] || [ "$r" -le "$b" ] || [ "$r" -gt 120 ]; then
    echo "FAIL: the artwork view should be a dark red face, mean colour is $r $g $b" >&2; exit 1
fi
place_editor 1300 708

# The live pitch graph over the display between the title and the knobs: one
# second later it has moved, and nothing else has but the tuner box.
sleep 1
shot standalone_artwork_1s
read -r gx gy gw gh < <(art_rect 470 237 445 83)
read -r tx ty tw th < <(art_rect 934 58 336 86)
graph_changed=$(changed_pixels "$shots/standalone_artwork.png" "$shots/standalone_artwork_1s.png" \
    -crop "${gw}x${gh}+${gx}+${gy}" +repage)
elsewhere=$(changed_pixels "$shots/standalone_artwork.png" "$shots/standalone_artwork_1s.png" -fill black \
    -draw "rectangle $((gx - 2)),$((gy - 2)) $((gx + gw + 2)),$((gy + gh + 2))" \
    -draw "rectangle $((tx - 2)),$((ty - 2)) $((tx + tw + 2)),$((ty + th + 2))")
echo "one second of singing: $graph_changed pixels changed in the graph, $elsewhere elsewhere (tuner box aside)"
if [ "$graph_changed" -lt 300 ]; then
    echo "FAIL: the pitch graph did not move while a voice played" >&2; exit 1
fi
if [ "$elsewhere" -gt 0 ]; then
    echo "FAIL: something besides the graph and the tuner changed while the voice played" >&2; exit 1
fi

# Hovering a knob shows its value bubble, in the editor's colours.
read -r kx ky kw kh < <(art_rect 789 481 133 133)
xdotool mousemove --window "$win" $(( kx + kw / 2 )) $(( ky + kh / 2 )); sleep 1
shot standalone_artwork_bubble
xdotool mousemove --window "$win" 100 500

# A click on the singer's picture, then Return: the keyboard focus is the
# editor's, not the first control's (TUNE ON, which Return would switch off).
# Then the wheel on the AUTO-TUNE knob, another click on the picture, and
# Ctrl+Z: the knob is back where it was.
read -r ux uy uw uh < <(art_rect 150 150 120 36)
tune_crop=(-crop "${uw}x${uh}+${ux}+${uy}" +repage)
knob_crop=(-crop "${kw}x${kh}+${kx}+${ky}" +repage)
sleep 1   # the knob's value bubble gone
shot standalone_keys_before
click 100 500
xdotool key Return; sleep 1
shot standalone_keys_return
tune_changed=$(changed_pixels "$shots/standalone_keys_before.png" "$shots/standalone_keys_return.png" "${tune_crop[@]}")
echo "a click on the picture, then Return: $tune_changed pixels of TUNE ON changed"
if [ "$tune_changed" -gt 0 ]; then
    echo "FAIL: Return after a click on the picture switched TUNE ON" >&2; exit 1
fi
xdotool mousemove --window "$win" $(( kx + kw / 2 )) $(( ky + kh / 2 )); sleep 0.5
xdotool click --repeat 4 --delay 120 5; sleep 1
xdotool mousemove --window "$win" 100 500; sleep 1
shot standalone_keys_turned
click 100 500
xdotool key ctrl+z; sleep 1
shot standalone_keys_undone
turned=$(changed_pixels "$shots/standalone_keys_before.png" "$shots/standalone_keys_turned.png" "${knob_crop[@]}")
undone=$(changed_pixels "$shots/standalone_keys_before.png" "$shots/standalone_keys_undone.png" "${knob_crop[@]}")
echo "AUTO-TUNE knob: $turned pixels changed by the wheel, $undone after Ctrl+Z"
if [ "$turned" -lt 50 ] || [ "$undone" -gt 0 ]; then
    echo "FAIL: Ctrl+Z after a click on the picture did not take back the wheel on the knob" >&2; exit 1
fi

#------------------------------------------------------------------- panels view
# PRO PANELS sits at (935, 148, 148, 31) in the picture's 1380-wide design space.
read -r px py pw ph < <(art_rect 935 148 148 31)
click $(( px + pw / 2 )) $(( py + ph / 2 ))
read -r w2 h2 < <(geometry)
shot standalone_panels
echo "panels view window: ${w2}x${h2}"
if [ "$w2" -lt 1100 ] || [ "$w2" -gt 1140 ] || [ "$h2" -lt 780 ]; then
    echo "FAIL: PRO PANELS did not switch to the 1100x780 panels view (${w2}x${h2})" >&2; exit 1
fi
place_editor 1100 780
# The AUTO-TUNE panel shows the graph at its right: (400, 30, 201, 180) in the
# panel, which sits at (6, 120).
sleep 1
shot standalone_panels_1s
panel_graph=$(changed_pixels "$shots/standalone_panels.png" "$shots/standalone_panels_1s.png" \
    -crop "201x180+$(( ox + 406 ))+$(( oy + 150 ))" +repage)
echo "panels graph: $panel_graph pixels changed in one second"
if [ "$panel_graph" -lt 200 ]; then
    echo "FAIL: the AUTO-TUNE panel's pitch graph did not move" >&2; exit 1
fi

# Its limits: the window cannot shrink the editor below 900 x 640.
xdotool windowsize "$win" 300 300; sleep 1.5
read -r w3 h3 < <(geometry)
shot standalone_panels_min
echo "panels view at its minimum: editor $(( w3 - chrome_w ))x$(( h3 - chrome_h ))"
if [ $(( w3 - chrome_w )) -ne 900 ] || [ $(( h3 - chrome_h )) -ne 640 ]; then
    echo "FAIL: the panels view's minimum is not 900 x 640" >&2; exit 1
fi
xdotool windowmove "$win" 0 0; xdotool windowsize "$win" $(( 1700 + chrome_w )) $(( 1060 + chrome_h )); sleep 1.5
shot standalone_panels_large
xdotool windowsize "$win" $(( 1100 + chrome_w )) $(( 780 + chrome_h )); sleep 1.5

#-------------------------------------------------------------------- mixer view
# In the panels and mixer views the header's button row is at y = 70, 24 high,
# starting 294 px from the editor's right edge: PRO PANELS/BACK 96 px, a 4 px
# gap, then OPEN MIXER/BACK 96 px.
place_editor 1100 780
click $(( ox + 1100 - 294 + 100 + 48 )) $(( oy + 70 + 12 ))
shot standalone_mixer
changed=$(changed_pixels "$shots/standalone_panels.png" "$shots/standalone_mixer.png")
echo "pixels changed from panels to mixer: $changed"
if [ "${changed%%.*}" -lt 50000 ]; then
    echo "FAIL: OPEN MIXER did not change the view" >&2; exit 1
fi

# The wheel with the pointer over the "Retune Speed" bar (row 11 of the list,
# at y = 120 + 8 + 11 x 28) scrolls the list; scrolled back, the list looks as
# before, so no value changed on the way.
list_crop=(-crop "1060x600+$(( ox + 10 ))+$(( oy + 125 ))" +repage)
xdotool mousemove --window "$win" $(( ox + 6 + 600 )) $(( oy + 120 + 8 + 11 * 28 + 12 )); sleep 0.5
shot standalone_mixer_before_wheel
xdotool click --repeat 6 --delay 80 5; sleep 1
shot standalone_mixer_scrolled
scrolled=$(changed_pixels "$shots/standalone_mixer_before_wheel.png" "$shots/standalone_mixer_scrolled.png" "${list_crop[@]}")
xdotool click --repeat 12 --delay 80 4; sleep 1
shot standalone_mixer_back_up
after=$(changed_pixels "$shots/standalone_mixer_before_wheel.png" "$shots/standalone_mixer_back_up.png" "${list_crop[@]}")
echo "wheel over a bar: $scrolled pixels changed scrolling down, $after after scrolling back up"
if [ "$scrolled" -lt 20000 ]; then
    echo "FAIL: the wheel over a mixer bar did not scroll the list" >&2; exit 1
fi
if [ "$after" -gt 0 ]; then
    echo "FAIL: the mixer list differs after scrolling back: the wheel changed a value" >&2; exit 1
fi

xdotool windowsize "$win" 300 300; sleep 1.5
shot standalone_mixer_min
xdotool windowmove "$win" 0 0; xdotool windowsize "$win" $(( 1700 + chrome_w )) $(( 1060 + chrome_h )); sleep 1.5
shot standalone_mixer_large
read -r w4 h4 < <(geometry)
place_editor $(( w4 - chrome_w )) $(( h4 - chrome_h ))

#------------------------------------------------------------ back to the artwork
# BACK (the second header button) returns to the artwork view at its default size.
click $(( ox + ew - 294 + 100 + 48 )) $(( oy + 70 + 12 ))
read -r w5 h5 < <(geometry)
echo "after BACK: ${w5}x${h5}"
if [ "$w5" -ne "$w" ] || [ "$h5" -ne "$h" ]; then
    echo "FAIL: BACK from the mixer did not return to the artwork view" >&2; exit 1
fi

# Its limits keep the aspect ratio; the smallest is 966 x 526.
xdotool windowsize "$win" 300 300; sleep 1.5
read -r w6 h6 < <(geometry)
shot standalone_artwork_min
echo "artwork view at its minimum: editor $(( w6 - chrome_w ))x$(( h6 - chrome_h ))"
if [ $(( w6 - chrome_w )) -ne 966 ] || [ $(( h6 - chrome_h )) -ne 526 ]; then
    echo "FAIL: the artwork view's minimum is not 966 x 526" >&2; exit 1
fi
xdotool windowmove "$win" 0 0; xdotool windowsize "$win" $(( 1840 + chrome_w )) $(( 1003 + chrome_h )); sleep 1.5
shot standalone_artwork_large
echo "ok"
INNER
