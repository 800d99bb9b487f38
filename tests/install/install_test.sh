#!/usr/bin/env bash
# Installs the build folder given as $1 (libraries in the folder $2 of the prefix) into a fresh prefix, then runs the installed vnbctl on a
# machine of its own: it must start from bin/ and report the machine's status.
set -euo pipefail
build=$1
libdir=$2
prefix=$(mktemp -d "${TMPDIR:-/tmp}/packwatch-install-XXXXXX")
machine=/packwatch-install-test-$$
cleanup() {
  rm -rf -- "$prefix"
  rm -f -- "/dev/shm${machine}"
}
trap cleanup EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
for file in bin/vnbctl $libdir/TesselDll.dll $libdir/Brantel.dll $libdir/Sorrel.dll \
  $libdir/msvcr100.dll; do
  [ -f "$prefix/$file" ] || { echo "not installed: $file" >&2; exit 1; }
done
# The installed Sorrel.dll finds its runtime beside itself, through its own run path.
if ldd "$prefix/$libdir/Sorrel.dll" | grep -q 'not found'; then
  echo "installed Sorrel.dll does not find its runtime:" >&2
  ldd "$prefix/$libdir/Sorrel.dll" >&2
  exit 1
fi

output=$(cd / && PACKWATCH_VNB=$machine "$prefix/bin/vnbctl" status)
echo "$output"
grep -q '^Profile ' <<<"$output" || { echo "vnbctl status printed no profile" >&2; exit 1; }
