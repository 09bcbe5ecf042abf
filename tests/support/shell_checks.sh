# The pass/fail bookkeeping of the suite's shell tests; source it, call ok, fail or expect per
# check, and finish at the end (it prints the closing line ctest's readers know).
passes=0
failures=0

ok() { echo "ok   $1"; passes=$((passes + 1)); }
fail() { echo "FAIL $1"; failures=$((failures + 1)); }
expect() {  # expect NAME command...: passes when the command succeeds
  local name="$1"
  shift
  if "$@"; then ok "$name"; else fail "$name"; fi
}
finish() {
  echo "$passes passed, $failures failed"
  [ "$failures" -eq 0 ]
  exit
}
