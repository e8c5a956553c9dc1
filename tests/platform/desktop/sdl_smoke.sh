#!/usr/bin/env bash
# Starts a private Xvfb display, runs the SDL smoke test on it, stops Xvfb.
# Exits 77 (skipped) when Xvfb or xdotool is not installed.
set -u
bin=$1
out=$2
command -v Xvfb >/dev/null 2>&1 || { echo "Xvfb not installed: skipped"; exit 77; }
command -v xdotool >/dev/null 2>&1 || { echo "xdotool not installed: skipped"; exit 77; }
tmp=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xpid=$!
trap 'kill "$xpid" 2>/dev/null; wait "$xpid" 2>/dev/null; rm -rf "$tmp"' EXIT
for _ in $(seq 1 100); do
  [ -s "$tmp/display" ] && break
  sleep 0.1
done
if [ ! -s "$tmp/display" ]; then
  echo "FAIL: Xvfb did not start"; cat "$tmp/xvfb.log"; exit 1
fi
export DISPLAY=":$(head -n1 "$tmp/display")"
export VELMORA_DISPLAY=sdl
export VELMORA_SCREEN=640x480
export SDL_AUDIODRIVER=dummy
rm -f "$out"
"$bin" "$out" || exit 1
[ -s "$out" ] || { echo "FAIL: no screenshot"; exit 1; }
exit 0
