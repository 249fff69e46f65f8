#!/usr/bin/env bash
# The Debian package cpack makes: the kit's files under /usr, dependencies
# worked out from what the programs and libraries link, the ldconfig call
# and the shlibs entries for the two versioned libraries. Its contents,
# unpacked anywhere, run: ogmread decodes the demo as the build's does.
#
#   debian_package_test.sh CPACK BUILD_DIR BUILT_OGMREAD SAMPLE
set -euo pipefail
cpack="$1" build="$2" built="$3" sample="$4"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
unset NORV_HOSTMEDIA_MODULE
fail() {
  echo "FAIL: $*"
  exit 1
}

"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  fail "cpack: $(cat "$scratch/cpack.log")"
deb="$(find "$scratch/out" -maxdepth 1 -name 'norvogmfile3_*.deb' -print -quit)"
[[ -n "$deb" ]] || fail "cpack made no norvogmfile3 package: $(ls "$scratch/out")"

listing="$(dpkg-deb -c "$deb" | awk '{print $6}')"
for f in ./usr/bin/ogmread ./usr/lib/norvogmfile3/NorvOGMFile3.so ./usr/lib/norvogmfile3/NorvHostMedia.so \
         ./usr/lib/libnorv_platform.so ./usr/lib/libnorv_hostmedia.so ./usr/include/norvogmfile3/norvogmfile3.h \
         ./usr/lib/cmake/NorvOGMFile3/NorvOGMFile3Config.cmake ./usr/lib/pkgconfig/norvogmfile3.pc \
         ./usr/share/doc/norvogmfile3/host-guide.md; do
  grep -qxF "$f" <<<"$listing" || fail "the package holds no $f"
done
if grep -v '^\./usr/' <<<"$listing" | grep -v '^\./$'; then fail "the package puts the files above outside /usr"; fi

depends="$(dpkg-deb -f "$deb" Depends)"
for lib in libavcodec libswscale libfreetype6 libogg0 libpng16 libstdc++6 fonts-dejavu-core; do
  grep -qF "$lib" <<<"$depends" || fail "the package does not depend on $lib: $depends"
done
dpkg-deb -e "$deb" "$scratch/control"
grep -q '^libnorv_platform [0-9]' "$scratch/control/shlibs" || fail "no shlibs entry for libnorv_platform"
grep -q '^libnorv_hostmedia [0-9]' "$scratch/control/shlibs" || fail "no shlibs entry for libnorv_hostmedia"
grep -q ldconfig "$scratch/control/postinst" || fail "the package does not run ldconfig when installed"

dpkg-deb -x "$deb" "$scratch/root"
want="$("$built" video "$sample" --count 3 --md5)"
got="$("$scratch/root/usr/bin/ogmread" video "$sample" --count 3 --md5)" || fail "the packaged ogmread fails"
[[ "$got" == "$want" ]] || fail "the packaged ogmread decodes otherwise: $got"
echo "debian package ok"
