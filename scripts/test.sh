#!/usr/bin/env bash
# Builds everything and runs every test: the suite, then the same suite
# under AddressSanitizer and UndefinedBehaviorSanitizer and a short run of
# every fuzz target (scripts/robustness.sh). Between the two, the whole
# project is built once more as Release into build-release/ (or
# $RELEASE_BUILD_DIR), without running it: -O3 brings warnings of its own;
# and the thread tests run under ThreadSanitizer (scripts/test-tsan.sh,
# build-tsan/: only the programs they need are built, on the plain build's
# real media). ROBUSTNESS=0 skips the second part, RELEASE_BUILD=0 the
# Release build, TSAN=0 the ThreadSanitizer run.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
"$ROOT/scripts/build.sh"
(cd "$BUILD_DIR" && ctest --output-on-failure -j "$(nproc)")
if [ "${RELEASE_BUILD:-1}" != 0 ]; then
  BUILD_DIR="${RELEASE_BUILD_DIR:-$ROOT/build-release}" BUILD_TYPE=Release "$ROOT/scripts/build.sh"
fi
if [ "${TSAN:-1}" != 0 ]; then
  TSAN_MEDIA_DIR="$BUILD_DIR/tests/media/real" "$ROOT/scripts/test-tsan.sh"
fi
if [ "${ROBUSTNESS:-1}" != 0 ]; then
  "$ROOT/scripts/robustness.sh"
fi
