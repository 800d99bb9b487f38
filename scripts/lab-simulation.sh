#!/usr/bin/env bash
# The lab simulation: NOTEBOOKS virtual notebooks (default 50), each its own machine (the
# profiles in turn, one and two bays) with its own `packwatch-cli serve --interval 5` on a
# loopback port, and one real Prometheus scraping them every 5 s with contrib/prometheus's
# configuration and rules for SECONDS (default 300). Then it reports missed scrapes, the scrape
# durations Prometheus recorded, each exporter's and Prometheus's CPU and resident memory (from
# /proc), and what those figures make of 1000 notebooks.
#   scripts/lab-simulation.sh [SECONDS] [NOTEBOOKS]
# Uses build/ (as ./dev test makes it; LAB_BUILD_DIR for another). While it runs the lab view is
# at the address it prints; LAB_KEEP=1 keeps everything running at the end until Ctrl+C.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-300}
notebooks=${2:-50}
build=${LAB_BUILD_DIR:-build}
bin=$(realpath "$build/bin")
source_dir=$PWD
for tool in prometheus jq curl; do
  command -v "$tool" >/dev/null || { echo "lab-simulation: $tool is missing (apt-get install prometheus jq curl)" >&2; exit 2; }
done
[ -x "$bin/packwatch-cli" ] && [ -x "$bin/vnbctl" ] ||
  { echo "lab-simulation: build $bin/packwatch-cli and $bin/vnbctl first (./dev test)" >&2; exit 2; }

