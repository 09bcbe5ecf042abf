# What the shell tests that run a real Prometheus against live kelvarin-cli processes share:
# a work folder whose processes end with the test, failing with the logs that tell why, and a
# Prometheus started on a free loopback port. Source it after setting nothing; it sets work
# and pids, and start_prometheus sets api.

work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

# fail MESSAGE [FILE...]: ends the test, showing the last lines of each file.
fail() {
  echo "FAIL $1"
  shift
  for file in "$@"; do [ -e "$file" ] && tail -n 40 "$file" | sed "s|^|    $(basename "$file"): |"; done
  exit 1
}

# start_prometheus PROMETHEUS CONFIG: Prometheus on a free loopback port, its HTTP API in api.
# A few tries, as a port found free may be taken before Prometheus binds it.
start_prometheus() {
  local prometheus="$1" config="$2" web pid
  api=""
  for _ in 1 2 3 4 5; do
    web=$((20000 + RANDOM % 20000))
    "$prometheus" --config.file="$config" --storage.tsdb.path="$work/tsdb" \
      --web.listen-address="127.0.0.1:$web" --log.level=warn >"$work/prometheus.log" 2>&1 &
    pid=$!
    pids+=("$pid")
    for _ in $(seq 100); do
      if curl --noproxy "*" -sf "http://127.0.0.1:$web/-/ready" >/dev/null 2>&1; then
        api="http://127.0.0.1:$web/api/v1"
        return 0
      fi
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  fail "Prometheus did not start" "$work/prometheus.log"
}
