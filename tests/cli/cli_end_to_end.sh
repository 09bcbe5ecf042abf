#!/usr/bin/env bash
# Runs kelvarin-cli against a sandbox process through http_proxy and checks what it prints
# and its exit status for each outcome. Both run at the same accelerated time scale, so that
# minutes of the game pass in moments.
set -u
cli="$1"
sandbox="$2"
work="$(mktemp -d)"
failures=0
passes=0
# Fast enough to see the hourly actions in seconds, slow enough that a sanitizer build's
# slower game calls do not eat the minutes the checks below wait for.
scale=300

"$sandbox" --port 0 --time-scale "$scale" >"$work/sandbox.log" 2>&1 &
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
# A runtime folder of the test's own: its account locks meet no other test's.
mkdir -m 700 "$work/run"
export XDG_RUNTIME_DIR="$work/run"
proxy="http://127.0.0.1:$port"

fail() {
  echo "FAIL $1"
  shift
  for file in "$@"; do sed 's/^/    /' "$file"; done
  failures=$((failures + 1))
}

# check NAME EXPECTED_STATUS EXPECTED_TEXT -- command...: status, and text anywhere in the
# combined output.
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

# in_order FILE TEXT...: each text is the message of a log line of FILE, after the one before.
in_order() {
  local file="$1"
  shift
  awk -v want="$(printf '%s\n' "$@")" '
    BEGIN { n = split(want, lines, "\n"); i = 1 }
    i <= n && substr($0, 12) == lines[i] { i++ }
    END { if (i <= n) { print "missing or out of order: " lines[i]; exit 1 } }' "$file"
}

# Every line of standard output is a log line: "[HH:MM:SS] text".
# Every given line stands somewhere after the anchor line.
all_after() {
  local file="$1" anchor="$2" line
  shift 2
  for line in "$@"; do
    in_order "$file" "$anchor" "$line" || return 1
  done
}

all_log_lines() {
  ! grep -qvE '^\[[0-2][0-9]:[0-5][0-9]:[0-5][0-9]\] .' "$1"
}

# play NAME -- command...: runs it with standard output and standard error
# kept apart in $work/NAME.out and $work/NAME.err; sets play_status.
play() {
  local name="$1"
  shift 2
  "$@" >"$work/$name.out" 2>"$work/$name.err"
  play_status=$?
}

home="$work/home"
fast=(--time-scale "$scale")

# Exit 0: signed in, played for forty minutes of the game's time, stopped.
play first -- env http_proxy="$proxy" sh -c \
  "echo kelvarin-demo | '$cli' --home '$home' --account 10001 --password-stdin ${fast[*]} --run-for 40m"
if [ "$play_status" -eq 0 ] && grep -qF "signed in as 10001" "$work/first.err" &&
  all_log_lines "$work/first.out" &&
  in_order "$work/first.out" "正在启动..." "登录停车位成功！" "【签到】成功！" &&
  # The start-up actions come due seconds apart; on a slow machine (the clock runs hundreds
  # of times faster) several come due together and then run in queue order, so only their
  # presence after the game login is checked, and that the periodic ones came back.
  all_after "$work/first.out" "登录停车位成功！" "获取可举报列表..." "更新好友状态..." \
    "检查是否使用免贴卡..." "更新车辆列表..." &&
  [ "$(grep -c '更新道具列表...' "$work/first.out")" -ge 2 ] &&
  [ "$(grep -c '更新好友状态...' "$work/first.out")" -ge 2 ]; then
  echo "ok   signs in and plays for forty minutes"
  passes=$((passes + 1))
else
  fail "signs in and plays for forty minutes: status $play_status" "$work/first.out" "$work/first.err"
fi

# --stats reads the history the run kept: its total holds every move the log told of.
moves=$(grep -c '换停收获' "$work/first.out")
play stats -- "$cli" --home "$home" --stats
if [ "$play_status" -eq 0 ] && grep -qF "earnings of 10001" "$work/stats.out" &&
  grep -qE "^total +-?[0-9]+ +-?[0-9]+ +$moves +" "$work/stats.out"; then
  echo "ok   --stats shows the $moves moves of the run"
  passes=$((passes + 1))
else
  fail "--stats after the run ($moves moves): status $play_status" "$work/stats.out" "$work/stats.err"
fi

