#!/usr/bin/env bash
# Installs the built plug-in for the current user, where Linux hosts look:
#   ~/.vst3/Tavrin Sorvel 2 Pro.vst3          VST3 bundle
#   ~/.lv2/Tavrin Sorvel 2 Pro.lv2            LV2 bundle
#   ~/.local/bin/tavrin-sorvel-2-pro          the Standalone application
#   ~/.local/bin/tavrin-render                the offline render command
#   ~/.local/share/applications/tavrin-sorvel-2-pro.desktop
#   ~/.local/share/icons/hicolor/256x256/apps/tavrin-sorvel-2-pro.png
# `install.sh --uninstall` removes exactly these and nothing else (the folders
# themselves stay: other plug-ins live there too).
# BUILD_DIR (default: build) is the CMake build folder to install from.
set -euo pipefail

cd "$(dirname "$0")/.."
mode="install"
case "${1:-}" in
    "") ;;
    --uninstall) mode="uninstall" ;;
    *) echo "usage: $0 [--uninstall]" >&2; exit 2 ;;
esac

if [ -z "${HOME:-}" ] || [ ! -d "$HOME" ]; then
    echo "install: HOME is not set to an existing folder" >&2
    exit 1
fi

build_dir="${BUILD_DIR:-build}"
artefacts="$build_dir/TavrinSorvel2Pro_artefacts/Release"
product="Tavrin Sorvel 2 Pro"

vst3_dir="$HOME/.vst3"
lv2_dir="$HOME/.lv2"
bin_dir="$HOME/.local/bin"
apps_dir="$HOME/.local/share/applications"
icons_dir="$HOME/.local/share/icons/hicolor/256x256/apps"

vst3_target="$vst3_dir/$product.vst3"
lv2_target="$lv2_dir/$product.lv2"
standalone_target="$bin_dir/tavrin-sorvel-2-pro"
render_target="$bin_dir/tavrin-render"
desktop_target="$apps_dir/tavrin-sorvel-2-pro.desktop"
icon_target="$icons_dir/tavrin-sorvel-2-pro.png"

if [ "$mode" = "uninstall" ]; then
    for path in "$vst3_target" "$lv2_target" "$standalone_target" "$render_target" "$desktop_target" "$icon_target"; do
        if [ -e "$path" ] || [ -L "$path" ]; then
            rm -rf -- "$path"
            echo "removed $path"
        fi
    done
    exit 0
fi

sources=(
    "$artefacts/VST3/$product.vst3"
    "$artefacts/LV2/$product.lv2"
    "$artefacts/Standalone/$product"
    "$build_dir/tavrin-render"
)
for source in "${sources[@]}"; do
    if [ ! -e "$source" ]; then
        echo "install: $source is missing; build first (make build)" >&2
        exit 1
    fi
done

mkdir -p "$vst3_dir" "$lv2_dir" "$bin_dir" "$apps_dir" "$icons_dir"

# A bundle is replaced whole, so no file of an older build lingers in it.
install_bundle() {
    local source="$1" target="$2"
    rm -rf -- "$target.installing"
    cp -R -- "$source" "$target.installing"
    rm -rf -- "$target"
    mv -- "$target.installing" "$target"
    echo "installed $target"
}
install_bundle "$artefacts/VST3/$product.vst3" "$vst3_target"
install_bundle "$artefacts/LV2/$product.lv2" "$lv2_target"

install -m 755 "$artefacts/Standalone/$product" "$standalone_target"
echo "installed $standalone_target"
install -m 755 "$build_dir/tavrin-render" "$render_target"
echo "installed $render_target"
install -m 644 resources/icons/tavrin-sorvel-2-pro.png "$icon_target"
echo "installed $icon_target"

cat > "$desktop_target" <<EOF
[Desktop Entry]
Type=Application
Version=1.0
Name=$product
GenericName=Vocal Channel Strip
Comment=Pitch correction, EQ, dynamics, doubler, delay and reverb for vocals
Exec="$standalone_target"
Icon=tavrin-sorvel-2-pro
StartupWMClass=$product
Terminal=false
Categories=AudioVideo;Audio;Music;
Keywords=vocal;autotune;pitch;channel strip;
EOF
echo "installed $desktop_target"

case ":$PATH:" in
    *":$bin_dir:"*) ;;
    *) echo "note: $bin_dir is not on your PATH" ;;
esac
