#!/usr/bin/env bash
# kelvarin-cli's lines as the systemd journal and a log collector take them, against the
# sandbox at a thousand times real time (each run takes a second or two):
# - to the journal ($JOURNAL_STREAM naming the file that standard output and standard error
#   go to, as systemd sets it) every line starts with its syslog priority, so that what
#   `journalctl -p warning` keeps is what went wrong, and none of the play;
# - with --log-format json every line of both streams is one JSON object with the time, the
#   level, the account and the message, and a move or a refused call carries its figures.
set -u
cli="$1"
sandbox="$2"
work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
command -v jq >/dev/null || { echo "jq is missing (scripts/install-deps)"; exit 1; }
failures=0
fail() {
  echo "FAIL $1"
  shift
  for file in "$@"; do [ -e "$file" ] && sed "s|^|    $(basename "$file"): |" "$file" | tail -n 60; done
  failures=$((failures + 1))
}
export no_proxy=""
export KELVARIN_KEY_FILE="$work/hash.key"
mkdir -m 700 "$work/run"
export XDG_RUNTIME_DIR="$work/run"
scale=1000

# start_sandbox NAME ARGS...: sets proxy.
start_sandbox() {
  local name="$1"
  shift
  "$sandbox" --port 0 --time-scale "$scale" "$@" >"$work/$name-sandbox.log" 2>&1 &
  pids+=($!)
  proxy=""
  for _ in $(seq 100); do
    port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/$name-sandbox.log")
    [ -n "$port" ] && proxy="http://127.0.0.1:$port" && return 0
    sleep 0.1
  done
  echo "the sandbox did not start"
  cat "$work/$name-sandbox.log"
  exit 1
}

# The journal: the login ends after twelve minutes of the game and wants a captcha, which
# nobody can answer: status 6, after an hour of the game at most.
start_sandbox journal --session-hours 0.2 --captcha-on-relogin
: >"$work/journal"
echo kelvarin-demo | env http_proxy="$proxy" JOURNAL_STREAM="$(stat -c '%d:%i' "$work/journal")" \
  setsid "$cli" --home "$work/journal-home" --account 10001 --password-stdin \
  --time-scale "$scale" --run-for 60m >>"$work/journal" 2>&1
status=$?
# journalctl -p warning: priorities 0 to 4.
grep -E '^<[0-4]>' "$work/journal" >"$work/warnings"
if [ "$status" -eq 6 ] &&
  ! grep -qvE '^<[3-6]>.' "$work/journal" &&
  grep -qx '<6>kelvarin-cli: signed in as 10001' "$work/journal" &&
  grep -qx '<6>正在启动...' "$work/journal" &&
  grep -qx '<6>登录停车位成功！' "$work/journal" &&
  grep -qx '<4>重新登录需要输入验证码...' "$work/journal" &&
  grep -qx '<3>需要人工登录, 已停止自动重新登录, 请点击“开始”重试 ...' "$work/journal" &&
  grep -qE '^<3>kelvarin-cli: a person is needed' "$work/journal" &&
  ! grep -qE '换停到|登录停车位成功|正在启动|signed in as' "$work/warnings"; then
  echo "ok   to the journal every line carries its priority; -p warning keeps what went wrong"
else
  fail "journal priorities: status $status (wanted 6)" "$work/journal"
fi

# JSON, with a share of refused game calls; standard output and standard error apart.
start_sandbox json --faults mc=20
echo kelvarin-demo | env http_proxy="$proxy" "$cli" --home "$work/json-home" --account 10001 \
  --password-stdin --time-scale "$scale" --run-for 4h --log-format json \
  >"$work/json.out" 2>"$work/json.err"
status=$?
# Every line: an object with the four keys, a known level and this account.
shape='type == "object" and (.time | test("^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:.]{12}Z$"))
  and (.level | IN("error", "warning", "notice", "info")) and .account == "10001"
  and (.message | type == "string" and length > 0)'
if [ "$status" -eq 0 ] && [ -s "$work/json.out" ] &&
  [ "$(jq -s "map(select($shape | not)) | length" "$work/json.out" "$work/json.err")" -eq 0 ] &&
  jq -se 'any(.[]; .event == "move" and .level == "info" and (.gold | type) == "number"
    and (.car | length) > 0 and (.friend | length) > 0 and (.message | contains("换停到")))' \
    "$work/json.out" >/dev/null &&
  jq -se 'any(.[]; .event == "game_error" and .level == "warning" and (.code | type) == "number")' \
    "$work/json.out" >/dev/null &&
  jq -se 'any(.[]; .message == "kelvarin-cli: signed in as 10001" and .level == "info")' "$work/json.err" >/dev/null; then
  echo "ok   --log-format json: one object a line on both streams, with the events' figures"
else
  fail "--log-format json: status $status (wanted 0)" "$work/json.out" "$work/json.err"
fi

[ "$failures" -eq 0 ] && echo "all passed"
exit $((failures > 0))