# Under systemd, standard output is the journal, which stamps each line itself and reads its
# priority from the line's "<N>".
: >"$work/journal.out"
env http_proxy="$proxy" JOURNAL_STREAM="$(stat -c '%d:%i' "$work/journal.out")" \
  "$cli" --home "$home" "${fast[@]}" --run-for 0s >>"$work/journal.out" 2>"$work/journal.err"
if grep -qx "<6>正在启动..." "$work/journal.out" && ! grep -q '^\[' "$work/journal.out"; then
  echo "ok   lines to the journal go without their own time stamps"
  passes=$((passes + 1))
else
  fail "lines to the journal" "$work/journal.out" "$work/journal.err"
fi

check "remembers the account and its password" 0 "登录停车位成功！" -- \
  env http_proxy="$proxy" "$cli" --home "$home" "${fast[@]}" --run-for 0s

play paused -- env http_proxy="$proxy" "$cli" --home "$home" "${fast[@]}" --run-for 1m \
  --paused --do pause --do refresh-cars --do resume --do pause
if [ "$play_status" -eq 0 ] &&
  in_order "$work/paused.out" "正在启动..." "登录停车位成功！" "暂停中, 请点击“开始” ..." \
    "重新开始挂机 ..." "暂停挂机, 点击“开始”继续 ..." &&
  [ "$(grep -c '暂停挂机' "$work/paused.out")" -eq 1 ] &&
  grep -qF "刷新车辆列表..." "$work/paused.out" &&
  ! grep -qF "更新道具列表..." "$work/paused.out"; then
  echo "ok   starts paused; pause and resume toggle as the panel's button"
  passes=$((passes + 1))
else
  fail "starts paused; pause and resume: status $play_status" "$work/paused.out" "$work/paused.err"
fi

for signal in INT TERM; do
  env http_proxy="$proxy" "$cli" --home "$home" "${fast[@]}" >"$work/$signal.out" 2>&1 &
  pid=$!
  for _ in $(seq 100); do
    grep -qF "登录停车位成功！" "$work/$signal.out" && break
    sleep 0.1
  done
  kill -"$signal" "$pid"
  wait "$pid"
  status=$?
  if [ "$status" -eq 0 ] && grep -qF "登录停车位成功！" "$work/$signal.out" &&
    [ "$(grep -c "stopped" "$work/$signal.out")" -eq 1 ] &&
    grep -qxF "kelvarin-cli: stopped by SIG$signal" "$work/$signal.out"; then
    echo "ok   SIG$signal stops the engine cleanly, in one line that says so"
    passes=$((passes + 1))
  else
    fail "SIG$signal: status $status" "$work/$signal.out"
  fi
done

# A stop signal while the sign-in waits (here for the password on standard input) ends the
# program as documented, with status 0, not by the signal.
mkfifo "$work/password"
env http_proxy="$proxy" "$cli" --home "$work/stopped" --account 10001 --password-stdin \
  <"$work/password" >"$work/stopped.out" 2>&1 &
pid=$!
exec 3>"$work/password"
for _ in $(seq 100); do
  [ -e "$work/stopped/10001.lock" ] && break
  sleep 0.1
done
sleep 0.2
kill -TERM "$pid"
wait "$pid"
status=$?
exec 3>&-
if [ "$status" -eq 0 ] && ! grep -qF "signed in" "$work/stopped.out" &&
  grep -qxF "kelvarin-cli: stopped by SIGTERM" "$work/stopped.out"; then
  echo "ok   a stop signal during the sign-in exits with status 0"
  passes=$((passes + 1))
else
  fail "a stop signal during the sign-in: status $status" "$work/stopped.out"
fi

# Exit 5: one account is played by one program at a time; another account still signs in.
env http_proxy="$proxy" "$cli" --home "$home" --account 10001 "${fast[@]}" >"$work/owner.out" 2>&1 &
owner=$!
for _ in $(seq 100); do
  grep -qF "登录停车位成功！" "$work/owner.out" && break
  sleep 0.1
done
check "a second program on the same account" 5 "is played by another program already" -- \
  env http_proxy="$proxy" "$cli" --home "$home" --account 10001 "${fast[@]}" --run-for 0s
check "the same account from another settings folder" 5 "is played by another program already" -- \
  env http_proxy="$proxy" "$cli" --home "$work/elsewhere" --account 10001 "${fast[@]}" --run-for 0s
check "another account beside it" 3 "no terminal" -- \
  env http_proxy="$proxy" setsid sh -c "echo kelvarin-demo | '$cli' --home '$home' --account 10002 --password-stdin"
