#!/usr/bin/env bash
# Shows the calculator on a private X server and saves the screen:
#   screenshot.sh <zerdan> <scale> <out.png> [black|white] [qt6ct colour scheme file]
# The fourth argument is the desktop's colour; the fifth has the qt6ct platform theme give the
# program that colour scheme (for example /usr/share/qt6ct/colors/darker.conf).
set -euo pipefail
program=$1 scale=$2 out=$3 background=${4:-black} scheme=${5:-}
display=:$((90 + RANDOM % 100))
root=-br
[ "$background" = white ] && root=-wr
config=$(mktemp -d)
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp "$root" >/dev/null 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null || true; rm -rf "$config"' EXIT
theme=()
if [ -n "$scheme" ]; then
  mkdir -p "$config/qt6ct"
  printf '[Appearance]\ncolor_scheme_path=%s\ncustom_palette=true\nstyle=Fusion\n' "$scheme" \
    >"$config/qt6ct/qt6ct.conf"
  theme=(XDG_CONFIG_HOME="$config" QT_QPA_PLATFORMTHEME=qt6ct)
fi
sleep 0.5
env "${theme[@]}" DISPLAY="$display" QT_SCALE_FACTOR="$scale" "$program" 2>/dev/null &
app=$!
# Up to ten seconds for the window to be mapped, then a moment for it to paint.
for _ in $(seq 100); do
  DISPLAY=$display xwininfo -root -tree 2>/dev/null | grep -q '"Zerdan 3.0"' && break
  sleep 0.1
done
sleep 0.7
DISPLAY=$display import -window root "$out"
kill "$app"
wait "$app" 2>/dev/null || true
