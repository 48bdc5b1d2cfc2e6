#!/usr/bin/env bash
# Sums up the ctest runs of `make test` in one line, from the log each run
# wrote (ctest -O): "N passed, N failed", with the runs it counted. Ends with
# code 1 when a test failed or a run left no result.
#   scripts/test-summary.sh NAME=LOG [NAME=LOG ...]
set -uo pipefail
passed=0
failed=0
parts=()
broken=0
for run in "$@"; do
  name=${run%%=*}
  log=${run#*=}
  # ctest's last words: "100% tests passed, 0 tests failed out of 400".
  line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" 2>/dev/null | tail -n 1)
  if [ -z "$line" ]; then
    parts+=("$name: no result")
    broken=1
    continue
  fi
  f=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
  total=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$line")
  passed=$((passed + total - f))
  failed=$((failed + f))
  parts+=("$name $((total - f))/$total")
done
summary="$passed passed, $failed failed"
if [ ${#parts[@]} -gt 0 ]; then
  joined=$(printf '%s; ' "${parts[@]}")
  summary="$summary (${joined%; })"
fi
echo "$summary"
[ "$failed" -eq 0 ] && [ "$broken" -eq 0 ]
