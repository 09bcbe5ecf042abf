#!/usr/bin/env bash
# verify_unit.sh ROOT: systemd-analyze verify on the user service found under ROOT (an
# unpacked package or an install tree), as an instance for an account and with its program
# looked up under ROOT. Any complaint fails; without systemd-analyze it says so and passes.
set -euo pipefail
root="$1"
if ! command -v systemd-analyze >/dev/null 2>&1; then
  echo "skip: systemd-analyze is not installed, the unit file is not verified"
  exit 0
fi
unit="$(find "$root" -path '*/systemd/user/kelvarin-cli@.service' | head -n1)"
if [ -z "$unit" ]; then
  echo "no kelvarin-cli@.service under $root"
  exit 1
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime"
# The unit names the program where the package puts it; here that is under ROOT.
sed "s|^ExecStart=\(/[^ ]*\)|ExecStart=$root\1|" "$unit" >"$work/kelvarin-cli@10001.service"
grep -q "^ExecStart=$root/" "$work/kelvarin-cli@10001.service"
# Without a user manager around, the runtime folder is the only thing the check needs.
if ! output=$(XDG_RUNTIME_DIR="$work/runtime" systemd-analyze --user --man=no verify \
  "$work/kelvarin-cli@10001.service" 2>&1); then
  echo "systemd-analyze verify failed:"
  echo "$output"
  exit 1
fi
# It reports some mistakes (a bad value, an unknown key) and still exits 0.
if [ -n "$output" ]; then
  echo "systemd-analyze verify complains:"
  echo "$output"
  exit 1
fi
echo "ok   systemd-analyze verify accepts kelvarin-cli@.service"
