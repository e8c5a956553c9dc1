#!/usr/bin/env bash
# Starts a private Xvfb display, runs the SDL smoke test on it, stops Xvfb.
# Exits 77 (skipped) when Xvfb or xdotool is not installed.
set -u
bin=$1
out=$2
command -v xdotool >/dev/null 2>&1 || { echo "xdotool not installed: skipped"; exit 77; }
. "$(dirname "$0")/../../support/xvfb.sh"
export VELMORA_DISPLAY=sdl
export VELMORA_SCREEN=640x480
export SDL_AUDIODRIVER=dummy
rm -f "$out"
"$bin" "$out" || exit 1
[ -s "$out" ] || { echo "FAIL: no screenshot"; exit 1; }
exit 0
