#!/usr/bin/env bash
# The lab's console pages in a real Prometheus scraping one serve: the lab page and the
# notebook's page render without a template error, carry the notebook's row with the voltage
# vnbctl shows, and leave the removed pack's values out instead of showing 0.
set -euo pipefail
bin=$1
source_dir=$2
. "$(dirname "$0")/serve_support.sh"
command -v prometheus >/dev/null || fail "prometheus is missing (Debian package prometheus; ./dev test installs it)"
libraries=$source_dir/contrib/prometheus/console_libraries
[ -r "$libraries/prom.lib" ] ||
  fail "$libraries/prom.lib does not lead to Debian's console library (package prometheus, its examples)"

new_machine window-wmi
PACKWATCH_VNB=$machine "$bin/vnbctl" speed 0 >/dev/null  # the values hold still for the comparison
PACKWATCH_VNB=$machine "$bin/vnbctl" battery 2 remove >/dev/null
start_serve
start_prometheus --web.console.templates="$source_dir/contrib/prometheus/consoles" \
  --web.console.libraries="$libraries"

mv=$(PACKWATCH_VNB=$machine "$bin/vnbctl" status | awk '/^Voltage / {print $2}')
[ -n "$mv" ] || fail "no voltage in vnbctl status"
volts=$(awk -v v="$mv" 'BEGIN{printf "%.3f V", v/1000}')
instance=${url#http://}
instance=${instance%/metrics}

page() {  # console path: the page in $work/page.html, which must be a 200 without template faults
  local code
  code=$(curl -s --max-time 10 -o "$work/page.html" -w '%{http_code}' "$prom/consoles/$1")
  [ "$code" = 200 ] || fail "$1: HTTP $code: $(head -c 400 "$work/page.html")"
  if grep -n -e 'error executing template' -e '<no value>' -e 'ZgotmplZ' -e 'template:' "$work/page.html"; then
    fail "$1: template error text"
  fi
}
# bay ROW: the cells of the lab table's line for battery ROW (1 or 2).
bay() { awk -v row="$1" '/<td class="pw-bay">/ {on = ($0 ~ ">" row "<")} /<\/tr>/ {on = 0} on' "$work/page.html"; }

for path in packwatch-lab.html "packwatch-notebook.html?instance=$instance"; do
  page "$path"
  grep -q ">$machine</a>" "$work/page.html" || fail "$path: no row for $machine"
  bay 1 | grep -qF ">$volts<" || fail "$path: battery 1 lacks vnbctl's $volts: $(bay 1)"
  bay 2 | grep -q 'empty' || fail "$path: battery 2 not shown empty: $(bay 2)"
  if bay 2 | grep -E '[0-9] (V|A|°C|%)<'; then fail "$path: the removed pack shows values"; fi
  echo "$path: $machine, battery 1 at $volts, battery 2 empty"
done
grep -q "packwatch_battery_voltage_volts{\" + sel" "$work/page.html" || fail "notebook page: no voltage graph"
stop_serve
