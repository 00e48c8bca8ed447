#!/bin/sh
# Renders the application icon from tavolo.svg into the sizes the program and the
# packages use. Needs rsvg-convert (librsvg2-bin), convert (imagemagick) and png2icns
# (icnsutils). Run from anywhere; the rendered files are committed.
set -eu
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The sizes the desktop's icon theme asks for; 128x128@2x.png is the 256 one.
for size in 16 24 32 48 64 128; do
  rsvg-convert -w "$size" -h "$size" tavolo.svg -o "${size}x${size}.png"
done
rsvg-convert -w 256 -h 256 tavolo.svg -o 128x128@2x.png
rsvg-convert -w 512 -h 512 tavolo.svg -o "$tmp/512.png"

convert 16x16.png 32x32.png 48x48.png 128x128@2x.png icon.ico
png2icns icon.icns 16x16.png 32x32.png 128x128.png 128x128@2x.png "$tmp/512.png" >/dev/null
