#!/usr/bin/env bash
# The soak: the whole program against a private virtual notebook that lives a simulated day in
# the given minutes (default 30), with the monitor logging every 0.1 s and a script of faults.
# The minutes are shared between the profiles in SOAK_PROFILES (default: the third EC RAM
# window in the second layout, where the SMBus can hang, and I2C, where exchanges can fail);
# each profile gets its own simulated day. Uses the test build (build/, as ./dev test makes it);
# prints the figures.
set -euo pipefail
cd "$(dirname "$0")/.."

minutes=${1:-30}
build=${SOAK_BUILD_DIR:-build}
profiles=${SOAK_PROFILES:-alt-kl i2c}
jobs=${SOAK_JOBS:-2}

if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j "$jobs" --target packwatch_soak >/dev/null

count=$(wc -w <<<"$profiles")
share=$(awk -v m="$minutes" -v n="$count" 'BEGIN { printf "%.3f", m / n }')
status=0
for p in $profiles; do
  # The bridge library's own failure lines (one per failed exchange while I2C is broken) are
  # counted, not shown.
  "$build/bin/packwatch_soak" --minutes "$share" --profile "$p" >"$build/soak-$p.log" 2>&1 || status=1
  grep -v -e '^DeviceIoControl IOCTL_SPB_EXECUTE_SEQUENCE failed' -e '^Device Not Open' "$build/soak-$p.log" || true
  failed=$(grep -c -e '^DeviceIoControl IOCTL_SPB_EXECUTE_SEQUENCE failed' "$build/soak-$p.log" || true)
  echo "  (the bridge library reported $failed failed exchanges)"
done
exit $status
