#!/usr/bin/env bash
# Cuts the application icon (resources/icons/tavrin-sorvel-2-pro.png, 256 x 256,
# transparent outside the round logo) out of the artwork's logo button, so the
# two stay one picture. Run after the artwork changes; needs ImageMagick.
# The logo's ring is centred at (1442, 318) of the 3840 x 2093 artwork with a
# radius of about 107 pixels.
set -euo pipefail
cd "$(dirname "$0")/.."
convert=/usr/bin/convert; [ -x "$convert" ] || convert=convert
"$convert" resources/tavrin_sorvel_pro_ui.jpg -crop 224x224+1330+206 +repage -resize 256x256 \
    \( -size 256x256 xc:none -fill white -draw "circle 127.5,127.5 127.5,4" \) \
    -compose DstIn -composite -strip PNG32:resources/icons/tavrin-sorvel-2-pro.png
echo "wrote resources/icons/tavrin-sorvel-2-pro.png"
