#!/usr/bin/env bash
# Starts Velmora in a real window (installing and building first when needed).
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" build -DCMAKE_BUILD_TYPE=RelWithDebInfo
# Until the program itself is built, the empty desktop is shown.
if [ -x "$root/build/bin/velmora" ]; then
  exec "$root/build/bin/velmora" "$@"
fi
exec "$root/build/bin/desktopdemo" "$@"