kill -TERM "$owner"
wait "$owner"
status=$?
if [ "$status" -eq 0 ] && ! grep -qF "is played by another program already" "$work/owner.out"; then
  echo "ok   the first program plays on undisturbed"
  passes=$((passes + 1))
else
  fail "the first program: status $status" "$work/owner.out"
fi
check "the account is free again once it has ended" 0 "登录停车位成功！" -- \
  env http_proxy="$proxy" "$cli" --home "$home" --account 10001 "${fast[@]}" --run-for 0s

# Exit 3 and 4: the platform refused the login, or could not be reached.
check "wrong password" 3 "the platform refused the password" -- \
  env http_proxy="$proxy" sh -c "echo wrong | '$cli' --home '$work/other' --account 10001 --password-stdin"
check "captcha without a terminal" 3 "no terminal" -- \
  env http_proxy="$proxy" setsid sh -c "echo kelvarin-demo | '$cli' --home '$work/third' --account 10002 --password-stdin"
check "platform unreachable" 4 "the platform could not be reached" -- \
  env http_proxy="http://127.0.0.1:1" sh -c "echo x | '$cli' --home '$work/fourth' --account 10001 --password-stdin"

# Exit 6 and the terminal's answer: the platform ends the login after minutes of the game's
# time and wants a captcha at every later login, each case on a sandbox of its own.
# start_relogin_sandbox NAME HOURS
start_relogin_sandbox() {
  local name="$1"
  "$sandbox" --port 0 --time-scale "$scale" --session-hours "$2" --captcha-on-relogin \
    >"$work/$name-sandbox.log" 2>&1 &
  relogin_pid=$!
  relogin_port=""
  for _ in $(seq 100); do
    relogin_port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/$name-sandbox.log")
    [ -n "$relogin_port" ] && break
    sleep 0.1
  done
}

start_relogin_sandbox nobody 0.05
play nobody -- env http_proxy="http://127.0.0.1:$relogin_port" setsid sh -c \
  "echo kelvarin-demo | '$cli' --home '$work/nobody' --account 10001 --password-stdin ${fast[*]} --run-for 60m"
kill $relogin_pid 2>/dev/null
wait $relogin_pid 2>/dev/null
# It says why, and the account file is whole (settings files are wide text) with the hash.
if [ "$play_status" -eq 6 ] && grep -qF "a person is needed" "$work/nobody.err" &&
  in_order "$work/nobody.out" "登录停车位成功！" "登录已过期, 正在重新登录..." \
    "重新登录需要输入验证码..." "需要人工登录, 已停止自动重新登录, 请点击“开始”重试 ..." &&
  iconv -f UTF-16 -t UTF-8 "$work/nobody/10001.dat" >"$work/nobody.json" &&
  grep -qE '"hashs":"[^"]+"' "$work/nobody.json" && grep -qF '"uin":10001' "$work/nobody.json" &&
  tail -n 1 "$work/nobody.json" | grep -q '}$'; then
  echo "ok   an ended login that wants a captcha, with no terminal, exits with status 6"
  passes=$((passes + 1))
else
  fail "an ended login with no terminal: status $play_status" "$work/nobody.out" "$work/nobody.err"
fi

# The same on a terminal (a pseudo-terminal through script): the password and then the
# captcha are typed when asked, and play goes on after the re-login. The login lasts thirty
# minutes and the run fifty, so the captcha is asked once, with twenty minutes (four seconds)
# to answer it before the end of the run ends the question.
start_relogin_sandbox person 0.5
mkfifo "$work/typed"
script -qfec "env http_proxy=http://127.0.0.1:$relogin_port '$cli' --home '$work/person' --account 10001 ${fast[*]} --run-for 50m" \
  /dev/null <"$work/typed" >"$work/person.out" 2>&1 &
pid=$!
exec 4>"$work/typed"
wait_for() {
  for _ in $(seq 300); do
    grep -qF -- "$2" "$1" && return 0
    sleep 0.1
  done
  return 1
}
if wait_for "$work/person.out" "Password: "; then
  (printf 'kelvarin-demo\r' >&4)
fi
if wait_for "$work/person-sandbox.log" "captcha for 10001: "; then
  answer=$(sed -n 's/.*captcha for 10001: //p' "$work/person-sandbox.log" | tail -n 1)
  wait_for "$work/person.out" "Captcha: " && (printf '%s\r' "$answer" >&4)
