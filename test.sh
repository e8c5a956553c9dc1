#!/usr/bin/env bash
# Builds and runs every test: once normally, once under AddressSanitizer and
# UndefinedBehaviorSanitizer (installing missing packages first), then runs
# every fuzz target of tests/fuzz/ for a few seconds in a clang build.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/setup.sh"
jobs=$(nproc)

# Runs one stage's tests with a temporary folder of their own: TMPDIR is a
# fresh folder for the stage, which fails, naming what is there, when the
# tests leave anything in it, and which is removed when they leave it empty.
#   stage NAME COMMAND [ARG]...
stage() {
  local name=$1 tmp status=0
  shift
  tmp=$(mktemp -d "${TMPDIR:-/tmp}/velmora-$name-stage.XXXXXX")
  TMPDIR=$tmp "$@" || status=$?
  local left
  left=$(find "$tmp" -mindepth 1 -maxdepth 3 -printf '  %P\n' | sort)
  if [ -n "$left" ]; then
    echo "FAIL: the $name tests left these in their temporary folder $tmp ($(du -sh "$tmp" | cut -f1) on disk):"
    head -n 60 <<<"$left"
    [ "$(wc -l <<<"$left")" -le 60 ] || echo "  ... and $(($(wc -l <<<"$left") - 60)) more"
    exit 1
  fi
  rmdir "$tmp"
  [ "$status" -eq 0 ] || exit "$status"
}

echo "== build (RelWithDebInfo)"
"$root/scripts/build.sh" build -DCMAKE_BUILD_TYPE=RelWithDebInfo
echo "== tests"
stage normal ctest --test-dir "$root/build" --output-on-failure -j "$jobs" --timeout 300

echo "== build (address + undefined sanitizers)"
"$root/scripts/build.sh" build-asan -DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZE=ON -DVELMORA_BENCH=OFF
# intercept_tls_get_addr=0 works round a defect of this toolchain's sanitizer
# run-time (see tests/support/sanitizer_defaults.cpp, which the executables carry too).
asan_options=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0
echo "== tests under sanitizers"
ASAN_OPTIONS=$asan_options UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  stage sanitizer ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs" --timeout 600 -LE no-sanitize
echo "== build (fuzz targets, clang + libFuzzer)"
CC=clang CXX=clang++ "$root/scripts/build.sh" build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_FUZZ=ON \
  -DVELMORA_BENCH=OFF
echo "== fuzz targets, a few seconds each from their seed corpora"
ASAN_OPTIONS=intercept_tls_get_addr=0 \
  stage fuzz ctest --test-dir "$root/build-fuzz" --output-on-failure -j "$jobs" --timeout 300 -L fuzz
echo "== all tests passed"
