#!/usr/bin/env bash
# Configures and builds the project into build/ (or $BUILD_DIR), warnings
# as errors. BUILD_TYPE sets the build type (RelWithDebInfo), JOBS the
# parallel jobs (all cores); what follows on the command line goes to cmake.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
"$ROOT/scripts/install-deps.sh"
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
  -DNORV_WERROR=ON "$@" >/dev/null
cmake --build "$BUILD_DIR" -j "${JOBS:-$(nproc)}"
