#!/usr/bin/env bash
# Starts the Standalone app. Without a display (no DISPLAY, e.g. over ssh or
# in CI) there is nothing to show a window on, so it renders the built-in demo
# phrase through the processor instead and says where the results are.
#
# usage: run.sh STANDALONE_APP TAVRIN_RENDER [OUT_DIR]
set -euo pipefail
app="$1"
render="$2"
out="${3:-out}"

if [ -n "${DISPLAY:-}" ]; then
    exec "$app"
fi

echo "run: no display (DISPLAY is not set), so instead of the app: the demo phrase through tavrin-render."
mkdir -p "$out"
"$render" --make-demo "$out/demo_in.wav"
# Default settings with hard tuning (retune 0 ms) to the phrase's key, A natural minor.
"$render" --quiet --set retune=0 --set key=A --set scale="Minor (Natural)" \
    --pitch-plot "$out/demo_pitch.png" "$out/demo_in.wav" "$out/demo_out.wav"
echo "  demo phrase:   $out/demo_in.wav"
echo "  hard-tuned:    $out/demo_out.wav"
echo "  pitch plot:    $out/demo_pitch.png"
