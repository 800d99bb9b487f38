#!/usr/bin/env bash
# Installs a built .deb (./dev package) into a fresh minimal Debian 12 tree and runs what it
# installed there: vnbctl status, then packwatch on the offscreen platform for five seconds.
# Needs root, debootstrap and the network. Usage: scripts/check-deb-on-clean-debian.sh FILE.deb
set -euo pipefail
deb=$(realpath "$1")
root=$(mktemp -d /tmp/packwatch-deb12.XXXXXX)
cleanup() {
  umount "$root/dev/shm" "$root/proc" 2>/dev/null || true
  rm -rf "$root"
}
trap cleanup EXIT
debootstrap --variant=minbase bookworm "$root" http://deb.debian.org/debian >/dev/null
mount -t proc proc "$root/proc"
mkdir -p "$root/dev/shm" && mount -t tmpfs tmpfs "$root/dev/shm"
cp "$deb" "$root/root/"
chroot "$root" bash -euc "
  export DEBIAN_FRONTEND=noninteractive HOME=/root
  apt-get update -qq
  apt-get install -y -qq /root/$(basename "$deb") >/dev/null
  cd /root
  vnbctl status
  status=0
  QT_QPA_PLATFORM=offscreen timeout 5 packwatch || status=\$?
  if [ \$status -ne 124 ]; then echo \"packwatch stopped with \$status\"; exit 1; fi
  echo 'packwatch ran for five seconds'
"
