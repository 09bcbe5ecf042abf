#!/usr/bin/env bash
# Three kelvarin-cli processes play against one kelvarin-sandbox, each serving its metrics on
# a loopback port, and a real Prometheus scrapes them every second. Through Prometheus's HTTP
# API the test finds every CLI's kelvarin_moves_total rising and each one up and playing;
# then SIGTERM ends each CLI, metrics server and all, with status 0. Skipped (status 77) only
# where Prometheus is not installed.
set -u
cli="$1"
sandbox="$2"
prometheus="$(command -v prometheus || true)"
if [ -z "$prometheus" ]; then
  echo "SKIP: prometheus is not installed (Debian's package: apt-get install prometheus)"
  exit 77
fi
for tool in curl jq; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/install-deps)"; exit 1; }
done

# shellcheck source=../support/live_prometheus.sh
source "$(dirname "$0")/../support/live_prometheus.sh"
# wait_for FILE PATTERN SECONDS: the extended pattern appears in the file.
wait_for() {
  for _ in $(seq $(($3 * 10))); do
    grep -qE -- "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# A fast clock: a few moves of every car within a minute.
scale=1000
accounts=(10001 10001 10001)
sandbox_args=(--port 0 --time-scale "$scale")
# With a sandbox that hosts a fleet of demo accounts, each CLI plays one of its own;
# otherwise three CLIs play the one demo account without a captcha from folders of their own.
if "$sandbox" --help 2>&1 | grep -q -- "--accounts"; then
  sandbox_args+=(--accounts 3)
  accounts=(20001 20002 20003)
fi
"$sandbox" "${sandbox_args[@]}" >"$work/sandbox.log" 2>&1 &
pids+=($!)
wait_for "$work/sandbox.log" "listening on 127\.0\.0\.1:[0-9]+" 10 || fail "the sandbox did not start" "$work/sandbox.log"
port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/sandbox.log" | head -n 1)
export http_proxy="http://127.0.0.1:$port" no_proxy=""
export KELVARIN_KEY_FILE="$work/hash.key"

# Each CLI on a port of its choosing, said on standard error; the first takes its password
# from a file, the others from standard input.
targets=()
cli_pids=()
for i in 0 1 2; do
  home="$work/home$i"
  mkdir -p "$home"
  password=(--password-stdin)
  if [ "$i" -eq 0 ]; then
    printf 'kelvarin-demo\n' >"$work/password"
    chmod 600 "$work/password"
    password=(--password-file "$work/password")
  fi
  echo kelvarin-demo | "$cli" --home "$home" --account "${accounts[$i]}" "${password[@]}" \
    --time-scale "$scale" --metrics 127.0.0.1:0 --no-timestamps \
    >"$work/cli$i.out" 2>"$work/cli$i.err" &
  cli_pids+=($!)
  pids+=($!)
done
for i in 0 1 2; do
  wait_for "$work/cli$i.err" "metrics on http://127\.0\.0\.1:[0-9]+/metrics" 10 ||
    fail "CLI $i serves no metrics" "$work/cli$i.err"
  targets+=("$(sed -n 's|.*metrics on http://\(127\.0\.0\.1:[0-9]*\)/metrics.*|\1|p' "$work/cli$i.err")")
done
echo "ok   three CLIs serve their metrics at ${targets[*]}"

cat >"$work/prometheus.yml" <<YAML
global:
  scrape_interval: 1s
  scrape_timeout: 1s
scrape_configs:
  - job_name: kelvarin
    static_configs:
      - targets: ['${targets[0]}', '${targets[1]}', '${targets[2]}']
YAML

start_prometheus "$prometheus" "$work/prometheus.yml"
echo "ok   Prometheus is ready at ${api%/api/v1}"

# query PROMQL: prints "instance value" per series of an instant query.
query() {
  curl --noproxy "*" -sf "$api/query" --data-urlencode "query=$1" |
    jq -r '.data.result[] | "\(.metric.instance) \(.value[1])"'
}

# Every target must be seen with its moves rising: the latest sample above the earliest one
# Prometheus holds of it.
rising=0
for _ in $(seq 90); do
  rising=$(query 'max_over_time(kelvarin_moves_total[10m]) - min_over_time(kelvarin_moves_total[10m]) > 0' | wc -l)
  [ "$rising" -ge 3 ] && break
  sleep 1
done
if [ "$rising" -lt 3 ]; then
  query 'kelvarin_moves_total' >"$work/moves.txt"
  query 'up' >>"$work/moves.txt"
  fail "moves rising at $rising of 3 targets" "$work/moves.txt" "$work/cli0.out" "$work/cli0.err" "$work/prometheus.log"
fi
echo "ok   Prometheus finds kelvarin_moves_total rising at every CLI"

up=$(query 'up{job="kelvarin"} == 1' | wc -l)
playing=$(query 'kelvarin_state{state="playing"} == 1' | wc -l)
calls=$(query 'kelvarin_game_calls_total{result="ok"} > 0' | wc -l)
if [ "$up" -ne 3 ] || [ "$playing" -ne 3 ] || [ "$calls" -ne 3 ]; then
  fail "up $up, playing $playing, answered calls $calls of 3" "$work/prometheus.log"
fi
echo "ok   every target is up, playing, with answered game calls"
for target in "${targets[@]}"; do
  health=$(curl --noproxy "*" -s -w ' %{http_code}' "http://$target/healthz")
  [ "$health" = "$(printf 'playing\n 200')" ] || fail "health of $target: $health"
done
echo "ok   each /healthz answers 200 playing"
if grep -q 'kelvarin-demo' "$work"/cli*.out "$work"/cli*.err; then
  fail "a password in a CLI's output"
fi

# SIGTERM ends each CLI within seconds, with status 0.
for i in 0 1 2; do
  kill -TERM "${cli_pids[$i]}"
done
for i in 0 1 2; do
  for _ in $(seq 100); do
    kill -0 "${cli_pids[$i]}" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "${cli_pids[$i]}" 2>/dev/null && fail "CLI $i still runs ten seconds after SIGTERM" "$work/cli$i.err"
  wait "${cli_pids[$i]}"
  status=$?
  [ "$status" -eq 0 ] || fail "CLI $i ended with status $status after SIGTERM" "$work/cli$i.err"
done
echo "ok   SIGTERM ends every CLI with status 0"
echo "all passed"
