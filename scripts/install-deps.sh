#!/usr/bin/env bash
# Installs the Debian packages Packwatch needs to build and test, when any is missing.
set -euo pipefail

packages=(build-essential cmake ninja-build pkg-config binutils libgtest-dev libgmock-dev libbenchmark-dev
  # the windows: Qt 6 Widgets and SVG, the fonts the dialogs are measured in, the X11 hot key
  qt6-base-dev qt6-svg-dev libgl-dev fonts-liberation2 libxcb-keysyms1-dev
  # running and looking at the program without a desktop
  xvfb xauth xdotool
  # the chart benchmark's reference
  qt6-charts-dev libqt6opengl6-dev
  # packwatch-cli's JSON
  nlohmann-json3-dev
  # the format check and the Debian packages: man pages from --help, icons from the SVG, and the
  # package test's checkers
  clang-format dpkg-dev help2man librsvg2-bin lintian desktop-file-utils appstream man-db)
packages+=(clang-14 libclang-rt-14-dev)  # the fuzz targets: clang with libFuzzer and the sanitizers

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
