#!/usr/bin/env bash
# Starts Velmora in a real window (installing and building first when needed).
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" build -DCMAKE_BUILD_TYPE=RelWithDebInfo
exec "$root/build/bin/velmora" "$@"
