#!/usr/bin/env bash
# Builds everything and runs every test: the suite, then the same suite
# under AddressSanitizer and UndefinedBehaviorSanitizer and a short run of
# every fuzz target (scripts/robustness.sh). ROBUSTNESS=0 skips the second
# part.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
"$ROOT/scripts/build.sh"
(cd "$BUILD_DIR" && ctest --output-on-failure -j "$(nproc)")
if [ "${ROBUSTNESS:-1}" != 0 ]; then
  "$ROOT/scripts/robustness.sh"
fi
