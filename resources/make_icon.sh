#!/usr/bin/env bash
# Draws the tray icon: a blue speech bubble holding two subtitle lines, at
# 32x32 and 16x16 (each drawn at its own size so the small one stays crisp).
set -euo pipefail
out=${1:-zorvi.ico}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
convert -size 32x32 xc:none \
  -fill '#1E5AA8' -stroke '#0B2F5E' -strokewidth 1 \
  -draw 'roundrectangle 1.5,2.5 30.5,23.5 6,6' \
  -draw 'polygon 7,22 7,30 15,22' \
  -stroke none -fill '#1E5AA8' -draw 'rectangle 8,21 14,23' \
  -fill white -draw 'roundrectangle 6,8 26,10 1,1' -draw 'roundrectangle 9,15 23,17 1,1' \
  PNG32:"$tmp/32.png"
convert -size 16x16 xc:none \
  -fill '#1E5AA8' -stroke '#0B2F5E' -strokewidth 1 \
  -draw 'roundrectangle 0.5,1.5 15.5,11.5 3,3' \
  -draw 'polygon 3,11 3,15 8,11' \
  -stroke none -fill '#1E5AA8' -draw 'rectangle 4,10 7,11' \
  -fill white -draw 'rectangle 3,4 12,4' -draw 'rectangle 5,7 10,7' \
  PNG32:"$tmp/16.png"
convert "$tmp/16.png" "$tmp/32.png" "$out"
