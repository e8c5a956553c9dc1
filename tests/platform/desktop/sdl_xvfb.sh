#!/usr/bin/env bash
# Runs a test program of the SDL back end on a private Xvfb display, stopped
# afterwards:
#   sdl_xvfb.sh [--needs TOOL]... [NAME=VALUE]... PROGRAM [ARG]...
# The program runs with VELMORA_DISPLAY=sdl, VELMORA_SCREEN=640x480 and
# SDL_AUDIODRIVER=dummy, then the NAME=VALUE settings given. Exits 77
# (skipped) when Xvfb or a TOOL named is not installed; otherwise with the
# program's status, showing its error output when it fails.
set -u
settings=(VELMORA_DISPLAY=sdl VELMORA_SCREEN=640x480 SDL_AUDIODRIVER=dummy)
while [ $# -gt 0 ]; do
  case $1 in
    --needs)
      command -v "$2" >/dev/null 2>&1 || { echo "$2 not installed: skipped"; exit 77; }
      shift 2 ;;
    *=*) settings+=("$1"); shift ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: $0 [--needs TOOL]... [NAME=VALUE]... PROGRAM [ARG]..."; exit 2; }
. "$(dirname "$0")/../../support/xvfb.sh"
env "${settings[@]}" "$@" 2>"$tmp/err" || { status=$?; cat "$tmp/err"; exit "$status"; }
exit 0