work=$(mktemp -d)
mkdir -p "$work/run" "$work/tmp" "$work/notebooks"
export XDG_RUNTIME_DIR=$work/run TMPDIR=$work/tmp NO_PROXY='*'
machines=()
serve_pids=()
prom_pid=
cleanup() {
  for p in "${serve_pids[@]}" $prom_pid; do kill -TERM "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  for m in "${machines[@]}"; do rm -f "/dev/shm/$m"; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The profiles in turn; every fourth notebook has a single bay.
profiles=(window-wmi i2c one-battery mailbox alt-kl window-com i2c-pci one-battery alt-sl)

# The lab's own configuration and rules, the console pages served too; the notebooks join
# through its file discovery once they all listen.
cp contrib/prometheus/prometheus.yml contrib/prometheus/packwatch-rules.yml "$work/"
prom_port=$(comm -23 <(seq 20000 29999) <(ss -Htan | awk '{print $4}' | sed 's/.*://' | sort -u) | shuf -n1)
prom="http://127.0.0.1:$prom_port"
prometheus --config.file="$work/prometheus.yml" --storage.tsdb.path="$work/data" \
  --web.listen-address="127.0.0.1:$prom_port" \
  --web.console.templates="$source_dir/contrib/prometheus/consoles" \
  --web.console.libraries="$source_dir/contrib/prometheus/console_libraries" \
  >"$work/prometheus.log" 2>&1 &
prom_pid=$!

for _ in $(seq 300); do
  curl -sf "$prom/-/ready" >/dev/null 2>&1 && break
  sleep 0.1
done
curl -sf "$prom/-/ready" >/dev/null || { echo "Prometheus did not start: $(tail -3 "$work/prometheus.log")" >&2; exit 1; }
# Its resident memory with no target yet: the part that does not grow with the lab.
sleep 2
prom_rss_idle=$(awk '/^VmRSS:/ {print $2}' "/proc/$prom_pid/status")

echo "Starting $notebooks virtual notebooks..."
targets=$work/lab.yml
: >"$targets"
for n in $(seq -w 1 "$notebooks"); do
  profile=${profiles[$(((10#$n - 1) % ${#profiles[@]}))]}
  machine="pw-lab-$$-$n"
  machines+=("$machine")
  PACKWATCH_VNB=$machine "$bin/vnbctl" profile "$profile" >/dev/null
  # Started in the work folder: the runtime library's private copy goes there, not here.
  (cd "$work" && PACKWATCH_VNB=$machine exec "$bin/packwatch-cli" serve --listen 127.0.0.1:0 \
    --interval 5 >"$work/$machine.out" 2>"$work/$machine.err") &
  serve_pids+=("$!")
  bays=2
  [ "$profile" = one-battery ] && bays=1
  url=
  for _ in $(seq 100); do
    url=$(grep -o 'http://[^ ]*/metrics' "$work/$machine.out" 2>/dev/null || true)
    [ -n "$url" ] && break
    sleep 0.1
  done
  [ -n "$url" ] || { echo "serve on $machine did not start: $(cat "$work/$machine.err")" >&2; exit 1; }
  target=${url#http://}
  target=${target%/metrics}
  printf -- "- targets: ['%s']\n  labels: {notebook: 'nb-%s', profile: '%s', bays: '%s'}\n" \
    "$target" "$n" "$profile" "$bays" >>"$targets"
done
mv "$targets" "$work/notebooks/lab.yml"

api() { curl -sf --max-time 30 --data-urlencode "query=$1" "$prom/api/v1/query"; }
scalar() { api "$1" | jq -r '.data.result[0].value[1] // "none"'; }

for _ in $(seq 600); do
  [ "$(scalar 'count(up{job="packwatch"} == 1)' 2>/dev/null || true)" = "$notebooks" ] && break
  sleep 0.1
done
[ "$(scalar 'count(up{job="packwatch"} == 1)')" = "$notebooks" ] ||
  { echo "Prometheus does not see $notebooks notebooks up: $(tail -3 "$work/prometheus.log")" >&2; exit 1; }
echo "Prometheus scrapes them: lab view at $prom/consoles/packwatch-lab.html"

# CPU ticks (user + system) and resident memory of a process.
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
rss_kib() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }
declare -A ticks0
for p in "${serve_pids[@]}" "$prom_pid"; do ticks0[$p]=$(ticks "$p"); done
curl -sf "$prom/metrics" >"$work/prom0"
start=$(date +%s.%N)
echo "Measuring for $seconds s..."
sleep "$seconds"
end=$(date +%s.%N)
curl -sf "$prom/metrics" >"$work/prom1"
elapsed=$(awk -v a="$start" -v b="$end" 'BEGIN{printf "%.1f", b - a}')
hz=$(getconf CLK_TCK)

# Per exporter: CPU in percent of one core over the window, resident memory in KiB.
: >"$work/exporters"
for p in "${serve_pids[@]}"; do
  kill -0 "$p" 2>/dev/null || { echo "an exporter ended during the run" >&2; exit 1; }
  echo "$(( $(ticks "$p") - ticks0[$p] )) $(rss_kib "$p")" >>"$work/exporters"
done
prom_cpu=$(awk -v t=$(( $(ticks "$prom_pid") - ticks0[$prom_pid] )) -v hz="$hz" -v s="$elapsed" \
  'BEGIN{printf "%.2f", 100 * t / hz / s}')
prom_rss=$(( $(rss_kib "$prom_pid") / 1024 ))

window="${seconds}s"
# Missed scrapes from the recorded ones: a gap of more than 1.5 intervals between two samples of
# a notebook's `up` lost round(gap / 5 s) - 1 scrapes; a scrape that failed wrote up == 0.
api "up{job=\"packwatch\"}[$window]" >"$work/up.json"
recorded=$(jq '[.data.result[].values | length] | add' "$work/up.json")
failed=$(jq '[.data.result[].values[] | select(.[1] != "1")] | length' "$work/up.json")
missed=$(jq '[.data.result[].values | . as $v | range(1; length) | ($v[.][0] - $v[. - 1][0])
  | select(. > 7.5) | (. / 5 | round) - 1] | add // 0' "$work/up.json")
# Prometheus's own counters, read from its /metrics at both ends of the window (the lab's
# configuration does not scrape Prometheus itself).
self_metric() {  # file, metric name with labels as written: the sum of its samples
  awk -v m="$2" 'index($0, m) == 1 { s += $NF; n++ } END { if (n) printf "%.10g", s; else print "none" }' "$1"
}
unhealthy=0
for counter in exceeded_sample_limit sample_out_of_order sample_duplicate_timestamp \
  sample_out_of_bounds exemplar_out_of_order; do
  m="prometheus_target_scrapes_${counter}_total"
  unhealthy=$(awk -v u="$unhealthy" -v a="$(self_metric "$work/prom0" "$m")" -v b="$(self_metric "$work/prom1" "$m")" \
    'BEGIN{printf "%d", u + b - a}')
done
interval_p99=$(self_metric "$work/prom1" 'prometheus_target_interval_length_seconds{interval="5s",quantile="0.99"}')
head_series=$(self_metric "$work/prom1" 'prometheus_tsdb_head_series ')
ingest=$(awk -v a="$(self_metric "$work/prom0" 'prometheus_tsdb_head_samples_appended_total')" \
  -v b="$(self_metric "$work/prom1" 'prometheus_tsdb_head_samples_appended_total')" -v s="$elapsed" \
  'BEGIN{printf "%.1f", (b - a) / s}')

# Every scrape's duration as Prometheus recorded it, pooled over the notebooks.
api "scrape_duration_seconds{job=\"packwatch\"}[$window]" |
  jq -r '.data.result[].values[][1]' | sort -g >"$work/durations"
quantile() { awk -v q="$1" '{v[NR] = $1} END {i = int(q * NR + 0.999999); if (i < 1) i = 1; printf "%.2f", v[i] * 1000}' "$work/durations"; }
samples_per_scrape=$(scalar 'round(avg(scrape_samples_scraped{job="packwatch"}), 0.1)')
samples_max=$(scalar 'max(scrape_samples_scraped{job="packwatch"})')

read -r exp_cpu_avg exp_cpu_max exp_rss_avg exp_rss_max < <(awk -v hz="$hz" -v s="$elapsed" '
  { c = 100 * $1 / hz / s; cs += c; if (c > cm) cm = c; rs += $2; if ($2 > rm) rm = $2 }
  END { printf "%.2f %.2f %.0f %.0f\n", cs / NR, cm, rs / NR, rm }' "$work/exporters")
exp_cpu_sum=$(awk -v hz="$hz" -v s="$elapsed" '{ t += $1 } END { printf "%.1f", 100 * t / hz / s }' "$work/exporters")

cat <<REPORT

Lab simulation: $notebooks notebooks, scraped every 5 s for $elapsed s ($(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg))
  Scrapes: $recorded recorded, $missed missed (gaps in up), $failed failed (up == 0);
           sample-limit/out-of-order/duplicate scrapes: ${unhealthy}; scrape interval p99 ${interval_p99} s
  scrape_duration_seconds over $(wc -l <"$work/durations") scrapes: p50 $(quantile 0.5) ms, p99 $(quantile 0.99) ms, max $(quantile 1) ms
  Per exporter: CPU ${exp_cpu_avg} % of a core on average (max ${exp_cpu_max} %), RSS ${exp_rss_avg} KiB (max ${exp_rss_max} KiB);
                all $notebooks together ${exp_cpu_sum} % of a core
  Prometheus: CPU ${prom_cpu} % of a core, RSS ${prom_rss} MiB (${prom_rss_idle} KiB before any target); ${head_series} head series,
              ${ingest} samples/s appended; ${samples_per_scrape} samples per scrape (max ${samples_max})

For 1000 notebooks (scaled by 1000/$notebooks from the figures above; each exporter's cost stays on its own notebook):
  $(awk -v n="$notebooks" -v h="$head_series" -v i="$ingest" -v c="$prom_cpu" -v r="$prom_rss" \
        -v idle="$prom_rss_idle" -v d="$(quantile 0.99)" 'BEGIN {
      f = 1000 / n; idle /= 1024
      printf "%.0f series (%.0f per notebook), %.0f samples/s ingested;\n", h * f, h / n, i * f
      printf "  Prometheus about %.0f %% of a core and %.0f MiB RSS (%.0f MiB idle + %.2f MiB per notebook);\n", \
        c * f, idle + (r - idle) * f, idle, (r - idle) / n
      printf "  the scrape duration does not grow with the lab (p99 %.1f ms here, timeout 4 s)", d }')
REPORT
if [ "${LAB_KEEP:-}" = 1 ]; then
  echo "Still running (LAB_KEEP=1): $prom/consoles/packwatch-lab.html; Ctrl+C ends it."
  wait "$prom_pid"
fi
