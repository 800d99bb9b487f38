#!/usr/bin/env bash
# Builds the three Debian packages of the build folder $1 into a temporary folder and checks
# them: lintian passes with no error or warning left unexplained (overrides carry the reasons),
# every file lies in the package and place it belongs, packwatch-cli depends on no Qt library,
# every man page renders without a warning and covers every command the program lists, and
# the menu entry and the AppStream metainfo validate.
set -euo pipefail
build=$(realpath "$1")
out=$(mktemp -d "${TMPDIR:-/tmp}/packwatch-package-XXXXXX")
trap 'rm -rf -- "$out"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
version=$(cache CMAKE_PROJECT_VERSION)
id=$(cache PACKWATCH_APPSTREAM_ID)
libdir=lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/packwatch

(cd "$out" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >cpack.log 2>&1) ||
  { cat "$out/cpack.log" >&2; exit 1; }
declare -A deb
for package in packwatch packwatch-cli packwatch-vnb; do
  deb[$package]=$(ls "$out"/${package}_"${version}"_*.deb 2>/dev/null || true)
  [ -n "${deb[$package]}" ] || { echo "FAIL: cpack made no $package package" >&2; exit 1; }
done

echo "== lintian"
if ! lintian --fail-on error,warning --tag-display-limit 0 "${deb[@]}"; then
  fail "lintian reported an error or an unexplained warning"
fi

echo "== files"
# package: files it must hold
expected=(
  "packwatch: usr/bin/packwatch usr/share/man/man1/packwatch.1.gz
   usr/share/applications/$id.desktop usr/share/metainfo/$id.metainfo.xml
   usr/share/icons/hicolor/scalable/apps/packwatch.svg usr/share/icons/hicolor/16x16/apps/packwatch.png
   usr/share/icons/hicolor/48x48/apps/packwatch.png usr/share/icons/hicolor/256x256/apps/packwatch.png
   usr/share/doc/packwatch/copyright usr/share/doc/packwatch/changelog.gz"
  "packwatch-cli: usr/bin/packwatch-cli usr/share/man/man1/packwatch-cli.1.gz
   usr/share/bash-completion/completions/packwatch-cli
   usr/share/doc/packwatch-cli/copyright usr/share/doc/packwatch-cli/changelog.gz"
  "packwatch-vnb: usr/bin/vnbctl usr/share/man/man1/vnbctl.1.gz usr/share/bash-completion/completions/vnbctl
   usr/$libdir/TesselDll.dll usr/$libdir/Brantel.dll usr/$libdir/Sorrel.dll
   usr/$libdir/msvcr100.dll usr/share/doc/packwatch-vnb/copyright usr/share/doc/packwatch-vnb/changelog.gz"
)
for line in "${expected[@]}"; do
  package=${line%%:*}
  dpkg-deb -c "${deb[$package]}" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||' >"$out/$package.files"
  for file in ${line#*:}; do
    grep -qxF "$file" "$out/$package.files" || fail "$package does not hold $file"
  done
  outside=$(grep -v '^usr/' "$out/$package.files" || true)
  [ -z "$outside" ] || fail "$package installs outside usr/: $outside"
  dpkg-deb -x "${deb[$package]}" "$out/root"
done
duplicates=$(cat "$out"/*.files | sort | uniq -d)
[ -z "$duplicates" ] || fail "files in more than one package: $duplicates"

echo "== dependencies"
cli_depends=$(dpkg-deb -f "${deb[packwatch-cli]}" Depends)
echo "packwatch-cli: $cli_depends"
grep -q libc6 <<<"$cli_depends" || fail "packwatch-cli's dependencies miss the C library: $cli_depends"
! grep -qi qt <<<"$cli_depends" || fail "packwatch-cli depends on Qt: $cli_depends"
if readelf -d "$out/root/usr/bin/packwatch-cli" | grep -i 'NEEDED.*qt'; then
  fail "packwatch-cli links Qt"
fi
window_depends=$(dpkg-deb -f "${deb[packwatch]}" Depends)
echo "packwatch: $window_depends"
for needed in libqt6widgets6 libqt6svg6 qt6-qpa-plugins fonts-liberation2; do
  grep -q "$needed" <<<"$window_depends" || fail "packwatch does not depend on $needed"
done

echo "== man pages"
for page in "$out"/root/usr/share/man/man1/*.1.gz; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >"$out/page.txt") ||
    fail "man -l failed on $(basename "$page")"
  [ -z "$warnings" ] || fail "$(basename "$page") renders with warnings: $warnings"
  grep -q "SYNOPSIS\|DESCRIPTION" "$out/page.txt" || fail "$(basename "$page") has no synopsis or description"
done
# Every command packwatch-cli lists has its own part of the page.
cli_page=$(MANWIDTH=200 man -l "$out/root/usr/share/man/man1/packwatch-cli.1.gz" 2>/dev/null)
for command in $("$out/root/usr/bin/packwatch-cli" --help | sed -n 's/^  \([a-z][a-z0-9-]*\).*/\1/p' | sort -u); do
  grep -q "usage: packwatch-cli $command" <<<"$cli_page" || fail "packwatch-cli's man page misses the $command command"
done

echo "== bash completion"
# words typed -> a word the completion must offer (read from the installed programs' help)
completion_cases=(
  "packwatch-cli | status" "packwatch-cli | health" "packwatch-cli ec | watch" "packwatch-cli log -- | --interval"
  "vnbctl | fault" "vnbctl profile | window-wmi" "vnbctl fault | smbus-stuck" "vnbctl battery 2 | insert"
)
for case in "${completion_cases[@]}"; do
  words=${case%% |*} want=${case##*| }
  offered=$(PATH="$out/root/usr/bin:$PATH" bash -c '
    source "$1"; shift; want=$1; shift
    COMP_WORDS=("$@"); [[ "${COMP_WORDS[-1]}" == -* ]] || COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    "_$(tr - _ <<<"${COMP_WORDS[0]}")"; echo "${COMPREPLY[*]}"' _ \
    "$out/root/usr/share/bash-completion/completions/${words%% *}" "$want" $words 2>&1)
  grep -qw -- "$want" <<<"$offered" || fail "completion of \"$words\" offers \"$offered\", not $want"
done

echo "== desktop entry and metainfo"
desktop-file-validate "$out/root/usr/share/applications/$id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net --pedantic "$out/root/usr/share/metainfo/$id.metainfo.xml" ||
  fail "appstreamcli validate"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "packages, lintian, files, dependencies, man pages, desktop entry and metainfo: all good"
