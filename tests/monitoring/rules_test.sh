#!/usr/bin/env bash
# The fleet's alerting, checked by the tools of its ecosystem: promtool checks the rule file
# and the example Prometheus configuration and runs the rules' unit tests (each alert fires on
# the series that should fire it and stays quiet on a healthy fleet); amtool checks the
# example Alertmanager configuration; and the README has a runbook line for every alert.
# Skipped (status 77) where promtool or amtool is not installed.
set -u
repo="$(cd "$(dirname "$0")/../.." && pwd)"
rules="$repo/deploy/prometheus"
promtool="$(command -v promtool || true)"
amtool="$(command -v amtool || true)"
if [ -z "$promtool" ] || [ -z "$amtool" ]; then
  echo "SKIP: promtool or amtool is not installed (Debian's prometheus and prometheus-alertmanager)"
  exit 77
fi
failures=0
# step NAME COMMAND...: runs it, shows its output on failure.
step() {
  local name="$1" output
  shift
  if output=$("$@" 2>&1); then
    echo "ok   $name"
  else
    echo "FAIL $name"
    sed 's/^/    /' <<<"$output"
    failures=$((failures + 1))
  fi
}

step "promtool check rules" "$promtool" check rules "$rules/kelvarin-alerts.yml"
step "promtool test rules" "$promtool" test rules "$rules/tests/kelvarin-alerts.test.yml"
step "promtool check config (the example)" "$promtool" check config "$rules/prometheus.yml"
step "amtool check-config (the example)" "$amtool" check-config "$rules/alertmanager.yml"

# Each alert's runbook: a line "- **AlertName**: ..." in the README.
alerts=$(sed -n 's/^ *- alert: *\([A-Za-z]*\).*/\1/p' "$rules/kelvarin-alerts.yml")
[ -n "$alerts" ] || { echo "FAIL no alert found in the rule file"; failures=$((failures + 1)); }
for alert in $alerts; do
  if grep -q "^- \*\*$alert\*\*: ." "$repo/README.md"; then
    echo "ok   the README's runbook for $alert"
  else
    echo "FAIL the README has no runbook line for $alert (- **$alert**: what to do)"
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ] && echo "all passed"
exit $((failures > 0))
