#!/usr/bin/env bash
# Starts Velmora in a real window (installing and building first when needed).
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" build -DCMAKE_BUILD_TYPE=RelWithDebInfo
# The program starts in its program directory, which holds the start-up
# files it reads from the current directory (the extended-symbol picture and
# index) and receives its work files.
cd "$root/build/bin"
exec ./velmora "$@"
