#!/usr/bin/env bash
# Starts the program on a private Xvfb display with the SDL back end in a
# fresh current directory, leaves after some main-loop passes with a
# screenshot and checks where the windows lie in it.
# Exits 77 (skipped) when Xvfb is not installed.
#   screenshot.sh VELMORA CHECKER PROGRAM_DIR OUT.png
set -u
velmora=$1
checker=$2
bindir=$3
out=$4
command -v Xvfb >/dev/null 2>&1 || { echo "Xvfb not installed: skipped"; exit 77; }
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
export VELMORA_SCREEN=1280x1024
export SDL_AUDIODRIVER=dummy
mkdir -p "$tmp/cwd"
cp "$bindir/拡張R4.BMP" "$bindir/拡張記号インデックス" "$tmp/cwd/"
rm -f "$out"
(cd "$tmp/cwd" && "$velmora" --frames 40 --screenshot "$out" --no-wait) || { echo "FAIL: velmora exited with $?"; exit 1; }
[ -s "$out" ] || { echo "FAIL: no screenshot"; exit 1; }
"$checker" "$out"
