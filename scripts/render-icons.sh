#!/usr/bin/env bash
# Renders the application icon's fixed sizes from data/icons/zerdan.svg into
# data/icons/zerdan-<size>.png. The PNGs are committed, so building needs no SVG renderer;
# run this after changing the SVG (needs rsvg-convert: apt-get install librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/.."

sizes=(16 24 32 48 64 128 256)

if ! command -v rsvg-convert >/dev/null; then
  echo "render-icons: rsvg-convert not found; install it with: apt-get install librsvg2-bin" >&2
  exit 1
fi

for s in "${sizes[@]}"; do
  rsvg-convert --width "$s" --height "$s" --format png \
    --output "data/icons/zerdan-$s.png" data/icons/zerdan.svg
done
echo "render-icons: wrote ${sizes[*]} px into data/icons/"
