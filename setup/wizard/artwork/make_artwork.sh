#!/usr/bin/env bash
# Renders the wizard's side picture (160 x 320) and the window icon (48 x 48) with ImageMagick.
# The PNG files are committed; run this again only to change the artwork.
set -euo pipefail
cd "$(dirname "$0")"
IM=/usr/bin/convert  # the real ImageMagick, not a stand-in that may come first on PATH
[[ -x $IM ]] || IM=convert
FONT=DejaVu-Sans-Bold
LIGHT=DejaVu-Sans

# The aperture mark: a ring with six blades, drawn around (cx, cy) with radius r.
aperture() {
  local cx=$1 cy=$2 r=$3 colour=$4 width=$5
  local draw="stroke $colour stroke-width $width fill none circle $cx,$cy $((cx + r)),$cy"
  local k
  for k in 0 1 2 3 4 5; do
    draw+=" $(python3 - "$cx" "$cy" "$r" "$k" <<'PY'
import math, sys
cx, cy, r, k = map(float, sys.argv[1:])
a = math.radians(60 * k + 15)
b = math.radians(60 * k + 15 + 95)
x1, y1 = cx + r * math.cos(a), cy + r * math.sin(a)
x2, y2 = cx + 0.42 * r * math.cos(b), cy + 0.42 * r * math.sin(b)
print(f"line {x1:.1f},{y1:.1f} {x2:.1f},{y2:.1f}")
PY
)"
  done
  echo "$draw"
}

# Side picture: a dusk sky over hills, the aperture mark and the product's name.
$IM -size 160x320 gradient:'#0d1b45'-'#e9875a' \
  \( -size 220x220 radial-gradient:'#a8683a'-black -geometry +2+104 \) -compose screen -composite \
  -compose over \
  -fill '#ffe2a8' -draw "circle 112,214 112,196" \
  -fill '#4b2a5ecc' -draw "polygon 0,236 30,214 62,228 96,200 128,222 160,206 160,320 0,320" \
  -fill '#2c1b40e6' -draw "polygon 0,262 24,246 58,258 88,236 120,256 160,240 160,320 0,320" \
  -fill '#160e24' -draw "polygon 0,286 40,270 80,282 118,264 160,280 160,320 0,320" \
  -fill none -draw "$(aperture 80 70 34 '#ffffffd9' 3)" \
  -fill '#ffffff' -font $FONT -pointsize 15 -gravity north -annotate +0+118 'Ampliora' \
  -annotate +0+136 'Zovadiz' \
  -fill '#ffd28a' -pointsize 30 -annotate +0+154 '7' \
  -fill '#ffffffb3' -font $LIGHT -pointsize 10 -gravity south -annotate +0+10 'Quillmark' \
  -strip -define png:exclude-chunks=date,time PNG32:sidepicture.png

# Window icon: the aperture mark on a rounded tile in the same colours.
$IM -size 48x48 xc:none \
  \( -size 48x48 gradient:'#1b2f6e'-'#e9875a' \) \
  \( -size 48x48 xc:none -fill white -draw "roundrectangle 1,1 46,46 9,9" \) \
  -compose over -delete 0 -alpha off -compose copy-opacity -composite -compose over \
  -fill none -draw "$(aperture 24 24 15 '#ffffff' 2.5)" \
  -strip -define png:exclude-chunks=date,time PNG32:windowicon.png

# The picture a wizard falls back to when the application provides none: the same artwork as
# a 256-colour BMP.
$IM sidepicture.png -background '#0d1b45' -flatten -type Palette -colors 256 -compress None BMP3:sidepicture.bmp
