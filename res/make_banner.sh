#!/bin/sh
# Regenerates the checkout dialog's banner (bitmap 1142, 150x34). Black is
# the transparent colour where it is drawn, so the picture is drawn without
# anti-aliasing: no dark fringe shows against the dialog face.
# Needs ImageMagick's convert and the DejaVu fonts.
set -eu
cd "$(dirname "$0")"
convert -size 150x34 xc:black +antialias \
    -fill '#1d4e89' -draw 'roundrectangle 4,6 27,29 4,4' \
    -fill '#f2b134' -draw 'rectangle 10,16 21,25' \
    -fill none -stroke '#f2b134' -strokewidth 2 -draw 'ellipse 15,15 4,5 180,360' -stroke none \
    -fill '#1d4e89' -font DejaVu-Sans-Condensed-Bold -pointsize 13 -annotate +34+17 'Secure Checkout' \
    -fill '#4a4a4a' -font DejaVu-Sans -pointsize 9 -annotate +35+29 'Kestrum Store' \
    -type TrueColor BMP3:checkout_banner.bmp
