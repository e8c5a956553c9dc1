#!/usr/bin/env bash
# Starts a private Xvfb display and runs the wait-pointer test of the real
# window on it. Exits 77 (skipped) when Xvfb is not installed.
set -u
bin=$1
. "$(dirname "$0")/../../support/xvfb.sh"
export VELMORA_DISPLAY=sdl
export VELMORA_SCREEN=640x480
export SDL_AUDIODRIVER=dummy
"$bin" 2>"$tmp/err" || { cat "$tmp/err"; exit 1; }
exit 0