fi
wait "$pid"
status=$?
exec 4>&-
kill $relogin_pid 2>/dev/null
wait $relogin_pid 2>/dev/null
tr -d '\r' <"$work/person.out" >"$work/person.txt"
if [ "$status" -eq 0 ] && grep -qF "the captcha's picture is $work/person/captcha." "$work/person.txt" &&
  grep -qF "重新登录成功!" "$work/person.txt" &&
  ! grep -qF "需要人工登录" "$work/person.txt" &&
  [ "$(sed -n '/重新登录成功!/,$p' "$work/person.txt" | grep -c '更新好友状态...')" -ge 1 ]; then
  echo "ok   on a terminal the captcha of a re-login is asked, and play goes on"
  passes=$((passes + 1))
else
  fail "the captcha of a re-login on a terminal: status $status" "$work/person.txt"
fi

# A password file: refused while others may read it, read once when only its owner may, and
# not needed once the hash is remembered. The account comes from KELVARIN_ACCOUNT, and
# --no-timestamps leaves the program's own time off the lines.
printf 'kelvarin-demo\n' >"$work/password.txt"
chmod 644 "$work/password.txt"
check "a password file others may read" 2 "may be read or written by others (mode 0644)" -- \
  env http_proxy="$proxy" KELVARIN_ACCOUNT=10001 "$cli" --home "$work/file" \
  --password-file "$work/password.txt" "${fast[@]}" --run-for 0s
chmod 600 "$work/password.txt"
play file -- env http_proxy="$proxy" KELVARIN_ACCOUNT=10001 KELVARIN_PASSWORD_FILE="$work/password.txt" \
  "$cli" --home "$work/file" "${fast[@]}" --run-for 0s --no-timestamps
if [ "$play_status" -eq 0 ] && grep -qF "signed in as 10001" "$work/file.err" &&
  grep -qx "登录停车位成功！" "$work/file.out" && ! grep -q '^\[' "$work/file.out" &&
  ! grep -qF "kelvarin-demo" "$work/file.out" "$work/file.err"; then
  echo "ok   the password from a file of its owner's, the account from the environment"
  passes=$((passes + 1))
else
  fail "the password from a file: status $play_status" "$work/file.out" "$work/file.err"
fi
rm "$work/password.txt"
check "the remembered hash once the password file is gone" 0 "登录停车位成功！" -- \
  env http_proxy="$proxy" "$cli" --home "$work/file" --account 10001 \
  --password-file "$work/password.txt" "${fast[@]}" --run-for 0s
check "no password file and nothing remembered" 2 "does not exist" -- \
  env http_proxy="$proxy" "$cli" --home "$work/nofile" --account 10001 \
  --password-file "$work/password.txt" "${fast[@]}" --run-for 0s

# --metrics on an address that cannot be served: status 2 and nothing begun (no lock taken,
# no line logged). The sandbox's own port is in use.
for where in "127.0.0.1:$port" "192.0.2.1:9347"; do
  play badmetrics -- env http_proxy="$proxy" "$cli" --home "$work/metrics" --account 10001 \
    --password-stdin --metrics "$where" "${fast[@]}" --run-for 0s </dev/null
  if [ "$play_status" -eq 2 ] && grep -qF "cannot serve metrics on $where" "$work/badmetrics.err" &&
    [ ! -s "$work/badmetrics.out" ] && [ ! -e "$work/metrics/10001.lock" ]; then
    echo "ok   --metrics $where cannot be served: status 2, nothing started"
    passes=$((passes + 1))
  else
    fail "--metrics $where: status $play_status" "$work/badmetrics.out" "$work/badmetrics.err"
  fi
done
check "a bad --metrics address" 2 "bad address host:80 for --metrics" -- "$cli" --metrics host:80
check "a bad KELVARIN_METRICS" 2 "bad value 80x for KELVARIN_METRICS" -- env KELVARIN_METRICS=80x "$cli"

# Notices and the answer page are checked before anything starts: a template that names an
# unknown field, or a page whose port is taken, end the program with status 2 and a reason.
printf '{"t":"{{txt}}"}' >"$work/hook.json"
check "a webhook template naming an unknown field" 2 "the template names the unknown field {{txt}}" -- \
  "$cli" --home "$work/metrics" --account 10001 --notify-webhook http://127.0.0.1:9/ \
  --webhook-template "$work/hook.json"
check "an answer page whose port is taken" 2 "cannot serve the answer page on 127.0.0.1:$port" -- \
  "$cli" --home "$work/metrics" --account 10001 --answer-page "$port"
if [ "$(stat -c %a "$work/metrics/answer-page.token")" = 600 ]; then
  echo "ok   the answer page's token file is made for its owner only"
  passes=$((passes + 1))
