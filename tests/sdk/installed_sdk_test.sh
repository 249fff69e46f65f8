#!/usr/bin/env bash
# The kit as a host developer gets it. Installs the build into a scratch
# prefix and checks what is there: every run path relative ($ORIGIN), the
# libraries' versioned SONAMEs, the module's four exports and nothing else,
# no build-tree path in the package files. Then moves the prefix (what
# points back to where it was installed breaks), builds examples/ against
# it through find_package and through pkg-config, and runs both programs on
# the demo with the installed module, which must load the installed host
# media module and no file of the build tree.
#
# The CMake build uses the build's compiler and flags (a sanitized build's
# libraries need the same instrumentation in the program). The pkg-config
# build is the command a host developer types, with g++; it takes the
# build's flags too when the build is GCC's.
#
#   installed_sdk_test.sh CMAKE BUILD_DIR SOURCE_DIR CXX CXX_ID CXXFLAGS LDFLAGS
set -euo pipefail
cmake="$1" build="$2" source="$3" cxx="$4" cxx_id="$5" cxxflags="$6" ldflags="$7"
sample="$source/samples/demo.ogm"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
unset NORV_HOSTMEDIA_MODULE PKG_CONFIG_PATH
fail() {
  echo "FAIL: $*"
  exit 1
}

first="$scratch/first"
"$cmake" --install "$build" --prefix "$first" >/dev/null

# --- what is installed --------------------------------------------------------
module="$first/lib/norvogmfile3/NorvOGMFile3.so"
for f in bin/ogmread lib/norvogmfile3/NorvOGMFile3.so lib/norvogmfile3/NorvHostMedia.so \
         lib/libnorv_platform.so lib/libnorv_hostmedia.so include/norvogmfile3/norvogmfile3.h \
         lib/cmake/NorvOGMFile3/NorvOGMFile3Config.cmake lib/cmake/NorvOGMFile3/NorvOGMFile3ConfigVersion.cmake \
         lib/pkgconfig/norvogmfile3.pc share/doc/norvogmfile3/host-guide.md \
         share/doc/norvogmfile3/examples/load_component.cpp; do
  [[ -e "$first/$f" ]] || fail "the install holds no $f"
done

# Run paths: relative, every one of them. Nor does a program or library
# carry a path of the build or the source tree outside its debugging
# information (but in a sanitized build, whose checks name their sources).
while IFS= read -r -d '' f; do
  head -c 4 "$f" | grep -q $'\x7fELF' || continue
  objcopy --strip-debug "$f" "$scratch/stripped"
  if [[ "$cxxflags" != *-fsanitize* ]] && grep -qaF -e "$build" -e "$source" "$scratch/stripped"; then
    fail "$f names the build or the source tree: $(strings "$scratch/stripped" | grep -F -e "$build" -e "$source" | head -3)"
  fi
  while read -r path; do
    for entry in ${path//:/ }; do
      [[ "$entry" == '$ORIGIN'* ]] || fail "$f has the run path $entry"
    done
  done < <(readelf -d "$f" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p')
done < <(find "$first" -type f -print0)

for lib in platform hostmedia; do
  soname="$(readelf -d "$first/lib/libnorv_$lib.so" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')"
  [[ "$soname" =~ ^libnorv_$lib\.so\.[0-9]+$ ]] || fail "libnorv_$lib.so has the SONAME '$soname'"
  [[ -e "$first/lib/$soname" ]] || fail "no $soname beside libnorv_$lib.so"
done

exports="$(nm -D --defined-only "$module" | awk '{print $3}' | sort | tr '\n' ' ')"
[[ "$exports" == "DllCanUnloadNow DllGetClassObject DllRegisterServer DllUnregisterServer " ]] ||
  fail "the module exports: $exports"

# The package files find the prefix from where they lie.
if grep -rlF -e "$build" -e "$first" "$first/lib/cmake" "$first/lib/pkgconfig" "$first/include"; then
  fail "the files above name the build tree or the prefix"
fi

# --- moved, and built against -------------------------------------------------
prefix="$scratch/moved"
mv "$first" "$prefix"
module="$prefix/lib/norvogmfile3/NorvOGMFile3.so"

configured="$("$cmake" -S "$source/examples" -B "$scratch/by-cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" 2>&1)" ||
  fail "examples/ does not configure against the package: $configured"
grep -qF "module $module" <<<"$configured" || fail "NorvOGMFile3_MODULE is not $module: $configured"
"$cmake" --build "$scratch/by-cmake" >"$scratch/build.log" 2>&1 ||
  fail "examples/ does not build against the package: $(cat "$scratch/build.log")"

export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
[[ "$(realpath "$(pkg-config --variable=module norvogmfile3)")" == "$module" ]] ||
  fail "pkg-config's module is $(pkg-config --variable=module norvogmfile3)"
mkdir -p "$scratch/by-pkg-config"
[[ "$cxx_id" == GNU ]] || cxxflags="" ldflags=""
# shellcheck disable=SC2046,SC2086
g++ $cxxflags "$source/examples/load_component.cpp" -o "$scratch/by-pkg-config/load_component" \
  $ldflags $(pkg-config --cflags --libs norvogmfile3) 2>"$scratch/build.log" ||
  fail "the example does not build with pkg-config's flags: $(cat "$scratch/build.log")"

# --- run ----------------------------------------------------------------------
run() {  # NAME PROGRAM [ENV...]: runs it on the demo, the loader's trace kept
  local name="$1" program="$2"
  shift 2
  local out
  out="$(env "$@" LD_DEBUG=files LD_DEBUG_OUTPUT="$scratch/ld-$name" "$program" "$module" "$sample" 2>&1)" ||
    fail "$name: the example failed: $out"
  # The demo's tracks, its first frame and a PCM buffer of its MP3 track,
  # and the module free to unload at the end.
  for want in "video 1, audio 2, text 1," "video format: XVID 320x240" "frame 0: 320x240 I420, 3 planes" \
              "pcm: tag 1, 2 channels, 44100 Hz, 16 bits" "read 5 frames" "can unload: yes"; do
    grep -qF "$want" <<<"$out" || fail "$name: no \"$want\" in: $out"
  done
  grep -qF "file=$prefix/lib/norvogmfile3/NorvHostMedia.so " "$scratch/ld-$name".* ||
    fail "$name: the installed host media module was not loaded"
  if grep -hF "file=$build" "$scratch/ld-$name".*; then fail "$name: loaded files of the build tree"; fi
  echo "$name:"
  echo "$out"
}
run by-cmake "$scratch/by-cmake/load_component"
run by-pkg-config "$scratch/by-pkg-config/load_component" LD_LIBRARY_PATH="$prefix/lib"
echo "installed kit ok"
