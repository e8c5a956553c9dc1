#!/usr/bin/env bash
# Starts the program on a private Xvfb display with the SDL back end in a
# fresh current directory, leaves after some main-loop passes with a
# screenshot and checks where the windows lie in it. The program runs under a
# limit of 1.5 GB on its address space (ulimit -v), far above what it holds.
# Exits 77 (skipped) when Xvfb is not installed.
#   screenshot.sh VELMORA CHECKER PROGRAM_DIR OUT.png
set -u
velmora=$1
checker=$2
bindir=$3
out=$4
. "$(dirname "$0")/../support/xvfb.sh"
export VELMORA_DISPLAY=sdl
export VELMORA_SCREEN=1280x1024
export SDL_AUDIODRIVER=dummy
mkdir -p "$tmp/cwd"
cp "$bindir/拡張R4.BMP" "$bindir/拡張記号インデックス" "$bindir/拡張記号ライブラリ" "$tmp/cwd/"
rm -f "$out"
(cd "$tmp/cwd" && ulimit -v 1500000 && "$velmora" --frames 40 --screenshot "$out" --no-wait) || { echo "FAIL: velmora exited with $?"; exit 1; }
[ -s "$out" ] || { echo "FAIL: no screenshot"; exit 1; }
"$checker" "$out"
