#!/usr/bin/env bash
# A real Prometheus server on loopback scrapes serve: after two scrapes its query API gives the
# voltage and a cell voltage vnbctl shows, and the lab's rules pass promtool's check and unit tests.
set -euo pipefail
bin=$1
source_dir=$2
. "$(dirname "$0")/serve_support.sh"
command -v prometheus >/dev/null || fail "prometheus is missing (Debian package prometheus; ./dev test installs it)"
promtool check rules "$source_dir/contrib/prometheus/packwatch-rules.yml"
promtool test rules "$source_dir/contrib/prometheus/packwatch-rules.test.yml"

new_machine window-wmi
PACKWATCH_VNB=$machine "$bin/vnbctl" speed 0 >/dev/null  # the values hold still for the comparison
start_serve
start_prometheus

# vnbctl's table: battery 1's voltage and first cell in mV.
status=$(PACKWATCH_VNB=$machine "$bin/vnbctl" status)
mv=$(echo "$status" | awk '/^Voltage / {print $2}')
cell_mv=$(echo "$status" | awk '/^Cells \(mV\)/ {print $3}')
[ -n "$mv" ] && [ -n "$cell_mv" ] || fail "no voltage in vnbctl status: $status"
check() {  # query, millivolts
  local got
  got=$(query "$1")
  [ "$got" = "$(awk -v v="$2" 'BEGIN{printf "%g", v/1000}')" ] || fail "$1: Prometheus \"$got\", vnbctl $2 mV"
  echo "$1 = $got (vnbctl $2 mV)"
}
check 'packwatch_battery_voltage_volts{battery="1"}' "$mv"
check 'packwatch_battery_cell_voltage_volts{battery="1",cell="1"}' "$cell_mv"
stop_serve
