#!/usr/bin/env bash
# Installs the Debian packages the project builds, tests and benchmarks with.
set -euo pipefail

PACKAGES=(
  g++ cmake ninja-build pkg-config
  libogg-dev libvorbis-dev libopus-dev libspeex-dev
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev
  libpng-dev
  libfreetype-dev libfontconfig-dev fonts-dejavu-core
  googletest libgtest-dev libgmock-dev
  libcli11-dev nlohmann-json3-dev
  ffmpeg ogmtools vorbis-tools
  # Opus, FLAC and Speex: encoders and reference decoders for the tests.
  opus-tools flac speex oggz-tools
  # Writers of the reference-decoder test files: libtheora's encoder_example
  # and GStreamer's theoraenc, vorbisenc and oggmux.
  libtheora-bin gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  time
  # A test counts the opens of a file under strace.
  strace
  # cpack -G DEB: dpkg-shlibdeps works out the package's dependencies, file
  # and binutils' readelf find the libraries it looks at.
  dpkg-dev file binutils
  # The norvogm producer for MLT 7 and its tests, which render with melt.
  libmlt-dev libmlt++-dev melt
  # The fuzz targets: clang with libFuzzer (libclang-rt-14-dev), and
  # llvm-symbolizer (llvm-14) for the source lines in sanitizer reports.
  clang libclang-rt-14-dev llvm-14
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
echo "install-deps: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q >/dev/null
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
