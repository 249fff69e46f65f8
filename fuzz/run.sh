#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ (or
# $FUZZ_BUILD_DIR) and runs them:
#   fuzz/run.sh TARGET SECONDS     one of fuzz_component, fuzz_audio_decoder,
#                                  fuzz_text_command, fuzz_container (or
#                                  component, audio_decoder, text_command,
#                                  container)
#   fuzz/run.sh all SECONDS        every target, side by side
# Each target first replays the inputs kept under fuzz/regressions/TARGET/,
# then fuzzes for SECONDS from its seed corpus (fuzz/make_corpus.sh) and the
# corpus grown by earlier runs (build-fuzz/corpus/TARGET/). Any crash, leak,
# timeout (-timeout=10), out-of-memory or sanitizer report fails the run; the
# input that caused it is left in build-fuzz/artifacts/TARGET/.
# FUZZ_WORKERS=N runs N fuzzing processes per target (default 1).
# FUZZ_SEEDS_ONLY=1 starts from the seed corpus alone, in an empty corpus
# folder made for the run (build-fuzz/fresh/TARGET), so that executions a
# second are measured as the target runs from its seeds.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${FUZZ_BUILD_DIR:-$ROOT/build-fuzz}"
WORKERS="${FUZZ_WORKERS:-1}"
SEEDS_ONLY="${FUZZ_SEEDS_ONLY:-0}"
TARGETS=(fuzz_component fuzz_audio_decoder fuzz_text_command fuzz_container)

usage() {
  echo "usage: $0 TARGET|all SECONDS (targets: ${TARGETS[*]})" >&2
  exit 2
}
[ $# -eq 2 ] || usage
case "$2" in '' | *[!0-9]*) usage ;; esac
SECONDS_EACH="$2"
if [ "$1" = all ]; then
  RUN=("${TARGETS[@]}")
else
  t="$1"
  case "$t" in fuzz_*) ;; *) t="fuzz_$t" ;; esac
  found=0
  for k in "${TARGETS[@]}"; do [ "$k" = "$t" ] && found=1; done
  [ "$found" -eq 1 ] || usage
  RUN=("$t")
fi

"$ROOT/scripts/install-deps.sh"
CXX_BIN="$(command -v clang++-14 || command -v clang++ || true)"
CC_BIN="$(command -v clang-14 || command -v clang || true)"
if [ -z "$CXX_BIN" ] || [ -z "$CC_BIN" ]; then
  echo "fuzz: clang not found (scripts/install-deps.sh installs it)" >&2
  exit 1
fi

# Warnings stay errors here too: the project compiles clean with clang.
# Optimised at -O3 (with debug information for the reports): the
# instrumented code runs about a tenth faster than at -O2, and so do the
# targets' executions.
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O3 -g -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O3 -g -DNDEBUG" \
  -DCMAKE_C_COMPILER="$CC_BIN" -DCMAKE_CXX_COMPILER="$CXX_BIN" -DNORV_FUZZ=ON -DNORV_WERROR=ON >/dev/null
cmake --build "$BUILD" -j "$(nproc)" --target "${TARGETS[@]}" fuzz_make_seeds

# The seeds are written afresh each time; the clips and media they come from
# are made once.
SEED="$BUILD/corpus-seed"
bash "$ROOT/fuzz/make_corpus.sh" "$BUILD/fuzz/fuzz_make_seeds" "$SEED"

# Leaks are looked for at the end of every input; a report of any kind ends
# the process.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:abort_on_error=0:allocator_may_return_null=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"

FLAGS=(-timeout=10 -rss_limit_mb=2560 -malloc_limit_mb=2048 -max_len=131072 -print_final_stats=1)
BAD='ERROR: AddressSanitizer|ERROR: LeakSanitizer|runtime error:|ERROR: libFuzzer|ALARM: working on the last Unit|out-of-memory|deadly signal|SUMMARY: UndefinedBehaviorSanitizer'
LOGS="$BUILD/logs"
mkdir -p "$LOGS"

