#!/usr/bin/env bash
# The host guide against the public headers: every member of the
# component's interfaces (interfaces.h, track_catalogue.h, picture_cache.h) and of the
# interfaces the handed-out objects answer (media_info.h) is named in the
# guide as `NAME`, and the minimal host the guide prints is
# examples/load_component.cpp as it is.
#
#   host_guide_test.sh SOURCE_DIR
set -euo pipefail
source="$1"
guide="$source/docs/host-guide.md"
headers=("$source/include/norvogmfile3/interfaces.h" "$source/include/norvogmfile3/media_info.h"
         "$source/include/norvogmfile3/track_catalogue.h" "$source/include/norvogmfile3/picture_cache.h")
example="$source/examples/load_component.cpp"
[[ -f "$guide" ]] || { echo "FAIL: no $guide"; exit 1; }

missing=()
count=0
for header in "${headers[@]}"; do
  # Members are declared "virtual HRESULT NAME(" inside the interface structs.
  names=$(sed -n 's/^ *virtual [A-Za-z_:]* \([A-Za-z_][A-Za-z_0-9]*\)(.*/\1/p' "$header" | sort -u)
  [[ -n "$names" ]] || { echo "FAIL: no member declarations found in $header"; exit 1; }
  for name in $names; do
    count=$((count + 1))
    grep -qF "\`$name\`" "$guide" || missing+=("$(basename "$header"): $name")
  done
done
if ((${#missing[@]} > 0)); then
  echo "FAIL: the host guide does not name these members:"
  printf '  %s\n' "${missing[@]}"
  exit 1
fi

# The code block that follows "## A minimal host in full" and its ```cpp.
printed=$(awk '/^## A minimal host in full/ { inSection = 1 }
               inSection && /^```cpp$/ { inCode = 1; next }
               inCode && /^```$/ { exit }
               inCode { print }' "$guide")
if [[ "$printed" != "$(cat "$example")" ]]; then
  echo "FAIL: the minimal host in the guide differs from examples/load_component.cpp:"
  diff <(printf '%s\n' "$printed") "$example" | head -20 || true
  exit 1
fi
echo "host guide names all $count members and prints the example as it is"
