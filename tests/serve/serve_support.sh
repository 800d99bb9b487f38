# Shared by the serve tests: a private folder, private machines, and serve processes started and
# stopped in order. Source it with the build's bin folder in $bin.
work=$(mktemp -d)
mkdir -p "$work/run" "$work/tmp"
export XDG_RUNTIME_DIR=$work/run TMPDIR=$work/tmp NO_PROXY='*'
machines=()
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  for m in "${machines[@]}"; do rm -f "/dev/shm/$m"; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# new_machine PROFILE: a fresh machine of that profile; its name in $machine.
new_machine() {
  machine="pw-serve-$$-${#machines[@]}"
  machines+=("$machine")
  PACKWATCH_VNB=$machine "$bin/vnbctl" profile "$1" >/dev/null
}

# start_serve: serve on $machine at a free port; $url and $pid set once it listens.
start_serve() {
  PACKWATCH_VNB=$machine "$bin/packwatch-cli" serve --listen 127.0.0.1:0 --interval 0.2 "$@" \
    >"$work/$machine.out" 2>"$work/$machine.err" &
  pid=$!
  pids+=("$pid")
  for _ in $(seq 100); do
    url=$(grep -o 'http://[^ ]*/metrics' "$work/$machine.out" 2>/dev/null || true)
    [ -n "$url" ] && return 0
    kill -0 "$pid" 2>/dev/null || fail "serve on $machine ended: $(cat "$work/$machine.err")"
    sleep 0.1
  done
  fail "serve on $machine did not listen"
}

# stop_serve: SIGTERM ends it with status 0 and no library copy left behind.
stop_serve() {
  kill -TERM "$pid"
  local rc=0
  wait "$pid" || rc=$?
  [ "$rc" -eq 0 ] || fail "serve on $machine ended with $rc: $(cat "$work/$machine.err")"
  [ -z "$(ls -A "$TMPDIR")" ] || fail "left behind: $(ls "$TMPDIR")"
}

scrape() { curl -sf --max-time 5 "$@" "$url"; }

# start_prometheus [FLAGS...]: a real Prometheus on a free loopback port scraping $url every
# second as job "packwatch", with FLAGS added; returns once it has recorded two scrapes.
# $prom (its address) and query (an instant query's single value) are set.
start_prometheus() {
  local target=${url#http://}
  target=${target%/metrics}
  # A free port: ports no socket uses now, one picked at random.
  prom_port=$(comm -23 <(seq 20000 29999) <(ss -Htan | awk '{print $4}' | sed 's/.*://' | sort -u) | shuf -n1)
  cat >"$work/prometheus.yml" <<YAML
global:
  scrape_interval: 1s
  evaluation_interval: 1s
scrape_configs:
  - job_name: packwatch
    static_configs:
      - targets: ['$target']
        labels: {notebook: '$machine'}
YAML
  prometheus --config.file="$work/prometheus.yml" --storage.tsdb.path="$work/data" \
    --web.listen-address="127.0.0.1:$prom_port" "$@" >"$work/prometheus.log" 2>&1 &
  pids+=("$!")
  prom="http://127.0.0.1:$prom_port"
  for _ in $(seq 300); do
    [ "$(query 'count_over_time(up{job="packwatch"}[1m])' || true)" \> 1 ] 2>/dev/null && break
    sleep 0.1
  done
  [ "$(query 'up{job="packwatch"}')" = 1 ] || fail "Prometheus did not scrape serve: $(tail -5 "$work/prometheus.log")"
}

query() {  # the single value of an instant query, or nothing
  curl -sf --max-time 5 --data-urlencode "query=$1" "$prom/api/v1/query" |
    sed -n 's/.*"value":\[[0-9.]*,"\([^"]*\)"\].*/\1/p'
}
