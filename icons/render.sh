#!/bin/sh
# Renders the application icon from tavolo.svg into the sizes the program and the
# packages use. Needs rsvg-convert (librsvg2-bin), convert (imagemagick) and png2icns
# (icnsutils). Run from anywhere; the rendered files are committed.
set -eu
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

rsvg-convert -w 32 -h 32 tavolo.svg -o 32x32.png
rsvg-convert -w 128 -h 128 tavolo.svg -o 128x128.png
rsvg-convert -w 256 -h 256 tavolo.svg -o 128x128@2x.png
for size in 16 48 512; do
  rsvg-convert -w "$size" -h "$size" tavolo.svg -o "$tmp/$size.png"
done

convert "$tmp/16.png" 32x32.png "$tmp/48.png" 128x128@2x.png icon.ico
png2icns icon.icns "$tmp/16.png" 32x32.png 128x128.png 128x128@2x.png "$tmp/512.png" >/dev/null
