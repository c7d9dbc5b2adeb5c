#!/bin/sh
# Makes the sample picture example.jpg: a photograph-like landscape (sky with clouds and a sun
# glow, distant and near hills with a grass texture, fine grain). Run once; the result is
# committed. Needs ImageMagick (convert). Seeds are fixed, so the picture is reproducible.
set -eu
out="${1:-$(dirname "$0")/content/Files/App/example.jpg}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
W=1024 H=768

# Sky: deep blue at the top to a hazy pale blue at the horizon, with a warm glow on the right.
convert -size ${W}x${H} gradient:'#2f64a8'-'#d9e6ef' "$work/sky.png"
convert -size ${W}x${H} radial-gradient:'#fff3d6'-none -crop 1024x768+300+60 +repage \
  -resize ${W}x${H}! "$work/glow.png"
convert "$work/sky.png" "$work/glow.png" -compose over -composite "$work/sky2.png"

# Clouds: fractal plasma, softened and kept to its bright parts, screened over the sky.
convert -seed 11 -size ${W}x${H} plasma:fractal -colorspace gray -blur 0x6 \
  -level 55%,85% "$work/clouds.png"
convert "$work/sky2.png" "$work/clouds.png" -compose screen -composite "$work/sky3.png"

# Distant hills: a bluish ridge line.
convert -size ${W}x${H} xc:black -fill white -draw "polygon 0,470 $(awk -v w=$W 'BEGIN{for(x=0;x<=w;x+=16){y=455+28*sin(x/95)+14*sin(x/31+1.3)+8*sin(x/13); printf "%d,%d ", x, y}}') $W,$H 0,$H" \
  -blur 0x1 "$work/far_mask.png"
convert -size ${W}x${H} gradient:'#5f7f8f'-'#3f5f5a' "$work/far_color.png"

# Near hills: green grass with a fractal texture, darker towards the viewer.
convert -size ${W}x${H} xc:black -fill white -draw "polygon 0,560 $(awk -v w=$W 'BEGIN{for(x=0;x<=w;x+=16){y=545-45*sin(x/170+0.4)+12*sin(x/47)+5*sin(x/11); printf "%d,%d ", x, y}}') $W,$H 0,$H" \
  -blur 0x1 "$work/near_mask.png"
convert -seed 23 -size ${W}x${H} plasma:fractal -colorspace gray -blur 0x1 -auto-level \
  +level-colors '#23471a','#86b04c' "$work/grass.png"
convert -size ${W}x${H} gradient:'#ffffff'-'#5a5a5a' "$work/shade.png"
convert "$work/grass.png" "$work/shade.png" -compose multiply -composite "$work/near_color.png"

convert "$work/sky3.png" \
  "$work/far_color.png" "$work/far_mask.png" -compose over -composite \
  "$work/near_color.png" "$work/near_mask.png" -compose over -composite \
  -seed 5 -attenuate 0.35 +noise Gaussian \
  -sampling-factor 4:2:0 -quality 85 -strip "$out"
echo "made $out"
