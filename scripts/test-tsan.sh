#!/usr/bin/env bash
# Builds the thread tests (and what they need) with ThreadSanitizer into
# build-tsan/ (or $TSAN_BUILD_DIR) and runs them on the real media files.
# Any ThreadSanitizer report fails the run. No suppressions are needed
# today; a narrow scripts/tsan.supp is picked up when present.
# TSAN_MEDIA_DIR names a folder of real media already made (scripts/test.sh
# passes the plain build's); otherwise they are made into build-tsan/.
# Usage: scripts/test-tsan.sh [gtest filter, used instead of each line's own]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TSAN_BUILD_DIR:-$root/build-tsan}"
jobs="${JOBS:-$(nproc)}"

# What runs under ThreadSanitizer: one line a test program, "TARGET FILTER"
# (the gtest filter takes ':'-separated patterns). A new test of threads or
# re-entry goes here: a pattern added to a line, or a line for its program.
TSAN_SUITES=(
  "norv_robustness_more_tests Concurrency.*"
  "norv_component_tests Events.HandlerMayCallBackWhileAnotherThreadWaitsForTheOpenToEnd:Events.ExtraDataAccessorsAnswerWhileAnotherThreadHoldsTheLock"
  "platform_tests Mutex.*:ErrorInfoTest.EachThreadHasItsOwn"
  "platform_server_module_tests ServerModuleTest.ThreadsAskingAtOnceAllGetTheirObjects"
  "norv_misuse_tests Reentry/*:Threads/*"
)

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
  -DCMAKE_C_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=thread" \
  -DNORV_WERROR=ON >/dev/null
targets=()
for suite in "${TSAN_SUITES[@]}"; do targets+=("${suite%% *}"); done
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

media="${TSAN_MEDIA_DIR:-$build/tests/media/real}"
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
export NORV_DECODER_THREADS=1 NORV_MEDIA_DIR="$media"
failed=0
for suite in "${TSAN_SUITES[@]}"; do
  target="${suite%% *}"
  filter="${1:-${suite#* }}"
  program="$(find "$build" -type f -name "$target" -perm -u+x | head -n 1)"
  if [ -z "$program" ]; then
    echo "test-tsan: $target was not built" >&2
    failed=1
    continue
  fi
  # A filter that matches nothing (a renamed test, a typo) is a failure,
  # not a silent pass.
  count="$("$program" --gtest_filter="$filter" --gtest_list_tests | grep -c '^  ' || true)"
  if [ "$count" -eq 0 ]; then
    echo "test-tsan: $target: no test matches $filter" >&2
    failed=1
    continue
  fi
  "$program" --gtest_filter="$filter" || failed=1
done
exit "$failed"
