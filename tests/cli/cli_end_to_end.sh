#!/usr/bin/env bash
# Runs kelvarin-cli against a sandbox process through http_proxy and checks what it prints
# and its exit status for each outcome.
set -u
cli="$1"
sandbox="$2"
work="$(mktemp -d)"
failures=0
passes=0

"$sandbox" --port 0 >"$work/sandbox.log" 2>&1 &
sandbox_pid=$!
trap 'kill $sandbox_pid 2>/dev/null; wait $sandbox_pid 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do
  port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/sandbox.log")
  [ -n "$port" ] && break
  sleep 0.1
done
if [ -z "${port:-}" ]; then
  echo "the sandbox did not start"; cat "$work/sandbox.log"; exit 1
fi
export no_proxy=""
export KELVARIN_KEY_FILE="$work/hash.key"

# check NAME EXPECTED_STATUS EXPECTED_TEXT -- command...
check() {
  local name="$1" expected="$2" text="$3"
  shift 4
  local output status
  output=$("$@" 2>&1)
  status=$?
  if [ "$status" -ne "$expected" ] || ! grep -qF -- "$text" <<<"$output"; then
    echo "FAIL $name: status $status (wanted $expected), output:"
    sed 's/^/    /' <<<"$output"
    failures=$((failures + 1))
  else
    echo "ok   $name"
    passes=$((passes + 1))
  fi
}

proxy="http://127.0.0.1:$port"
home="$work/home"
check "signs in" 0 "已登录 10001" -- \
  env http_proxy="$proxy" sh -c "echo kelvarin-demo | '$cli' --home '$home' --account 10001 --password-stdin"
check "remembers the account and its password" 0 "已登录 10001" -- \
  env http_proxy="$proxy" "$cli" --home "$home"
check "wrong password" 3 "密码错误，请重试！" -- \
  env http_proxy="$proxy" sh -c "echo wrong | '$cli' --home '$work/other' --account 10001 --password-stdin"
check "captcha without a terminal" 3 "no terminal" -- \
  env http_proxy="$proxy" setsid sh -c "echo kelvarin-demo | '$cli' --home '$work/third' --account 10002 --password-stdin"
check "platform unreachable" 4 "登录失败，请重试！" -- \
  env http_proxy="http://127.0.0.1:1" sh -c "echo x | '$cli' --home '$work/fourth' --account 10001 --password-stdin"
check "unknown option" 2 "unknown option --frobnicate" -- "$cli" --frobnicate
check "account that is no number" 2 "not a QQ account number" -- \
  "$cli" --home "$work/fifth" --account "1&x=2"
check "no account at all" 2 "no account" -- "$cli" --home "$work/sixth"

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
