#!/bin/sh
# Regenerates the demo pictures under public/ from the product files.
# Needs ImageMagick's convert and the DejaVu fonts; the generated files are kept
# in the repository, so building storesim does not need either.
# Product pictures are 182x94, the size of the agent's picture area.
set -eu
cd "$(dirname "$0")"
bold=DejaVu-Sans-Condensed-Bold
vendor=calder
out=public/vendors/$vendor
mkdir -p "$out"
width=182
height=94

# Vendor logo: about 150x40, transparent around a rounded badge and the name.
convert -size 150x40 xc:none \
    -fill '#1d4e89' -draw 'roundrectangle 1,3 37,37 8,8' \
    -fill '#f2b134' -draw 'polygon 7,30 19,9 31,30 25,30 19,19 13,30' \
    -font "$bold" -pointsize 17 -fill '#1d4e89' -annotate +44+20 'CALDER' \
    -font DejaVu-Sans -pointsize 9 -fill '#4a4a4a' -annotate +45+33 'Simulation Studios' \
    -strip "PNG32:$out/logo_s.png"

# The scene of a category in drawing primitives, over a sky gradient
# ($1: category, $2: light colour, $3: dark colour).
scene() {
    case $1 in
    Aircraft) cat <<MVG
fill rgba(255,250,220,0.55) circle 150,18 150,6
fill rgba(255,255,255,0.75) ellipse 34,24 18,6 0,360 ellipse 48,20 12,7 0,360
fill rgba(255,255,255,0.6) ellipse 128,50 16,5 0,360 ellipse 140,47 10,6 0,360
fill $3 roundrectangle 58,34 128,43 5,5
polygon 124,34 134,36 136,39 128,43
polygon 62,36 54,20 62,20 74,36
polygon 86,39 108,39 96,56 88,56
fill $2 rectangle 108,36 116,39
MVG
    ;;
    Scenery) cat <<MVG
fill rgba(255,255,255,0.5) circle 36,16 36,8
fill $2 polygon 0,60 34,22 58,44 92,12 130,50 150,34 182,58 182,62 0,62
fill rgba(255,255,255,0.85) polygon 92,12 84,22 90,20 96,24 100,20
polygon 34,22 28,29 34,27 39,29
fill $3 polygon 0,62 24,46 52,58 84,40 118,60 150,48 182,62
MVG
    ;;
    Ships) cat <<MVG
fill rgba(255,250,220,0.5) circle 30,20 30,10
fill $3 rectangle 0,50 182,62
fill $2 polygon 44,40 142,40 132,54 52,54
rectangle 70,28 112,40 rectangle 96,16 106,28
fill $3 rectangle 74,31 108,34
stroke rgba(255,255,255,0.5) line 10,57 40,57 line 120,59 170,59 line 60,60 90,60
MVG
    ;;
    Trains) cat <<MVG
fill rgba(255,250,220,0.5) circle 150,16 150,6
fill $2 polygon 0,44 40,30 90,40 140,26 182,38 182,62 0,62
fill $3 rectangle 0,55 182,57
roundrectangle 40,30 142,50 4,4 rectangle 124,22 142,32
fill rgba(255,255,255,0.75) rectangle 128,25 138,30
rectangle 50,34 62,40 rectangle 68,34 80,40 rectangle 86,34 98,40 rectangle 104,34 116,40
fill $3 circle 56,52 56,48 circle 72,52 72,48 circle 110,52 110,48 circle 126,52 126,48
MVG
    ;;
    Bundles) cat <<MVG
fill $3 roundrectangle 36,20 96,58 5,5
fill $2 roundrectangle 78,12 146,56 5,5
fill rgba(255,255,255,0.8) rectangle 108,12 116,56 rectangle 78,30 146,37
fill rgba(255,255,255,0.5) rectangle 60,20 66,58
MVG
    ;;
    *) cat <<MVG
fill $3 circle 91,32 91,6
fill $2 circle 91,32 91,14
fill $3 circle 91,32 91,24
fill $2 rectangle 88,2 94,9 rectangle 88,55 94,62 rectangle 61,29 68,35 rectangle 114,29 121,35
polygon 70,13 76,9 81,15 75,19 polygon 112,13 106,9 101,15 107,19
polygon 70,51 76,55 81,49 75,45 polygon 112,51 106,55 101,49 107,45
MVG
    ;;
    esac
}

# A picture: sky, scene, and the title on a band at the bottom.
picture() { # file sky light dark category title
    convert -size ${width}x${height} gradient:"$2" -draw "$(scene "$5" "$3" "$4")" \
        -fill 'rgba(10,20,40,0.55)' -draw "rectangle 0,63 $width,$height" \
        \( -size 174x30 -background none -fill white -font "$bold" -pointsize 11 -gravity center \
           caption:"$6" \) -gravity south -geometry +0+1 -composite \
        -strip -quality 88 "$1"
}

# Picture for legacy products.
convert -size ${width}x${height} gradient:'#8a8a8a-#3c3c3c' \
    -fill 'rgba(255,255,255,0.25)' -draw "rectangle 0,70 $width,71" \
    -font "$bold" -pointsize 16 -fill white -gravity center -annotate +0-8 'Legacy Product' \
    -font DejaVu-Sans -pointsize 10 -annotate +0+14 'no longer sold' \
    -strip -quality 88 public/legacy.jpg

# One picture per product that is not hidden, its scene by category; products
# of one category take the category's two palettes in turn.
for f in vendors/$vendor/products/*.txt; do
    id=$(sed -n 's/^id: *//p' "$f")
    title=$(sed -n 's/^title: *//p' "$f")
    category=$(sed -n 's/^categories: *//p' "$f" | cut -d, -f1)
    hidden=$(sed -n 's/^hidden: *//p' "$f")
    [ -z "$hidden" ] || [ "$hidden" = No ] || continue
    case $category in
        Aircraft) set -- '#8fd3f4-#2d6cb5' '#e8f1f8' '#1b2f4a' '#ffd89b-#3a6ea5' '#e8f1f8' '#22263a' ;;
        Scenery) set -- '#a8dcf0-#5f9fc4' '#7aa387' '#2f5d3a' '#f6c28b-#8a5f8f' '#8c7a9e' '#3d3150' ;;
        Ships) set -- '#bfe6f2-#5fa8c8' '#f4f4f0' '#0d3b66' '#fbd3a0-#e07a5f' '#f7efe6' '#2b2d42' ;;
        Trains) set -- '#f9e3a3-#e6a15c' '#8fae6b' '#5a2a27' '#c9e4f2-#88b6d6' '#7ea07a' '#2f3e46' ;;
        Bundles) set -- '#f7c873-#c4564a' '#fff3dc' '#7a2e3a' '#f7c873-#c4564a' '#fff3dc' '#7a2e3a' ;;
        *) set -- '#c3c7e6-#4b4e8d' '#e9ebf8' '#2f3160' '#b7e1d4-#2f7f7a' '#eaf6f2' '#1f4f4c' ;;
    esac
    key=seen_$(printf %s "$category" | tr -cd 'A-Za-z0-9')
    eval "seen=\${$key:-0}; $key=\$((seen + 1))"
    [ $((seen % 2)) -eq 0 ] || shift 3
    mkdir -p "$out/$id"
    picture "$out/$id/product_main.jpg" "$1" "$2" "$3" "$category" "$title"
done
