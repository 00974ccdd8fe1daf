#!/usr/bin/env bash
# Draws the application icon: a square of grassland, tiled like a mask's
# pixels in lighter and darker greens, with a few trees scattered over it.
# Writes the 64 x 64, 256-colour picture as velstra2.png (desktop) and
# windows/velstra2.ico (the executable's icon). The outputs are committed, so
# only someone changing the picture needs ImageMagick (Debian's imagemagick).
#
#   packaging/make-icon.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Everything is drawn at four times the size and shrunk at the end, which
# gives smooth edges inside the picture.
S=256
outline='#173f10'

# The landmass: a rounded square with a dark outline.
land="roundrectangle 6,6 249,249 28,28"

# The picture is drawn from ImageMagick vector commands (MVG) gathered in one
# file.
mvg=$work/picture.mvg
draw() { printf '%s\n' "$*" >>"$mvg"; }

# Grass tiles: a 4 x 4 grid of squares in four greens, as a mask's pixels.
greens=('#8bc653' '#9fd466' '#7aba46' '#b0de78')
layout=(1 0 2 1
        3 1 0 2
        0 2 1 3
        2 1 3 0)
for row in 0 1 2 3; do
  for col in 0 1 2 3; do
    x0=$((col * 64)); y0=$((row * 64))
    draw "fill '${greens[${layout[row * 4 + col]}]}' rectangle $x0,$y0 $((x0 + 63)),$((y0 + 63))"
  done
done

# A conifer: shadow, trunk and two tiers of foliage, centred on x with its
# foot at y, h tall.
conifer() {
  local x=$1 y=$2 h=$3
  local w=$((h * 5 / 8)) t=$((h / 8))
  draw "stroke none fill '#00000040' ellipse $((x + t)),$((y - t / 2)) $((w / 2)),$((t + 2)) 0,360"
  draw "fill '#6b4420' rectangle $((x - t / 2)),$((y - h / 4)) $((x + t / 2)),$y"
  draw "fill '#1e6b1c' stroke '$outline' stroke-width 6"
  draw "polygon $((x - w / 2)),$((y - h / 4)) $((x + w / 2)),$((y - h / 4)) $x,$((y - h * 3 / 4))"
  draw "polygon $((x - w * 3 / 8)),$((y - h / 2)) $((x + w * 3 / 8)),$((y - h / 2)) $x,$((y - h))"
  draw "stroke none fill '#3c9131'"
  draw "polygon $x,$((y - h / 4 - 4)) $((x + w / 2 - 8)),$((y - h / 4 - 4)) $x,$((y - h * 3 / 4 + 10))"
  draw "polygon $x,$((y - h / 2 - 4)) $((x + w * 3 / 8 - 7)),$((y - h / 2 - 4)) $x,$((y - h + 10))"
}

# A round tree: shadow, trunk and a crown with a highlight, foot at y.
roundtree() {
  local x=$1 y=$2 r=$3
  local cy=$((y - r * 3 / 2))
  draw "stroke none fill '#00000040' ellipse $((x + r / 3)),$((y - 2)) $((r * 3 / 4)),$((r / 3)) 0,360"
  draw "fill '#6b4420' rectangle $((x - r / 4)),$((y - r)) $((x + r / 4)),$y"
  draw "fill '#237a24' stroke '$outline' stroke-width 6 circle $x,$cy $((x + r)),$cy"
  draw "stroke none fill '#4fae3f' circle $((x - r / 3)),$((cy - r / 3)) $x,$((cy - r / 3))"
}

# Back to front, so nearer trees cover farther ones.
roundtree 176 104 28
conifer 68 116 88
conifer 132 180 64
roundtree 80 220 26
conifer 200 222 80

convert -size ${S}x${S} xc:none -draw "$(cat "$mvg")" "$work/grass.png"

# Cut the grass to the landmass and draw its outline.
convert -size ${S}x${S} xc:black -fill white -draw "$land" "$work/shape.png"
convert "$work/grass.png" "$work/shape.png" -alpha off -compose CopyOpacity -composite \
  -fill none -stroke "$outline" -strokewidth 8 -draw "$land" "$work/big.png"

# Shrink on the outline colour, so the rim blends into the outline rather than
# into black, then give it an on/off transparency (the .ico keeps one bit of
# transparency per pixel) and at most 256 colours.
convert "$work/shape.png" -filter Box -resize 64x64 -threshold 50% "$work/mask.png"
convert "$work/big.png" -background "$outline" -alpha remove -filter Box -resize 64x64 \
  "$work/mask.png" -alpha off -compose CopyOpacity -composite \
  +dither -colors 255 "$work/small.png"

convert "$work/small.png" -strip -define png:exclude-chunks=date,time \
  PNG8:"$here/velstra2.png"
convert "$here/velstra2.png" +dither -type PaletteAlpha -compress None "$here/windows/velstra2.ico"
