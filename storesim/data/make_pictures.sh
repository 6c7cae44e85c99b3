#!/bin/sh
# Regenerates the demo pictures under public/ from the product files.
# Needs ImageMagick's convert and the DejaVu fonts; the generated files are kept
# in the repository, so building storesim does not need either.
set -eu
cd "$(dirname "$0")"
font=DejaVu-Sans-Condensed-Bold
vendor=calder
out=public/vendors/$vendor
mkdir -p "$out"

# Vendor logo: about 150x40, transparent around a rounded badge and the name.
convert -size 150x40 xc:none \
    -fill '#1d4e89' -draw 'roundrectangle 1,3 37,37 8,8' \
    -fill '#f2b134' -draw 'polygon 7,30 19,9 31,30 25,30 19,19 13,30' \
    -font "$font" -pointsize 17 -fill '#1d4e89' -annotate +44+20 'CALDER' \
    -font DejaVu-Sans -pointsize 9 -fill '#4a4a4a' -annotate +45+33 'Simulation Studios' \
    -strip "PNG32:$out/logo_s.png"

# Picture for legacy products.
convert -size 182x100 gradient:'#8a8a8a-#3c3c3c' \
    -fill 'rgba(255,255,255,0.25)' -draw 'rectangle 0,76 182,77' \
    -font "$font" -pointsize 16 -fill white -gravity center -annotate +0-8 'Legacy Product' \
    -font DejaVu-Sans -pointsize 10 -annotate +0+14 'no longer sold' \
    -strip -quality 80 public/legacy.jpg

# One picture per product that is not hidden: a gradient and a motif by category,
# the title below.
for f in vendors/$vendor/products/*.txt; do
    id=$(sed -n 's/^id: *//p' "$f")
    title=$(sed -n 's/^title: *//p' "$f")
    category=$(sed -n 's/^categories: *//p' "$f" | cut -d, -f1)
    hidden=$(sed -n 's/^hidden: *//p' "$f")
    [ -z "$hidden" ] || [ "$hidden" = No ] || continue
    case $category in
        Aircraft) colors='#5aa9e6-#1d4e89'
            motif='polygon 60,30 120,24 126,28 94,32 108,46 100,46 84,34 64,34' ;;
        Scenery) colors='#9ad0ec-#2f6b3b'
            motif='polygon 0,58 40,22 70,46 100,14 150,54 182,36 182,62 0,62' ;;
        Ships) colors='#7cc6d9-#0d3b66'
            motif='polygon 50,44 132,44 120,56 62,56 rectangle 80,30 104,44' ;;
        Trains) colors='#f4d58d-#8d3b2f'
            motif='rectangle 20,50 162,53 rectangle 46,28 136,48' ;;
        Bundles) colors='#f2b134-#a23e48'
            motif='roundrectangle 40,14 104,52 6,6 roundrectangle 78,24 142,60 6,6' ;;
        *) colors='#b8b8d1-#4b4e6d'
            motif='circle 91,34 91,14' ;;
    esac
    mkdir -p "$out/$id"
    convert -size 182x100 gradient:"$colors" \
        -fill 'rgba(255,255,255,0.35)' -draw "$motif" \
        \( -size 174x34 -background none -fill white -font "$font" -gravity center \
           caption:"$title" \) -gravity south -geometry +0+3 -composite \
        -strip -quality 80 "$out/$id/product_main.jpg"
done
