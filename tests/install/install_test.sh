#!/usr/bin/env bash
# Installs the build folder given as $1 into a fresh prefix, then runs the installed vnbctl on a
# machine of its own: it must start from bin/ and report the machine's status.
set -euo pipefail
build=$1
prefix=$(mktemp -d "${TMPDIR:-/tmp}/packwatch-install-XXXXXX")
machine=/packwatch-install-test-$$
cleanup() {
  rm -rf -- "$prefix"
  rm -f -- "/dev/shm${machine}"
}
trap cleanup EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
for file in bin/vnbctl lib/packwatch/TesselDll.dll lib/packwatch/Brantel.dll lib/packwatch/Sorrel.dll \
  lib/packwatch/msvcr100.dll; do
  [ -f "$prefix/$file" ] || { echo "not installed: $file" >&2; exit 1; }
done
# The installed Sorrel.dll finds its runtime beside itself, through its own run path.
if ldd "$prefix/lib/packwatch/Sorrel.dll" | grep -q 'not found'; then
  echo "installed Sorrel.dll does not find its runtime:" >&2
  ldd "$prefix/lib/packwatch/Sorrel.dll" >&2
  exit 1
fi

output=$(cd / && PACKWATCH_VNB=$machine "$prefix/bin/vnbctl" status)
echo "$output"
grep -q '^Profile ' <<<"$output" || { echo "vnbctl status printed no profile" >&2; exit 1; }
