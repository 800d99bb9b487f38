#!/usr/bin/env bash
# packwatch-cli serve as a scraper meets it: promtool accepts every profile's output, faults
# remove series and count errors, scrapes answer while another program holds the EC, and bad
# requests get a 4xx while the server goes on serving.
set -euo pipefail
bin=$1
. "$(dirname "$0")/serve_support.sh"
command -v promtool >/dev/null || fail "promtool is missing (Debian package prometheus; ./dev test installs it)"

# Every profile: both formats lint clean.
for profile in i2c i2c-pci mailbox window-wmi window-com window-noacpi alt-sl alt-kl one-battery; do
  new_machine "$profile"
  start_serve
  scrape >"$work/metrics.txt"
  promtool check metrics <"$work/metrics.txt" || fail "$profile: promtool check metrics"
  grep -q '^packwatch_battery_voltage_volts{battery="1"} ' "$work/metrics.txt" || fail "$profile: no voltage"
  scrape -H 'Accept: application/openmetrics-text;version=1.0.0' -D "$work/headers" >"$work/om.txt"
  grep -qi '^content-type: application/openmetrics-text' "$work/headers" || fail "$profile: OpenMetrics type"
  [ "$(tail -n1 "$work/om.txt")" = "# EOF" ] || fail "$profile: OpenMetrics without # EOF"
  stop_serve
done
echo "promtool: every profile passes"

# until_scrape PATTERN [absent]: waits (bounded) until the metrics hold / no longer hold PATTERN.
until_scrape() {
  for _ in $(seq 100); do
    scrape >"$work/metrics.txt" || true
    if [ "${2:-}" = absent ]; then
      grep -q -- "$1" "$work/metrics.txt" || return 0
    else
      grep -q -- "$1" "$work/metrics.txt" && return 0
    fi
    sleep 0.1
  done
  fail "$machine: waited for ${2:-} $1"
}

# Faults while serving: the series vanish (never 0), read failures are counted.
new_machine window-wmi
start_serve
until_scrape 'packwatch_battery_voltage_volts{battery="2"}'
PACKWATCH_VNB=$machine "$bin/vnbctl" battery 2 remove
until_scrape 'packwatch_battery_present{battery="2"} 0'
left=$(grep 'battery="2"' "$work/metrics.txt" | grep -v '^packwatch_battery_present{' || true)
[ -z "$left" ] || fail "a removed pack keeps series: $left"
grep -q 'packwatch_battery_voltage_volts{battery="1"}' "$work/metrics.txt" || fail "battery 1 lost with battery 2"
stop_serve

new_machine i2c
start_serve
PACKWATCH_VNB=$machine "$bin/vnbctl" fault i2c-fail on
until_scrape 'packwatch_read_errors_total{battery="1",reason="i2c"} [1-9]'
until_scrape 'packwatch_battery_voltage_volts{battery="1"}' absent
grep -q 'packwatch_battery_present{battery="1"}' "$work/metrics.txt" && fail "i2c-fail: presence still claimed"
PACKWATCH_VNB=$machine "$bin/vnbctl" fault i2c-fail off
until_scrape 'packwatch_battery_voltage_volts{battery="1"}'
stop_serve

new_machine alt-kl
start_serve
PACKWATCH_VNB=$machine "$bin/vnbctl" fault smbus-stuck on
until_scrape 'packwatch_read_errors_total{battery="1",reason="smbus_busy"} [1-9]'
# Battery 1's cells come through the stuck controller; battery 2's through the ACPI method still.
until_scrape 'packwatch_battery_cell_voltage_volts{battery="1"' absent
grep -q 'packwatch_battery_cell_voltage_volts{battery="2"' "$work/metrics.txt" ||
  fail "smbus-stuck: battery 2's cells, read without the controller, went missing"
grep -q 'packwatch_battery_voltage_volts{battery="1"}' "$work/metrics.txt" ||
  fail "smbus-stuck: the EC map's voltage went too"
stop_serve
echo "faults: series removed, errors counted"

# 50 scrapes at once while another program holds the EC lock: every one is answered.
new_machine window-wmi
start_serve
# Held for more than two of the EC lock's 5 s waits, so at least one refresh runs into its bound
# however the refreshes fall.
flock "$XDG_RUNTIME_DIR/packwatch-PackwatchEcLock-$machine.lock" sleep 12 &
locker=$!
sleep 1.5
for i in $(seq 50); do
  curl -s -o "$work/c$i.txt" -w '%{http_code}\n' --max-time 3 "$url" >"$work/code$i" &
done
wait $(jobs -p | grep -v "^$pid$" | grep -v "^$locker$") 2>/dev/null || true
for i in $(seq 50); do
  [ "$(cat "$work/code$i")" = 200 ] || fail "concurrent scrape $i: $(cat "$work/code$i")"
  grep -q '^packwatch_info{' "$work/c$i.txt" || fail "concurrent scrape $i: no body"
done
wait "$locker"
until_scrape 'packwatch_ec_busy_refreshes_total [1-9]'
echo "50 concurrent scrapes with the EC held elsewhere: all answered"

# Bad requests: a 4xx each, and the next scrape is still answered.
host_port=${url#http://}
host_port=${host_port%/metrics}
raw() {  # sends $1 as it is, prints the status code of the answer
  exec 3<>"/dev/tcp/${host_port%:*}/${host_port##*:}"
  printf '%b' "$1" >&3 2>/dev/null || true
  local line=""
  IFS= read -r -t 5 line <&3 || true
  exec 3<&-
  echo "$line" | cut -d' ' -f2
}
long=$(head -c 20000 /dev/zero | tr '\0' a)
expect_4xx() {
  [[ "$2" == 4?? ]] || fail "$1: answered \"$2\""
  scrape >/dev/null || fail "$1: the server stopped answering"
}
expect_4xx "garbage request line" "$(raw 'GARBAGE\r\n\r\n')"
expect_4xx "unknown method" "$(raw 'BREW /metrics HTTP/1.1\r\nHost: x\r\n\r\n')"
expect_4xx "over-long target" "$(raw "GET /$long HTTP/1.1\r\nHost: x\r\n\r\n")"
expect_4xx "oversized body" "$(raw 'GET /metrics HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n')"
for method in POST PUT DELETE PATCH; do
  code=$(curl -s -o /dev/null -w '%{http_code}' -X "$method" --max-time 5 "$url")
  [ "$code" = 405 ] || fail "$method answered $code"
done
[ "$(curl -s -o /dev/null -w '%{http_code}' --max-time 5 "${url%/metrics}/nothing")" = 404 ] || fail "unknown path"
[ "$(curl -s --max-time 5 "${url%/metrics}/healthz")" = ok ] || fail "healthz"
# A client that opens a connection and says nothing does not hold up the others.
exec 4<>"/dev/tcp/${host_port%:*}/${host_port##*:}"
scrape >/dev/null || fail "a silent connection blocked scrapes"
exec 4<&-
stop_serve
echo "bad requests: 4xx, and serving goes on"