run_target() {  # TARGET: replays the regressions, then fuzzes; 0 when clean
  local t="$1" bin="$BUILD/fuzz/$1" log="$LOGS/$1.log"
  local corpus="$BUILD/corpus/$t" art="$BUILD/artifacts/$t/" reg="$ROOT/fuzz/regressions/$t"
  if [ "$SEEDS_ONLY" = 1 ]; then
    corpus="$BUILD/fresh/$t"
    rm -rf "$corpus"
  fi
  # The container target reads the same files as the component's.
  local seeds="$SEED/$t"
  [ "$t" = fuzz_container ] && seeds="$SEED/fuzz_component"
  local extra=()
  [ -f "$ROOT/fuzz/$t.dict" ] && extra=(-dict="$ROOT/fuzz/$t.dict")
  # The container alone is fast on small inputs: its seeds are cut to their
  # first 16 KiB, where the headers and the first pages are.
  [ "$t" = fuzz_container ] && extra+=(-max_len=16384)
  # The container target keeps nothing from one input to the next (all it
  # makes is freed within the input), so AddressSanitizer's quarantine only
  # has to outlast one input to catch a use after free: 10 MiB, as OSS-Fuzz
  # runs its targets, holds the frees of many. The default 256 MiB hands
  # every allocation memory long out of the cache.
  local asan="$ASAN_OPTIONS"
  [ "$t" = fuzz_container ] && asan="quarantine_size_mb=10:$ASAN_OPTIONS"
  mkdir -p "$corpus" "$art"
  : >"$log"
  if [ -d "$reg" ] && [ -n "$(ls -A "$reg" 2>/dev/null)" ]; then
    if ! ASAN_OPTIONS="$asan" "$bin" "${FLAGS[@]}" -runs=1 "$reg"/* >>"$log" 2>&1 || grep -Eq "$BAD" "$log"; then
      echo "$t: a kept regression input fails (see $log)" >>"$log"
      return 1
    fi
  fi
  local workers=()
  if [ "$WORKERS" -gt 1 ]; then workers=(-jobs="$WORKERS" -workers="$WORKERS"); fi
  # Each target's own directory, for libFuzzer's per-worker logs.
  local work="$BUILD/work/$t"
  rm -rf "$work"
  mkdir -p "$work"
  local status=0
  (cd "$work" && ASAN_OPTIONS="$asan" "$bin" "${FLAGS[@]}" "${workers[@]}" -max_total_time="$SECONDS_EACH" \
      -artifact_prefix="$art" "${extra[@]}" "$corpus" "$seeds") >>"$log" 2>&1 || status=$?
  # With several workers libFuzzer copies each one's log (fuzz-N.log in
  # $work) into its own output as the worker ends: the log holds them once.
  if [ "$status" -ne 0 ] || grep -Eq "$BAD" "$log"; then return 1; fi
  return 0
}

# Side by side: every target gets the whole time.
declare -A PIDS
for t in "${RUN[@]}"; do
  run_target "$t" &
  PIDS[$t]=$!
done
passed=0
failed=0
for t in "${RUN[@]}"; do
  log="$LOGS/$t.log"
  if wait "${PIDS[$t]}"; then
    result=passed
    passed=$((passed + 1))
  else
    result=FAILED
    failed=$((failed + 1))
  fi
  runs="$(grep -Eo 'stat::number_of_executed_units: *[0-9]+' "$log" | awk '{s += $2} END {print s + 0}')"
  cov="$(grep -Eo 'cov: [0-9]+' "$log" | tail -1 | grep -Eo '[0-9]+' || true)"
  ft="$(grep -Eo 'ft: [0-9]+' "$log" | tail -1 | grep -Eo '[0-9]+' || true)"
  rate="$(awk -v r="${runs:-0}" -v s="$SECONDS_EACH" -v w="$WORKERS" 'BEGIN {if (s > 0) printf "%.0f", r / s / w; else print 0}')"
  echo "fuzz: $t $result: ${runs:-0} executions in ${SECONDS_EACH}s (${rate} a second a worker), cov ${cov:-?}, ft ${ft:-?} (log $log)"
  if [ "$result" = FAILED ]; then
    grep -E "$BAD|^SUMMARY|Test unit written to|a kept regression" "$log" | head -20 | sed 's/^/  /'
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
