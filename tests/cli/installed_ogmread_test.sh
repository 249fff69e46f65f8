#!/usr/bin/env bash
# ogmread as installed: it finds the host media module where the install
# put it, relative to itself, decodes as the build tree's ogmread does, and
# without the module says which file it looked for. It never falls back on
# the build tree.
#
#   installed_ogmread_test.sh CMAKE BUILD_DIR BUILT_OGMREAD SAMPLE
set -euo pipefail
cmake="$1" build="$2" built="$3" sample="$4"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
unset NORV_HOSTMEDIA_MODULE NORV_EXPORT_MODULE

"$cmake" --install "$build" --prefix "$prefix" --component runtime >/dev/null
installed="$prefix/bin/ogmread"
module="$(find "$prefix" -name NorvHostMedia.so -print -quit)"
export_module="$(find "$prefix" -name NorvExport.so -print -quit)"
[[ -x "$installed" && -n "$module" && -n "$export_module" ]] || {
  echo "the install holds no ogmread or not both modules"; exit 1; }
[[ "$(dirname "$module")" == "$(dirname "$export_module")" ]] || {
  echo "the modules are installed apart: $module, $export_module"; exit 1; }

want="$("$built" video "$sample" --count 5 --md5)"
got="$(LD_DEBUG=files LD_DEBUG_OUTPUT="$prefix/ld" "$installed" video "$sample" --count 5 --md5)"
if [[ "$got" != "$want" ]]; then
  echo "the installed ogmread decodes otherwise:"
  diff <(echo "$want") <(echo "$got") || true
  exit 1
fi
if ! grep -qF "file=$module " "$prefix"/ld.*; then
  echo "the installed ogmread did not load $module:"
  grep -h "NorvHostMedia" "$prefix"/ld.* || true
  exit 1
fi

# video --compressed through the installed export module, the same AVI as
# the build tree's.
"$built" video "$sample" --compressed -o "$prefix/built.avi"
LD_DEBUG=files LD_DEBUG_OUTPUT="$prefix/ldx" "$installed" video "$sample" --compressed -o "$prefix/installed.avi"
cmp -s "$prefix/built.avi" "$prefix/installed.avi" || { echo "the installed ogmread writes another AVI"; exit 1; }
if ! grep -qF "file=$export_module " "$prefix"/ldx.*; then
  echo "the installed ogmread did not load $export_module:"
  grep -h "NorvExport" "$prefix"/ldx.* || true
  exit 1
fi

mv "$module" "$module.away"
if out="$("$installed" info -q "$sample" 2>&1)"; then
  echo "the installed ogmread opened the file without its module"
  exit 1
fi
for told in "Control not installed." "no $module"; do
  grep -qF "$told" <<<"$out" || { echo "no \"$told\" in: $out"; exit 1; }
done
# What needs no module still works.
"$installed" subs "$sample" >/dev/null
echo "installed layout ok"
