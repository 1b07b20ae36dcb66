#!/usr/bin/env bash
# Shows the calculator on a private X server and saves the screen: screenshot.sh <zerdan> <scale> <out.png>
set -euo pipefail
program=$1 scale=$2 out=$3
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp -br >/dev/null 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null || true' EXIT
sleep 0.5
DISPLAY=$display QT_SCALE_FACTOR=$scale "$program" 2>/dev/null &
app=$!
sleep 1.5
DISPLAY=$display import -window root "$out"
kill "$app"
wait "$app" 2>/dev/null || true
