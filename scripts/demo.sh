#!/usr/bin/env bash
# Builds ogmread and runs it on the bundled sample.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
"$ROOT/scripts/build.sh" >/dev/null
"$BUILD_DIR/cli/ogmread" info "$ROOT/samples/demo.ogm"
