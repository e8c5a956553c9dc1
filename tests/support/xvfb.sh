# Sourced by test scripts that need a real X display: starts a private Xvfb
# (1280x1024, 24 bits), exports DISPLAY, and stops it and removes $tmp when
# the script exits. The display is the first free number, from
# VELMORA_XVFB_FIRST_DISPLAY on when that is set (to stay clear of other X
# servers on a shared machine), else from 0. Exits 77 (skipped) when Xvfb is
# not installed, 1 when it does not start. Leaves the scratch directory in
# $tmp.
command -v Xvfb >/dev/null 2>&1 || { echo "Xvfb not installed: skipped"; exit 77; }
tmp=$(mktemp -d)
xpid=
trap '[ -n "$xpid" ] && { kill "$xpid" 2>/dev/null; wait "$xpid" 2>/dev/null; }; rm -rf "$tmp"' EXIT
# Starts Xvfb on display $1 (or, with no argument, on the first free number
# Xvfb finds itself) and waits until it takes connections or ends; its
# number is then in $tmp/display.
xvfb_start() {
  : >"$tmp/display"
  Xvfb ${1:+":$1"} -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
  xpid=$!
  for _ in $(seq 1 100); do
    [ -s "$tmp/display" ] && return 0
    kill -0 "$xpid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$xpid" 2>/dev/null
  wait "$xpid" 2>/dev/null
  xpid=
  return 1
}
if [ -n "${VELMORA_XVFB_FIRST_DISPLAY:-}" ]; then
  case $VELMORA_XVFB_FIRST_DISPLAY in
    *[!0-9]*) echo "FAIL: VELMORA_XVFB_FIRST_DISPLAY is not a display number"; exit 1 ;;
  esac
  # A number taken by another server makes Xvfb end at once: the next is tried.
  n=$VELMORA_XVFB_FIRST_DISPLAY
  until xvfb_start "$n"; do
    n=$((n + 1))
    [ "$n" -lt $((VELMORA_XVFB_FIRST_DISPLAY + 100)) ] || break
  done
else
  xvfb_start
fi
if [ -z "$xpid" ]; then
  echo "FAIL: Xvfb did not start"; cat "$tmp/xvfb.log"; exit 1
fi
export DISPLAY=":$(head -n1 "$tmp/display")"
