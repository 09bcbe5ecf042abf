#!/usr/bin/env bash
# Every query of the Grafana dashboard (deploy/grafana) against a live Prometheus that scrapes
# three kelvarin-cli playing against the sandbox: each must return data, as a query that
# returns nothing on a playing fleet is a broken panel. Grafana itself is not here, so the
# queries' results are printed as a table instead of a picture. On the way: promtool checks a
# live /metrics, the CLIs give their ports through --metrics-port-file, Prometheus evaluates
# the alert rules on the live series without an error, and --stats --all --format json reads.
# Skipped (status 77) where Prometheus or promtool is not installed.
#   dashboard_live_test.sh KELVARIN_CLI KELVARIN_SANDBOX
set -u
cli="$1"
sandbox="$2"
repo="$(cd "$(dirname "$0")/../.." && pwd)"
dashboard="$repo/deploy/grafana/kelvarin-fleet.json"
rules="$repo/deploy/prometheus/kelvarin-alerts.yml"
prometheus="$(command -v prometheus || true)"
promtool="$(command -v promtool || true)"
if [ -z "$prometheus" ] || [ -z "$promtool" ]; then
  echo "SKIP: prometheus or promtool is not installed (Debian's package prometheus)"
  exit 77
fi
for tool in curl jq; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/install-deps)"; exit 1; }
done

# shellcheck source=../support/live_prometheus.sh
source "$(dirname "$0")/../support/live_prometheus.sh"
# wait_for SECONDS COMMAND...: the command succeeds within the time.
wait_for() {
  local tries=$(($1 * 10))
  shift
  for _ in $(seq "$tries"); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

# A fast clock, three fleet accounts and a few refused game calls, so that the panel of
# failing calls has codes to show.
scale=1000
"$sandbox" --port 0 --time-scale "$scale" --accounts 3 --faults mc=3 >"$work/sandbox.log" 2>&1 &
pids+=($!)
wait_for 10 grep -qE "listening on 127\.0\.0\.1:[0-9]+" "$work/sandbox.log" ||
  fail "the sandbox did not start" "$work/sandbox.log"
port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/sandbox.log" | head -n 1)
export http_proxy="http://127.0.0.1:$port" no_proxy=""
export KELVARIN_KEY_FILE="$work/hash.key"
mkdir -m 700 "$work/run"
export XDG_RUNTIME_DIR="$work/run"

# Each CLI on a port of its choosing, found in the file it names.
targets=()
for i in 0 1 2; do
  mkdir -p "$work/home$i"
  echo kelvarin-demo | "$cli" --home "$work/home$i" --account "2000$((i + 1))" --password-stdin \
    --time-scale "$scale" --metrics 127.0.0.1:0 --metrics-port-file "$work/port$i" \
    --log-format json >"$work/cli$i.out" 2>"$work/cli$i.err" &
  pids+=($!)
done
for i in 0 1 2; do
  wait_for 10 grep -qE '^[0-9]+$' "$work/port$i" || fail "CLI $i wrote no port file" "$work/cli$i.err"
  targets+=("127.0.0.1:$(cat "$work/port$i")")
done
curl --noproxy "*" -sf "http://${targets[0]}/metrics" >"$work/metrics.txt" ||
  fail "no /metrics at ${targets[0]}" "$work/cli0.err"
grep -q "metrics on http://${targets[0]}/metrics" "$work/cli0.err" ||
  fail "the port file and standard error disagree" "$work/cli0.err"
# promtool check metrics exits non-zero on a problem only, and lists lint hints besides.
"$promtool" check metrics <"$work/metrics.txt" >"$work/lint.txt" 2>&1 ||
  fail "promtool check metrics on a live /metrics" "$work/lint.txt"
echo "ok   three CLIs serve at ${targets[*]} (from their port files); promtool checks /metrics"

cat >"$work/prometheus.yml" <<YAML
global:
  scrape_interval: 1s
  scrape_timeout: 1s
  evaluation_interval: 1s
rule_files: ['$rules']
scrape_configs:
  - job_name: kelvarin
    static_configs:
      - targets: ['${targets[0]}', '${targets[1]}', '${targets[2]}']
YAML
start_prometheus "$prometheus" "$work/prometheus.yml"

# instant PROMQL: the query's result as JSON ([] when it returned nothing).
instant() {
  curl --noproxy "*" -sf "$api/query" --data-urlencode "query=$1" | jq -c '.data.result // []'
}

# Data to show: every account has moved a car and earned gold.
moving=0
for _ in $(seq 90); do
  moving=$(instant 'increase(kelvarin_moves_total[10m]) > 0 and increase(kelvarin_gold_gained_total[10m]) > 0' | jq length)
  [ "$moving" -ge 3 ] && break
  sleep 1
done
[ "$moving" -ge 3 ] || fail "moves and gold at $moving of 3 accounts" "$work/cli0.out" "$work/prometheus.log"
echo "ok   Prometheus scrapes three playing accounts"

# Every panel's queries, with Grafana's variables as the dashboard's defaults would fill them
# (all accounts) and a rate interval to suit a scrape a second.
printf '%-24s %-4s %-7s %s\n' "panel" "ref" "series" "values (first three)" >"$work/table.txt"
empty=0
while IFS=$'\t' read -r title ref expr; do
  query="${expr//\$__rate_interval/10s}"
  query="${query//\$account/.*}"
  result=$(instant "$query")
  count=$(jq length <<<"$result")
  values=$(jq -r '[.[:3][] | "{" + (.metric | del(.__name__, .job) | to_entries |
    map("\(.key)=\(.value)") | join(",")) + "} " + .value[1][:10]] | join("  ")' <<<"$result")
  printf '%-24s %-4s %-7s %s\n' "${title:0:24}" "$ref" "$count" "$values" >>"$work/table.txt"
  if [ "$count" -eq 0 ]; then
    echo "FAIL panel \"$title\" ($ref) shows nothing: $query"
    empty=$((empty + 1))
  fi
done < <(jq -r '.panels[] | .title as $t | .targets[] | [$t, .refId, .expr] | @tsv' "$dashboard")
sed 's/^/    /' "$work/table.txt"
[ "$empty" -eq 0 ] || fail "$empty of the dashboard's queries returned nothing" "$work/prometheus.log"
echo "ok   every query of the dashboard returns data"

# The alert rules run on the live series without an error.
health=$(curl --noproxy "*" -sf "$api/rules" |
  jq -r '[.data.groups[].rules[] | select(.health != "ok" or .lastEvaluation == "0001-01-01T00:00:00Z") | .name] | join(" ")')
[ -z "$health" ] || fail "rules not evaluated or failing: $health" "$work/prometheus.log"
echo "ok   Prometheus evaluates every alert rule on the live series"

# --stats --all --format json, for scripts.
"$cli" --home "$work/home0" --stats --all --format json >"$work/stats.json" 2>"$work/stats.err" &&
  jq -e 'length == 1 and .[0].account == "20001" and (.[0].moves_today | type) == "number"' \
    "$work/stats.json" >/dev/null || fail "--stats --all --format json" "$work/stats.json" "$work/stats.err"
echo "ok   --stats --all --format json lists the account"
echo "all passed"
