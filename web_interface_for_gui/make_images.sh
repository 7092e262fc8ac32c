#!/usr/bin/env bash
# Draws the images of the web site with ImageMagick. Run it here after changing a drawing;
# the GIFs and PNGs are kept in the repository under site/static/images.
set -euo pipefail
cd "$(dirname "$0")/site/static/images"

dark='#1f3b57'
blue='#2b6cb0'
teal='#4fd1c5'
axis='#8fa7bf'

# The emblem: an IV-curve (a tilted ellipse) on axes, on a rounded tile; drawn at 128 px.
emblem() {
    convert -size 128x128 xc:none \
        -fill "$dark" -stroke none -draw "roundrectangle 4,4 123,123 22,22" \
        -stroke "$axis" -strokewidth 5 -draw "line 18,64 110,64" -draw "line 64,18 64,110" \
        -fill none -stroke "$teal" -strokewidth 10 -draw "translate 64,64 rotate -35 ellipse 0,0 46,20 0,360" \
        "$@"
}
emblem -resize 16x16 PNG32:favicon-16x16.png
emblem -resize 32x32 PNG32:favicon-32x32.png
# The header logo sits on the dark header: the emblem without transparency at its edge.
emblem -resize 56x56 -background "$dark" -flatten logo_header.gif

# Backgrounds: the page, the header band, the navigation bar, the left column, the content.
convert -size 1x240 gradient:'#eef2f6'-'#dde4ec' bg_page.gif
convert -size 1x96 gradient:'#24476b'-"$dark" bg_header.gif
convert -size 1x40 gradient:"$blue"-'#245a94' bg_nav.gif
convert -size 220x1 xc:'#f4f7fa' -fill '#d5dee8' -draw "point 219,0" bg_left.gif
convert -size 1x1 xc:white bg_content.gif

# The instrument: a bench case with a screen showing an IV-curve, knobs, and its two probes,
# gray (generator) and blue (receiver). Drawn at twice its size and scaled down.
convert -size 960x600 xc:none \
    -fill '#00000022' -stroke none -draw "roundrectangle 70,470 890,520 30,30" \
    -fill '#d9dee4' -stroke '#9aa5b1' -strokewidth 6 -draw "roundrectangle 80,80 880,470 36,36" \
    -fill '#c3cad3' -stroke none -draw "roundrectangle 96,96 864,140 20,20" \
    -fill "$dark" -stroke '#0f2233' -strokewidth 8 -draw "roundrectangle 130,170 560,430 16,16" \
    -stroke "$axis" -strokewidth 3 -draw "line 150,300 540,300" -draw "line 345,185 345,415" \
    -fill none -stroke "$teal" -strokewidth 10 -draw "translate 345,300 rotate -30 ellipse 0,0 150,55 0,360" \
    -stroke none -fill '#6b7785' -draw "circle 660,220 660,185" -draw "circle 780,220 780,185" \
    -fill '#e8ecf0' -draw "rectangle 656,190 664,215" -draw "rectangle 776,190 784,215" \
    -fill '#48bb78' -draw "circle 630,300 630,288" -fill '#ecc94b' -draw "circle 680,300 680,288" \
    -fill '#9aa5b1' -draw "roundrectangle 610,360 700,420 10,10" \
    -fill "$blue" -draw "roundrectangle 740,360 830,420 10,10" \
    -fill none -stroke '#8a939c' -strokewidth 14 -draw "path 'M 655,420 C 640,520 560,560 430,560'" \
    -stroke "$blue" -draw "path 'M 785,420 C 800,520 850,550 900,540'" \
    -stroke none -fill '#8a939c' -draw "translate 400,560 rotate 180 roundrectangle -40,-14 40,14 12,12" \
    -fill '#5f6b78' -draw "polygon 360,552 320,560 360,568" \
    -fill "$blue" -draw "translate 900,540 rotate -15 roundrectangle -30,-14 40,14 12,12" \
    -resize 480x300 PNG32:K42.png
