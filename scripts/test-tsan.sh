#!/usr/bin/env bash
# Builds the concurrency test (and what it needs) with ThreadSanitizer in
# build-tsan/ and runs it on the real media files. No suppressions are
# needed today; a narrow scripts/tsan.supp is picked up when present.
# Usage: scripts/test-tsan.sh [extra gtest filter]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-tsan"
filter="${1:-Concurrency.*}"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
  -DCMAKE_C_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=thread" \
  -DNORV_WERROR=ON >/dev/null
ninja -C "$build" norv_robustness_more_tests

media="$build/tests/media/real"
if [ ! -f "$media/xvid_mp3_srt.ogm" ]; then
  bash "$root/tests/media/make_media.sh" "$media"
fi

supp="$root/scripts/tsan.supp"
export TSAN_OPTIONS="halt_on_error=0 exitcode=66 second_deadlock_stack=1 history_size=4${TSAN_EXTRA:+ $TSAN_EXTRA}"
[ -f "$supp" ] && TSAN_OPTIONS="$TSAN_OPTIONS suppressions=$supp"
# libavcodec's own frame threads hand pictures over through atomics inside
# FFmpeg's libraries, which are not built for ThreadSanitizer and so look
# like races to it. The decoder runs on one thread here: what is checked is
# our code on many threads at once.
NORV_DECODER_THREADS=1 NORV_MEDIA_DIR="$media" "$build/tests/robustness/norv_robustness_more_tests" --gtest_filter="$filter"
