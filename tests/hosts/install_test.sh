#!/usr/bin/env bash
# scripts/install.sh into a throw-away home: everything lands where hosts
# look (lilv finds the LV2 bundle through its default path, ~/.lv2), the
# installed commands run, and --uninstall removes exactly what was installed,
# leaving other plug-ins and programs in the same folders alone.
# usage: install_test.sh REPO_DIR BUILD_DIR
set -euo pipefail

repo="$1"
build="$2"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT

failures=0
check() {
    local what="$1"; shift
    if "$@"; then
        echo "ok: $what"
    else
        echo "FAILED: $what"
        failures=$((failures + 1))
    fi
}

# Someone else's things, which must survive.
mkdir -p "$home/.vst3/Other.vst3" "$home/.lv2/other.lv2" "$home/.local/bin" "$home/.local/share/applications"
touch "$home/.local/bin/other-tool" "$home/.local/share/applications/other.desktop"

HOME="$home" BUILD_DIR="$build" bash "$repo/scripts/install.sh" > "$home/install.log"

product="Tavrin Sorvel 2 Pro"
installed=(
    "$home/.vst3/$product.vst3/Contents/x86_64-linux/$product.so"
    "$home/.lv2/$product.lv2/manifest.ttl"
    "$home/.lv2/$product.lv2/dsp.ttl"
    "$home/.lv2/$product.lv2/lib$product.so"
    "$home/.local/bin/tavrin-sorvel-2-pro"
    "$home/.local/bin/tavrin-render"
    "$home/.local/share/applications/tavrin-sorvel-2-pro.desktop"
    "$home/.local/share/icons/hicolor/256x256/apps/tavrin-sorvel-2-pro.png"
)
for path in "${installed[@]}"; do
    check "installed ${path#"$home"/}" test -e "$path"
done
check "the Standalone is executable" test -x "$home/.local/bin/tavrin-sorvel-2-pro"
check "the installed tavrin-render runs" "$home/.local/bin/tavrin-render" --list-presets
check "the desktop entry starts the installed Standalone" \
    grep -qx "Exec=\"$home/.local/bin/tavrin-sorvel-2-pro\"" "$home/.local/share/applications/tavrin-sorvel-2-pro.desktop"
check "the desktop entry names the installed icon" \
    grep -qx "Icon=tavrin-sorvel-2-pro" "$home/.local/share/applications/tavrin-sorvel-2-pro.desktop"
if command -v desktop-file-validate > /dev/null; then
    check "the desktop entry is valid" desktop-file-validate "$home/.local/share/applications/tavrin-sorvel-2-pro.desktop"
fi
if command -v lv2ls > /dev/null; then
    check "lilv's default search path finds the installed LV2 bundle" \
        sh -c 'env -u LV2_PATH HOME="$1" lv2ls | grep -qx urn:tavrin:sorvel2pro' _ "$home"
fi

# Installing again over an existing install is clean.
HOME="$home" BUILD_DIR="$build" bash "$repo/scripts/install.sh" > /dev/null
check "a second install leaves no staging folders" \
    sh -c '! ls -d "$1"/.vst3/*.installing "$1"/.lv2/*.installing 2>/dev/null | grep -q .' _ "$home"

HOME="$home" bash "$repo/scripts/install.sh" --uninstall > /dev/null
for path in "$home/.vst3/$product.vst3" "$home/.lv2/$product.lv2" "$home/.local/bin/tavrin-sorvel-2-pro" \
    "$home/.local/bin/tavrin-render" "$home/.local/share/applications/tavrin-sorvel-2-pro.desktop" \
    "$home/.local/share/icons/hicolor/256x256/apps/tavrin-sorvel-2-pro.png"; do
    check "uninstalled ${path#"$home"/}" test ! -e "$path"
done
for path in "$home/.vst3/Other.vst3" "$home/.lv2/other.lv2" "$home/.local/bin/other-tool" \
    "$home/.local/share/applications/other.desktop"; do
    check "kept ${path#"$home"/}" test -e "$path"
done

exit $((failures > 0))
