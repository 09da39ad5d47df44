#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the Standalone need,
# and only those that are missing. Quiet and quick when nothing is missing.
# `bootstrap.sh fuzz` adds clang and libFuzzer for the fuzz build.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config ccache
    juce-modules-source          # JUCE 7 modules + CMake config (pulls X11, ALSA, freetype, ...)
    libgtest-dev libbenchmark-dev
    xvfb xauth x11-utils xdotool bc imagemagick fonts-dejavu-core fonts-urw-base35 fontconfig   # headless window tests, screenshots, text
    python3                      # sings into the Standalone in its window test; drives the Ardour host tests
    ardour                       # a real DAW, headless (ardour7-lua), hosting the VST3 and the LV2
    openbox                      # a window manager for Ardour's own window in its keyboard test
    sox aubio-tools              # listening and the independent pitch tracker
    lv2-dev sordi lilv-utils liblilv-dev   # LV2 validation and the lilv host tests
)
if [ "${1:-}" = fuzz ]; then
    packages+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

echo "bootstrap: installing ${missing[*]}" >&2
sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