else
  fail "the answer page's token file: $(stat -c %a "$work/metrics/answer-page.token" 2>&1)"
fi

# --stats --all: a line for each account of the folder, without signing in.
play statsall -- "$cli" --home "$home" --stats --all
if [ "$play_status" -eq 0 ] && grep -qE "^account +gold today +moves today +last activity$" "$work/statsall.out" &&
  grep -qE "^10001 +-?[0-9]+ +[0-9]+  [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}$" "$work/statsall.out"; then
  echo "ok   --stats --all lists every account"
  passes=$((passes + 1))
else
  fail "--stats --all: status $play_status" "$work/statsall.out" "$work/statsall.err"
fi

# --stay-up: an ended login that wants a captcha, with nobody to answer it, keeps the program
# up with /healthz saying why, until SIGTERM ends it with status 0.
start_relogin_sandbox stayup 0.05
printf 'kelvarin-demo\n' >"$work/stayup.txt"
chmod 600 "$work/stayup.txt"
# setsid, not being a group leader here, runs the program in place: $! is the program.
env http_proxy="http://127.0.0.1:$relogin_port" KELVARIN_STAY_UP=1 setsid "$cli" \
  --home "$work/stayup" --account 10001 --password-file "$work/stayup.txt" "${fast[@]}" \
  --metrics 127.0.0.1:0 </dev/null >"$work/stayup.out" 2>"$work/stayup.err" &
pid=$!
for _ in $(seq 300); do
  grep -qF "staying up until stopped" "$work/stayup.err" && break
  sleep 0.1
done
url=$(sed -n 's|.*metrics on \(http://127\.0\.0\.1:[0-9]*\)/metrics.*|\1|p' "$work/stayup.err")
health=$(curl --noproxy "*" -s -w ' %{http_code}' "$url/healthz" 2>&1)
waiting=$(curl --noproxy "*" -s "$url/metrics" | grep -c '^kelvarin_waiting_for_person{account="10001"} 1$')
# Two clients trickle a request's head into the metrics port, a byte a second, for a minute
# whatever the server does: the probe still gets its answer, and SIGTERM ends the program
# while they trickle instead of waiting for them.
tricklers=()
for _ in 1 2; do
  (
    trap '' PIPE
    exec 3<>"/dev/tcp/127.0.0.1/${url##*:}" || exit 0
    printf 'GET /metrics HTTP/1.1\r\nX-Slow: ' >&3 2>/dev/null
    for _ in $(seq 60); do
      printf 'a' >&3 2>/dev/null
      sleep 1
    done
  ) &
  tricklers+=($!)
done
sleep 1
slow_health=$(curl --noproxy "*" -s --max-time 5 -o /dev/null -w '%{http_code}' "$url/healthz")
kill -TERM "$pid"
wait "$pid"
status=$?
trickling=0
for trickler in "${tricklers[@]}"; do
  kill -0 "$trickler" 2>/dev/null && trickling=$((trickling + 1))
  kill "$trickler" 2>/dev/null
  wait "$trickler" 2>/dev/null
done
kill $relogin_pid 2>/dev/null
wait $relogin_pid 2>/dev/null
if [ "$status" -eq 0 ] && [ "$waiting" -eq 1 ] &&
  grep -qF "waiting for a person: the platform wants a captcha to sign in again" <<<"$health" &&
  [ "${health##* }" = "503" ]; then
  echo "ok   --stay-up serves 503 with the reason until SIGTERM, which ends with status 0"
  passes=$((passes + 1))
else
  echo "health: $health" >>"$work/stayup.err"
  fail "--stay-up: status $status, waiting $waiting" "$work/stayup.out" "$work/stayup.err"
fi
if [ "$slow_health" = 503 ] && [ "$trickling" -eq 2 ]; then
  echo "ok   slow clients on the metrics port hold neither /healthz nor SIGTERM"
  passes=$((passes + 1))
else
  echo "health while slow clients trickle: $slow_health; still trickling at the end: $trickling" \
    >"$work/trickle.txt"
  fail "slow clients on the metrics port" "$work/trickle.txt" "$work/stayup.err"
fi

