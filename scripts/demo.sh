#!/usr/bin/env bash
# Builds ogmread and runs it on the bundled sample: its tracks, a contact
# sheet with the subtitles drawn, and its first audio track as WAV, written
# to build/demo/ (or $BUILD_DIR/demo/).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
"$ROOT/scripts/build.sh" >/dev/null
OGMREAD="$BUILD_DIR/cli/ogmread"
SAMPLE="$ROOT/samples/demo.ogm"
OUT="$BUILD_DIR/demo"
mkdir -p "$OUT"
"$OGMREAD" info "$SAMPLE"
"$OGMREAD" thumbs "$SAMPLE" -o "$OUT/contact_sheet.png" --grid 4x3 --width 320
"$OGMREAD" audio "$SAMPLE" --track 0 -o "$OUT/demo.wav"
echo "contact sheet: $OUT/contact_sheet.png"
echo "audio:         $OUT/demo.wav"
