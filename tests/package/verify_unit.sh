#!/usr/bin/env bash
# verify_unit.sh ROOT: systemd-analyze verify on the user and the system service found under
# ROOT (an unpacked package or an install tree), each as an instance for an account and with
# its program looked up under ROOT, then their exposure as systemd-analyze security rates it
# offline, which must be "OK" or better. Any complaint fails; without systemd-analyze it says
# so and passes.
set -euo pipefail
root="$1"
if ! command -v systemd-analyze >/dev/null 2>&1; then
  echo "skip: systemd-analyze is not installed, the unit files are not verified"
  exit 0
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime"
failed=0
for manager in user system; do
  unit="$(find "$root" -path "*/systemd/$manager/kelvarin-cli@.service" | head -n1)"
  if [ -z "$unit" ]; then
    echo "no $manager kelvarin-cli@.service under $root"
    failed=1
    continue
  fi
  mode=(--system)
  [ "$manager" = user ] && mode=(--user)
  mkdir -p "$work/$manager"
  instance="$work/$manager/kelvarin-cli@10001.service"
  # The unit names the program where the package puts it; here that is under ROOT.
  sed "s|^ExecStart=\(/[^ ]*\)|ExecStart=$root\1|" "$unit" >"$instance"
  grep -q "^ExecStart=$root/" "$instance"
  # Without a service manager around, the runtime folder is the only thing the check needs.
  # It reports some mistakes (a bad value, an unknown key) and still exits 0.
  if ! output=$(XDG_RUNTIME_DIR="$work/runtime" systemd-analyze "${mode[@]}" --man=no verify \
    "$instance" 2>&1) || [ -n "$output" ]; then
    echo "systemd-analyze verify complains on the $manager service:"
    echo "$output"
    failed=1
    continue
  fi
  echo "ok   systemd-analyze verify accepts the $manager service"
  if ! output=$(XDG_RUNTIME_DIR="$work/runtime" systemd-analyze "${mode[@]}" security \
    --offline=true --no-pager "$instance" 2>&1); then
    if grep -q -- "--offline" <<<"$output"; then
      echo "skip: this systemd-analyze rates no unit file offline"
      continue
    fi
    echo "systemd-analyze security fails on the $manager service:"
    echo "$output"
    failed=1
    continue
  fi
  level="$(grep -o 'Overall exposure level for [^:]*: .*' <<<"$output" | sed 's/^[^:]*: //')"
  if [[ "$level" =~ ^[0-9.]+\ (SAFE|OK) ]]; then
    echo "ok   the $manager service's exposure: $level"
  else
    echo "the $manager service is rated too exposed: ${level:-no rating}"
    grep '✗' <<<"$output" || true
    failed=1
  fi
done
exit "$failed"
