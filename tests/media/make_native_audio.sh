#!/usr/bin/env bash
# Builds the Opus, FLAC and Speex files the native-audio tests read, each from
# white noise (a WAV of the same name beside it is its source), with the
# codecs' own encoders and with ffmpeg, into OUTDIR:
#   op_enc48.opus    opusenc, 48 kHz stereo, 1.3 s (pre-skip 312, end trim)
#   op_enc16m.opus   opusenc, 16 kHz mono, 1.1 s (input rate 16000)
#   op_enc51.opus    opusenc, 48 kHz 5.1 (channel mapping family 1), 1.5 s
#   op_ff48.opus     ffmpeg libopus, 48 kHz stereo, 1.3 s
#   op_ff16m.ogg     ffmpeg libopus, 16 kHz mono, 1.1 s
#   op_ff51.opus     ffmpeg libopus, 5.1, 1.5 s
#   op_short.opus    opusenc, 0.05 s: one audio page that ends the stream
#   op_chain.opus    op_enc48.opus then op_enc16m.opus (a chained file)
#   fl_enc.oga       flac --ogg, 44.1 kHz stereo, 2.5 s
#   fl_ff.oga        ffmpeg, 44.1 kHz stereo, 2.5 s
#   fl_ff51.oga      ffmpeg, 48 kHz 5.1, 1.5 s
#   theora_flac.ogv  ffmpeg, Theora + FLAC, 2 s
#   sp_wb.spx        speexenc wideband, 16 kHz mono, 4 s
#   sp_nb.spx        speexenc narrowband, 8 kHz mono, 3 s
#   sp_uwb2.spx      speexenc ultra-wideband stereo, 32 kHz, 3 s
#   sp_ff.spx        ffmpeg libspeex, 16 kHz mono, 3 s
#   *_v.ogv          each of the audio files above merged by oggz-merge with a
#                    5 s Theora video, so that the file can be sought
#   vp8.ogv          ffmpeg, VP8 video alone (no stream the reader uses)
#   vp8_opus.ogv     ffmpeg, VP8 video + Opus (the video skipped)
# A stamp holding the hash of this script marks a complete set.
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 OUTDIR" >&2
  exit 2
fi
OUT="$1"
mkdir -p "$OUT"
VERSION="$(sha256sum "${BASH_SOURCE[0]}" | cut -d' ' -f1)"
STAMP="$OUT/.make_native_audio.stamp"
if [ -f "$STAMP" ] && [ "$(cat "$STAMP")" = "$VERSION" ]; then
  exit 0
fi
rm -f "$STAMP"
cd "$OUT"

ff() { ffmpeg -nostdin -v error -y "$@"; }
noise() {  # name seconds rate channels seed
  ff -f lavfi -i "anoisesrc=d=$2:r=$3:seed=$5:a=0.5" -ac "$4" -c:a pcm_s16le -fflags +bitexact "$1.wav"
}

noise op_enc48 1.3 48000 2 1
noise op_enc16m 1.1 16000 1 2
noise op_enc51 1.5 48000 6 3
noise op_short 0.05 48000 2 4
opusenc --quiet op_enc48.wav op_enc48.opus
opusenc --quiet op_enc16m.wav op_enc16m.opus
opusenc --quiet op_enc51.wav op_enc51.opus
opusenc --quiet op_short.wav op_short.opus
cp op_enc48.wav op_ff48.wav && ff -i op_ff48.wav -c:a libopus op_ff48.opus
cp op_enc16m.wav op_ff16m.wav && ff -i op_ff16m.wav -c:a libopus op_ff16m.ogg
cp op_enc51.wav op_ff51.wav && ff -i op_ff51.wav -c:a libopus op_ff51.opus
cat op_enc48.opus op_enc16m.opus > op_chain.opus

noise fl_enc 2.5 44100 2 5
flac -s -f --ogg -o fl_enc.oga fl_enc.wav 2>/dev/null
cp fl_enc.wav fl_ff.wav && ff -i fl_ff.wav -c:a flac fl_ff.oga
noise fl_ff51 1.5 48000 6 6
ff -i fl_ff51.wav -c:a flac fl_ff51.oga
noise theora_flac 2 44100 2 7
ff -f lavfi -i testsrc2=d=2:s=160x120:r=25 -i theora_flac.wav -c:v libtheora -c:a flac theora_flac.ogv

noise sp_wb 4 16000 1 8
noise sp_nb 3 8000 1 9
noise sp_uwb2 3 32000 2 10
noise sp_ff 3 16000 1 11
speexenc --quiet -w sp_wb.wav sp_wb.spx
speexenc --quiet sp_nb.wav sp_nb.spx
speexenc --quiet -u --stereo sp_uwb2.wav sp_uwb2.spx
ff -i sp_ff.wav -c:a libspeex sp_ff.spx

ff -f lavfi -i testsrc2=d=5:s=96x64:r=25 -c:v libtheora video.ogv
for a in op_enc48.opus op_enc16m.opus op_enc51.opus op_short.opus op_ff48.opus op_ff16m.ogg op_ff51.opus \
         fl_enc.oga fl_ff.oga fl_ff51.oga sp_wb.spx sp_nb.spx sp_uwb2.spx sp_ff.spx; do
  oggz-merge -o "${a%.*}_v.ogv" video.ogv "$a"
done

ff -f lavfi -i testsrc2=d=1:s=160x120:r=25 -c:v libvpx -an -f ogg vp8.ogv
ff -f lavfi -i testsrc2=d=1:s=160x120:r=25 -i sp_ff.wav -c:v libvpx -c:a libopus -t 1 -f ogg vp8_opus.ogv

echo "$VERSION" > "$STAMP"