# A captcha nobody answers on the terminal holds neither the end of the run nor a stop: the
# question ends with the run, which ends as a stop does, with status 0. Bounded by timeout,
# as the fault was a program that never ended.
# The login lasts three minutes, so the captcha is asked well before a run of twenty ends.
# unanswered NAME RUN_FOR: types the password and leaves the captcha unanswered; sets
# unanswered_pid (of the timeout that runs script) and, in unanswered_end, unanswered_status.
unanswered() {
  local name="$1"
  start_relogin_sandbox "$name" 0.05
  mkfifo "$work/$name.typed"
  timeout 90 script -qfec "env http_proxy=http://127.0.0.1:$relogin_port '$cli' --home '$work/$name' --account 10001 ${fast[*]} --run-for $2" \
    /dev/null <"$work/$name.typed" >"$work/$name.out" 2>&1 &
  unanswered_pid=$!
  exec 5>"$work/$name.typed"
  wait_for "$work/$name.out" "Password: " && (printf 'kelvarin-demo\r' >&5)
  wait_for "$work/$name.out" "Captcha: "
}
unanswered_end() {
  wait "$unanswered_pid"
  unanswered_status=$?
  exec 5>&-
  kill $relogin_pid 2>/dev/null
  wait $relogin_pid 2>/dev/null
}
unanswered deadline 20m
unanswered_end
if [ "$unanswered_status" -eq 0 ] && grep -qF "Captcha: " "$work/deadline.out"; then
  echo "ok   the end of the run ends a captcha question nobody answers, with status 0"
  passes=$((passes + 1))
else
  fail "a captcha question at the end of the run: status $unanswered_status" "$work/deadline.out"
fi
unanswered stopped-question 600m
# The program is a descendant of timeout and script: found by its parent links.
program_below() {
  local child
  for child in $(pgrep -P "$1"); do
    if [ "$(cat "/proc/$child/comm" 2>/dev/null)" = kelvarin-cli ]; then
      echo "$child"
    else
      program_below "$child"
    fi
  done
}
kill -TERM "$(program_below "$unanswered_pid")"
unanswered_end
if [ "$unanswered_status" -eq 0 ] && grep -qF "Captcha: " "$work/stopped-question.out"; then
  echo "ok   one stop signal ends a captcha question nobody answers, with status 0"
  passes=$((passes + 1))
else
  fail "a stop during a captcha question: status $unanswered_status" "$work/stopped-question.out"
fi

# Exit 2: usage and settings errors, before anything is sent.
# A bad argument is answered in one line, not with the whole help.
bad_option="$("$cli" --frobnicate 2>&1)"
status=$?
if [ "$status" -eq 2 ] &&
  [ "$bad_option" = "kelvarin-cli: unknown option --frobnicate; see kelvarin-cli --help" ]; then
  echo "ok   unknown option"
  passes=$((passes + 1))
else
  echo "FAIL unknown option: status $status, output:"
  sed 's/^/    /' <<<"$bad_option"
  failures=$((failures + 1))
fi
check "unknown action" 2 "unknown action dance for --do" -- "$cli" --do dance
check "bad duration" 2 "bad duration 5 minutes for --run-for" -- "$cli" --run-for "5 minutes"
check "bad time scale" 2 "bad value 0 for --time-scale" -- "$cli" --time-scale 0
check "account that is no number" 2 "not a QQ account number" -- \
  "$cli" --home "$work/fifth" --account "1&x=2"
check "no account at all" 2 "no account" -- "$cli" --home "$work/sixth"
# Saves killed mid-write leave their temporary files: a stale one goes at the start, a fresh
# one (a save of another process under way) stays.
mkdir -p "$work/seventh"
touch -d '2 minutes ago' "$work/seventh/.10001.dat.Ab3dE9"
touch "$work/seventh/.10002.dat.Zz9yX8"
check "a start with stale temporary files" 2 "no account" -- "$cli" --home "$work/seventh"
if [ -e "$work/seventh/.10001.dat.Ab3dE9" ] || [ ! -e "$work/seventh/.10002.dat.Zz9yX8" ]; then
  ls -la "$work/seventh" >"$work/seventh.list"
  fail "stale temporary files are removed at the start, fresh ones stay" "$work/seventh.list"
fi
touch "$work/a-file"
check "settings folder that cannot be made" 2 "settings folder cannot be created" -- \
  "$cli" --home "$work/a-file/home" --account 10001
check "help explains the exit statuses" 0 "Exit status: 0 after --run-for" -- "$cli" --help
check "help names the status of an account in use" 0 "5 another" -- "$cli" --help
check "help names the status of a person needed" 0 "6 a person is needed" -- "$cli" --help
check "version on one line" 0 "kelvarin-cli " -- "$cli" --version

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
