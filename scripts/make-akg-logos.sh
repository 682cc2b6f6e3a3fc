#!/usr/bin/env bash
# Remakes the two plain logos of the agri-environment report form in
# Userdir/Templates: the header 196 x 71 and the footer 382 x 109 pixels,
# baseline JPEG (convert from ImageMagick).
set -eu
cd "$(dirname "$0")/../Userdir"
mkdir -p Templates
convert -size 196x71 xc:'#2f6b3a' -fill '#f2f2e8' -draw 'rectangle 8,8 187,62' \
  -strip -interlace none -quality 90 Templates/akglogo1.jpg
convert -size 382x109 xc:'#f2f2e8' -fill '#2f6b3a' -draw 'rectangle 0,96 381,108' \
  -strip -interlace none -quality 90 Templates/akglogo2.jpg
