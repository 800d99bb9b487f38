#!/usr/bin/env bash
# Installs the built packages (./dev package) into a fresh minimal Debian 12 tree and runs each
# program there: first packwatch-cli alone (it must bring no Qt along), then the virtual notebook
# and the window program. Needs root, debootstrap and a Debian mirror.
# Usage: scripts/check-deb-on-clean-debian.sh [BUILD_DIR]   (default: build)
set -euo pipefail
build=$(realpath "${1:-build}")
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
debs=()
for package in packwatch packwatch-cli packwatch-vnb; do
  deb=$(ls "$build"/${package}_"${version}"_*.deb 2>/dev/null | head -1)
  [ -n "$deb" ] || { echo "no ${package}_${version} package in $build (run ./dev package)" >&2; exit 1; }
  debs+=("$deb")
done
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}
root=$(mktemp -d /tmp/packwatch-deb12.XXXXXX)
cleanup() {
  umount "$root/dev/shm" "$root/proc" 2>/dev/null || true
  rm -rf "$root"
}
trap cleanup EXIT

echo "== debootstrap bookworm (minbase) into $root"
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.log" 2>&1 ||
  { tail -20 "$root.log" >&2; exit 1; }
rm -f "$root.log"
mount -t proc proc "$root/proc"
mkdir -p "$root/dev/shm" && mount -t tmpfs tmpfs "$root/dev/shm"
cp "${debs[@]}" "$root/root/"

chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
  DEBIAN_FRONTEND=noninteractive bash -euo pipefail -c '
  cd /root
  apt-get update -qq
  step() { echo "== $*"; }
  step "apt install ./packwatch-cli_*.deb"
  apt-get install -y -qq --no-install-recommends ./packwatch-cli_*.deb >/dev/null
  if dpkg-query -W -f="\${Package}\n" | grep -i "qt"; then
    echo "FAIL: packwatch-cli brought Qt along"; exit 1
  fi
  echo "no Qt package installed"
  step "packwatch-cli --help"; packwatch-cli --help | head -3
  step "apt install ./packwatch-vnb_*.deb ./packwatch_*.deb"
  apt-get install -y -qq --no-install-recommends ./packwatch-vnb_*.deb ./packwatch_*.deb >/dev/null
  step "vnbctl --help"; vnbctl --help | head -2
  step "vnbctl status"; vnbctl status
  step "packwatch-cli status"; packwatch-cli status | head -12
  step "packwatch --version (no display)"; packwatch --version
  step "packwatch --help (no display)"; packwatch --help | head -2
  status=0; packwatch --no-such-option 2>&1 || status=$?
  [ $status -eq 2 ] || { echo "FAIL: unknown option gave $status, not 2"; exit 1; }
  step "packwatch on the offscreen platform for five seconds"
  status=0
  QT_QPA_PLATFORM=offscreen timeout 5 packwatch || status=$?
  [ $status -eq 124 ] || { echo "FAIL: packwatch stopped with $status"; exit 1; }
  step "apt remove packwatch packwatch-cli packwatch-vnb"
  apt-get remove -y -qq packwatch packwatch-cli packwatch-vnb >/dev/null
  left=$(ls /usr/bin/packwatch* /usr/bin/vnbctl /usr/lib/*/packwatch 2>/dev/null || true)
  [ -z "$left" ] || { echo "FAIL: left behind: $left"; exit 1; }
  echo "PASS: every program ran in a clean Debian 12, and removing the packages left nothing"
'
