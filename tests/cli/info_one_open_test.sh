#!/usr/bin/env bash
# `ogmread info` (and `info --json`) reads a file through one open, the
# component's: traced by strace, every descriptor of the file is followed
# from the open that made it through its duplicates to its close, and only
# one open may have been read from. (ogmread's first check that the file is
# there and readable opens it too, but reads nothing.) Each file is copied
# first, so that its path stands for it alone.
#
#   info_one_open_test.sh OGMREAD FILE...
#
# Exits 77 (skipped) when strace is missing or cannot trace here.
set -euo pipefail
ogmread="$1"
shift
command -v strace >/dev/null || { echo "strace is not installed: skipped"; exit 77; }
strace -o /dev/null true 2>/dev/null || { echo "strace cannot trace here: skipped"; exit 77; }

# LeakSanitizer cannot run under ptrace: a sanitized ogmread is traced
# without it (the suite's other runs look for leaks).
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failed=0
for source in "$@"; do
  file="$scratch/$(basename "$source")"
  cp "$source" "$file"
  real="$(realpath "$file")"
  for mode in text json; do
    args=(info -q)
    [[ "$mode" == json ]] && args+=(--json)
    strace -y -e trace=open,openat,read,pread64,fcntl,dup,dup2,dup3,close -o "$scratch/trace" \
      "$ogmread" "${args[@]}" "$file" >/dev/null
    # "opens reads bytes": opens of the file, how many of them were read
    # from (through any of their descriptors), the bytes read.
    counts="$(awk -v path="<$real>" '
      function fdOf(line,   s) { s = substr(line, index(line, "(") + 1); return s + 0 }
      function annotated(line) { return index(line, "(" fdOf(line) path) > 0 }
      function result(line,   i) { i = match(line, / = -?[0-9]+/); return substr(line, RSTART + 3, RLENGTH - 3) + 0 }
      function returnsFile(line) { return index(line, "= " result(line) path) > 0 }
      /^(open|openat)\(/ && returnsFile($0) { opens++; of[result($0)] = opens; next }
      /^(fcntl|dup|dup2|dup3)\(/ && annotated($0) && returnsFile($0) { of[result($0)] = of[fdOf($0)]; next }
      /^(read|pread64)\(/ && annotated($0) && result($0) > 0 { read[of[fdOf($0)]] = 1; bytes += result($0); next }
      /^close\(/ && annotated($0) { delete of[fdOf($0)] }
      END { n = 0; for (k in read) n++; printf "%d %d %d\n", opens, n, bytes }
    ' "$scratch/trace")"
    read -r opens reads bytes <<<"$counts"
    echo "$(basename "$source") ($mode): $opens opens, $reads read from, $bytes bytes of $(stat -c %s "$file")"
    if [[ "$reads" != 1 ]]; then
      echo "FAIL: info read $(basename "$source") through $reads opens"
      failed=1
    fi
  done
done
((failed == 0)) && echo "info reads every file through one open"
exit "$failed"
