#!/usr/bin/env bash
# Starts a private Xvfb display and runs the tone test on it with ALSA told to
# use a device that does not exist, so that no sound device opens on any
# machine. Exits 77 (skipped) when Xvfb is not installed.
set -u
bin=$1
. "$(dirname "$0")/../../support/xvfb.sh"
export VELMORA_DISPLAY=sdl
export VELMORA_SCREEN=640x480
export SDL_AUDIODRIVER=alsa
export AUDIODEV=velmora-no-such-device
"$bin" 2>"$tmp/err" || { cat "$tmp/err"; exit 1; }
exit 0
