#!/usr/bin/env bash
# The robustness checks: the whole test suite under AddressSanitizer and
# UndefinedBehaviorSanitizer (scripts/test-sanitized.sh, build-asan/), then a
# short run of every fuzz target (fuzz/run.sh all, build-fuzz/), which first
# replays the inputs kept under fuzz/regressions/. FUZZ_SECONDS sets the
# fuzzing time of each target (default 30; the targets run side by side).
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
FUZZ_SECONDS="${FUZZ_SECONDS:-30}"

passed=0
failed=0
step() {  # NAME COMMAND...
  local name="$1"
  shift
  local start=$SECONDS
  if "$@"; then
    passed=$((passed + 1))
    echo "robustness: $name passed ($((SECONDS - start)) s)"
  else
    failed=$((failed + 1))
    echo "robustness: $name FAILED ($((SECONDS - start)) s)"
  fi
}
step "sanitized tests" "$ROOT/scripts/test-sanitized.sh"
step "fuzzing (${FUZZ_SECONDS} s a target)" "$ROOT/fuzz/run.sh" all "$FUZZ_SECONDS"
echo "robustness: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
