#!/usr/bin/env bash
# Starts Packwatch against the virtual notebook (never the computer it runs on, even one with a
# battery). Without a desktop (no DISPLAY and no Wayland),
# it says so and runs the program on a virtual X display instead.
set -euo pipefail
build=${1:-build}
program="$build/bin/packwatch"
if [ ! -x "$program" ]; then
  echo "Nothing to run: $program has not been built." >&2
  exit 1
fi
# The program looks for its "res" folder and "BatteryHealth.txt" in the current directory.
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$program" --machine virtual
fi
echo "No desktop found (DISPLAY is not set): running Packwatch on a virtual X display (Xvfb)."
echo "It runs until you press Ctrl+C; build/bin/window_screenshots <folder> renders its windows to PNG files."
exec xvfb-run --auto-servernum --server-args="-screen 0 1680x1050x24" "$program" --machine virtual
