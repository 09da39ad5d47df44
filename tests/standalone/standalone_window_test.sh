#!/usr/bin/env bash
# Starts the Standalone app in a real X window (Xvfb, no audio device), waits for
# it to settle, and checks that the window shows our editor: its size, its
# colours, and that the view buttons switch views. Screenshots are kept in
# SHOT_DIR for a person to look at.
#
# usage: standalone_window_test.sh APP SHOT_DIR
set -euo pipefail
app="$1"
shots="$2"
mkdir -p "$shots"

if ! command -v xvfb-run >/dev/null || ! command -v xdotool >/dev/null || ! command -v import >/dev/null; then
    echo "standalone window test needs xvfb-run, xdotool and imagemagick (scripts/bootstrap.sh installs them)" >&2
    exit 1
fi

inner=$(mktemp)
trap 'rm -f "$inner"' EXIT
cat > "$inner" <<'INNER'
set -euo pipefail
app="$1"; shots="$2"
home=$(mktemp -d)
# A private HOME keeps the app's saved settings out of the user's and the test's way.
HOME="$home" "$app" >/dev/null 2>&1 &
pid=$!
cleanup() { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$home"; }
trap cleanup EXIT

win=""
for _ in $(seq 1 60); do
    win=$(xdotool search --name '^Tavrin Sorvel 2 Pro$' 2>/dev/null | head -1 || true)
    [ -n "$win" ] && break
    sleep 0.5
done
[ -n "$win" ] || { echo "FAIL: no window named 'Tavrin Sorvel 2 Pro' appeared" >&2; exit 1; }
sleep 3   # let it settle: first paint, picture decode, meter timer

geometry() { xwininfo -id "$win" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}'; }
# Mean colour of the whole shot as "r g b" in 0..255.
# ImageMagick's own convert, not a wrapper earlier on the PATH.
im_convert=/usr/bin/convert; [ -x "$im_convert" ] || im_convert=convert
mean_rgb() { "$im_convert" "$1" -resize 1x1\! -format "%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]\n" info: ; }

read -r w h < <(geometry)
import -window "$win" "$shots/standalone_artwork.png"
echo "artwork view window: ${w}x${h}"
# The editor opens at 1300 x 708; the window adds its title bar and notice bar.
if [ "$w" -lt 1300 ] || [ "$w" -gt 1340 ] || [ "$h" -lt 708 ] || [ "$h" -gt 820 ]; then
    echo "FAIL: window ${w}x${h} is not the 1300x708 editor plus window chrome" >&2; exit 1
fi
read -r r g b < <(mean_rgb "$shots/standalone_artwork.png")
echo "artwork mean colour: $r $g $b"
if [ "$r" -le "$g" ] || [ "$r" -le "$b" ] || [ "$r" -gt 120 ]; then
    echo "FAIL: the artwork view should be a dark red face, mean colour is $r $g $b" >&2; exit 1
fi

# The editor sits at the bottom of the window, below the wrapper's bars.
ox=$(( (w - 1300) / 2 )); oy=$(( h - 708 - (w - 1300) / 2 ))
scale=$(echo "1300 / 1380" | bc -l)
click() { xdotool mousemove --window "$win" "$1" "$2" click 1; sleep 1.5; }

# PRO PANELS sits at (935, 148, 148, 31) in the picture's 1380-wide design space.
click "$(printf '%.0f' "$(echo "$ox + (935 + 74) * $scale" | bc -l)")" \
      "$(printf '%.0f' "$(echo "$oy + (148 + 15) * $scale" | bc -l)")"
read -r w2 h2 < <(geometry)
import -window "$win" "$shots/standalone_panels.png"
echo "panels view window: ${w2}x${h2}"
if [ "$w2" -lt 1100 ] || [ "$w2" -gt 1140 ] || [ "$h2" -lt 780 ]; then
    echo "FAIL: PRO PANELS did not switch to the 1100x780 panels view (${w2}x${h2})" >&2; exit 1
fi

# In the panels and mixer views the header's button row is at y = 70, 24 high,
# starting 294 px from the editor's right edge: PRO PANELS/BACK 96 px, a 4 px
# gap, then OPEN MIXER/BACK 96 px.
ox2=$(( (w2 - 1100) / 2 )); oy2=$(( h2 - 780 - (w2 - 1100) / 2 ))
click $(( ox2 + 1100 - 294 + 100 + 48 )) $(( oy2 + 70 + 12 ))
import -window "$win" "$shots/standalone_mixer.png"
changed=$(compare -metric AE -fuzz 10% "$shots/standalone_panels.png" "$shots/standalone_mixer.png" null: 2>&1 || true)
echo "pixels changed from panels to mixer: $changed"
if [ "${changed%%.*}" -lt 50000 ]; then
    echo "FAIL: OPEN MIXER did not change the view" >&2; exit 1
fi

# BACK (same place in the mixer view) returns to the artwork view.
click $(( ox2 + 1100 - 294 + 100 + 48 )) $(( oy2 + 70 + 12 ))
read -r w3 h3 < <(geometry)
echo "after BACK: ${w3}x${h3}"
if [ "$w3" -ne "$w" ] || [ "$h3" -ne "$h" ]; then
    echo "FAIL: BACK from the mixer did not return to the artwork view" >&2; exit 1
fi
echo "ok"
INNER

xvfb-run -a -s "-screen 0 1920x1200x24" bash "$inner" "$app" "$shots"
