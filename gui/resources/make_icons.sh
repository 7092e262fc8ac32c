#!/usr/bin/env bash
# Draws the launcher's icons with ImageMagick: each is drawn at 128 px and scaled down, so
# that the edges come out smooth. Run it here after changing a drawing; the PNGs and
# icon.ico are kept in the repository.
set -euo pipefail
cd "$(dirname "$0")"

blue='#2b6cb0'
dark='#1f3b57'
grey='#5f6b78'

draw() {  # draw NAME SIZE -draw ... : renders at 128 px, writes NAME at SIZE px
    local name=$1 size=$2
    shift 2
    convert -size 128x128 xc:none -strokewidth 10 "$@" -resize "${size}x${size}" "PNG32:$name"
}

# The program: an IV-curve (a tilted ellipse) on axes, on a rounded tile.
draw icon.png 64 \
    -fill "$dark" -stroke none -draw "roundrectangle 4,4 123,123 22,22" \
    -stroke '#8fa7bf' -strokewidth 5 -draw "line 18,64 110,64" -draw "line 64,18 64,110" \
    -fill none -stroke '#4fd1c5' -strokewidth 10 -draw "translate 64,64 rotate -35 ellipse 0,0 46,20 0,360"

# About: an "i" in a circle.
draw about.png 32 \
    -fill "$blue" -stroke none -draw "circle 64,64 64,6" \
    -fill white -draw "circle 64,36 64,26" -draw "roundrectangle 55,52 73,102 6,6"

# Copy: two sheets, one over the other.
draw copy.png 32 \
    -fill white -stroke "$grey" -draw "roundrectangle 14,10 78,92 8,8" \
    -fill white -stroke "$blue" -draw "roundrectangle 48,36 112,118 8,8"

# Language: a globe.
draw language.png 32 \
    -fill '#e8f1fb' -stroke "$blue" -draw "circle 64,64 64,10" \
    -fill none -strokewidth 7 -draw "ellipse 64,64 24,54 0,360" \
    -draw "line 12,64 116,64" -draw "line 22,38 106,38" -draw "line 22,90 106,90"

# Save logs: a disk.
draw save_logs.png 32 \
    -fill "$blue" -stroke none -draw "roundrectangle 10,10 118,118 12,12" \
    -fill white -draw "rectangle 32,10 92,46" -fill "$blue" -draw "rectangle 70,16 84,40" \
    -fill white -draw "roundrectangle 26,68 102,118 6,6" \
    -stroke "$grey" -strokewidth 5 -draw "line 38,84 90,84" -draw "line 38,100 90,100"

# Show logs: a sheet of text lines.
draw show_logs.png 32 \
    -fill white -stroke "$grey" -draw "roundrectangle 20,6 108,122 10,10" \
    -stroke "$blue" -strokewidth 8 -draw "line 38,34 90,34" -draw "line 38,54 90,54" \
    -draw "line 38,74 90,74" -draw "line 38,94 72,94"

# Settings: a gear.
gear="translate 64,64"
for angle in 0 45 90 135; do
    gear+=" push graphic-context rotate $angle rectangle -12,-58 12,58 pop graphic-context"
done
draw settings.png 32 \
    -fill "$grey" -stroke none -draw "$gear" -draw "circle 64,64 64,18" \
    -fill white -draw "circle 64,64 64,46"

# The program icon for systems that want .ico: the same drawing in three sizes.
convert icon.png -define icon:auto-resize=48,32,16 icon.ico
