#!/usr/bin/env bash
# Installs the Debian packages the build needs when they are missing.
# As root it runs apt-get; otherwise it prints the exact line and stops.
set -euo pipefail
PACKAGES=(build-essential cmake pkg-config libsdl2-dev libfreetype-dev libfontconfig-dev
  fonts-ipafont-gothic fonts-ipafont-mincho fonts-liberation2 libpng-dev
  libjpeg62-turbo-dev libgif-dev libgtest-dev libbenchmark-dev xvfb xdotool
  clang libclang-rt-14-dev)  # clang and its libFuzzer and sanitizer run-times: the fuzz targets
missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  line="apt-get install -y ${missing[*]}"
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq "${missing[@]}"
  else
    echo "Missing Debian packages. Run as root:"
    echo "  sudo $line"
    exit 1
  fi
fi
