#!/usr/bin/env bash
# Builds the files the reference-decoder tests read into OUTDIR, each by the
# writer named (sources: testsrc2 pictures, white noise):
#   th_centred360.ogv   libtheora's encoder_example: a 360x240 picture centred
#                       in its 368x240 frame (picture offset 4, 0), with Vorbis
#   th_centred357.ogv   encoder_example from 357x237: 356x236 at 6, 2
#   th_gst29x19.ogv     GStreamer theoraenc, 29x19 (odd both ways) in 32x32
#   th_gst357.ogv       GStreamer videocrop left=3 ! theoraenc: 357x240
#   th_ff360.ogv        ffmpeg's libtheora, 360x240 in 368x240
#   vb_oggenc_q3.ogg    oggenc -q 3, 44.1 kHz stereo
#   vb_oggenc_qm1.ogg   oggenc -q -1, 22.05 kHz mono
#   vb_oggenc_q10.ogg   oggenc -q 10, 48 kHz, six channels
#   vb_oggenc_qm1x6.ogg oggenc -q -1, 44.1 kHz, six channels (its LFE floor
#                       ends below its residue)
#   vb_oggenc_full.ogg  oggenc -q 3, 44.1 kHz stereo, low-pass above the
#                       Nyquist frequency: every residue reaches its block's end
#   vb_oggenc_8k.ogg    oggenc -q 0, 8 kHz mono
#   vb_oggenc_192k.ogg  oggenc -q 5, 192 kHz stereo
#   vb_gst.ogg          GStreamer vorbisenc, 32 kHz stereo
#   noise44.wav and the other WAV sources stay beside them (each channel of
#   several its own noise).
# A stamp holding the hash of this script marks a complete set.
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 OUTDIR" >&2
  exit 2
fi
OUT="$1"
mkdir -p "$OUT"

VERSION="$(sha256sum "${BASH_SOURCE[0]}" | cut -d' ' -f1)"
STAMP="$OUT/.make_reference_media.stamp"
FILES=(th_centred360.ogv th_centred357.ogv th_gst29x19.ogv th_gst357.ogv th_ff360.ogv
       vb_oggenc_q3.ogg vb_oggenc_qm1.ogg vb_oggenc_q10.ogg vb_oggenc_qm1x6.ogg vb_oggenc_full.ogg
       vb_oggenc_8k.ogg vb_oggenc_192k.ogg vb_gst.ogg)

complete=1
if [ ! -f "$STAMP" ] || [ "$(cat "$STAMP")" != "$VERSION" ]; then complete=0; fi
for f in "${FILES[@]}"; do [ -s "$OUT/$f" ] || complete=0; done
if [ "$complete" -eq 1 ]; then exit 0; fi

for tool in ffmpeg gst-launch-1.0 theora_encoder_example oggenc; do
  command -v "$tool" >/dev/null || { echo "make_reference_media: $tool not found" >&2; exit 1; }
done

rm -f "$STAMP"
WORK="$(mktemp -d "$OUT/.work.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT

# Plain RIFF WAV files (encoder_example reads no other chunk than fmt and data).
noise() {  # rate channels seconds file
  local layouts=(mono stereo 3.0 quad 5.0 5.1 6.1 7.1) inputs=() labels="" c
  for ((c = 0; c < $2; c++)); do
    inputs+=(-f lavfi -i "anoisesrc=d=$3:r=$1:a=0.5:seed=$((7 + c))")
    labels+="[$c:a]"
  done
  if [ "$2" -eq 1 ]; then
    ffmpeg -nostdin -v error -y "${inputs[@]}" -bitexact -map_metadata -1 "$WORK/$4"
  else
    ffmpeg -nostdin -v error -y "${inputs[@]}" -filter_complex "${labels}join=inputs=$2:channel_layout=${layouts[$2 - 1]}" \
      -bitexact -map_metadata -1 "$WORK/$4"
  fi
}
pictures() {  # size seconds file
  ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=s=$1:d=$2:r=25" -pix_fmt yuv420p \
    -f yuv4mpegpipe "$WORK/$3"
}

noise 44100 2 2 noise44.wav
noise 22050 1 2 noise22.wav
noise 48000 6 2 noise48x6.wav
noise 44100 6 2 noise44x6.wav
noise 8000 1 2 noise8.wav
noise 192000 2 1 noise192.wav
pictures 360x240 2 p360.y4m
pictures 357x237 1 p357.y4m

theora_encoder_example -a 3 -v 6 -o "$WORK/th_centred360.ogv" "$WORK/noise44.wav" "$WORK/p360.y4m" 2>/dev/null
theora_encoder_example -v 6 -o "$WORK/th_centred357.ogv" "$WORK/p357.y4m" 2>/dev/null
gst-launch-1.0 -q videotestsrc num-buffers=12 pattern=smpte ! video/x-raw,width=29,height=19,framerate=25/1 \
  ! theoraenc ! oggmux ! filesink location="$WORK/th_gst29x19.ogv"
gst-launch-1.0 -q videotestsrc num-buffers=12 pattern=ball ! video/x-raw,width=360,height=240,framerate=25/1 \
  ! videocrop left=3 ! theoraenc ! oggmux ! filesink location="$WORK/th_gst357.ogv"
ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=360x240:d=1:r=25 -c:v libtheora -q:v 6 -g 10 \
  -fflags +bitexact "$WORK/th_ff360.ogv"

oggenc -Q -q 3 -o "$WORK/vb_oggenc_q3.ogg" "$WORK/noise44.wav"
oggenc -Q -q -1 -o "$WORK/vb_oggenc_qm1.ogg" "$WORK/noise22.wav"
oggenc -Q -q 10 -o "$WORK/vb_oggenc_q10.ogg" "$WORK/noise48x6.wav"
oggenc -Q -q -1 -o "$WORK/vb_oggenc_qm1x6.ogg" "$WORK/noise44x6.wav"
oggenc -Q -q 0 -o "$WORK/vb_oggenc_8k.ogg" "$WORK/noise8.wav"
oggenc -Q -q 5 -o "$WORK/vb_oggenc_192k.ogg" "$WORK/noise192.wav"
oggenc -Q -q 3 --advanced-encode-option lowpass_frequency=30 -o "$WORK/vb_oggenc_full.ogg" \
  "$WORK/noise44.wav" 2>/dev/null
gst-launch-1.0 -q audiotestsrc num-buffers=60 wave=white-noise samplesperbuffer=1024 \
  ! audio/x-raw,rate=32000,channels=2 ! audioconvert ! vorbisenc quality=0.4 ! oggmux \
  ! filesink location="$WORK/vb_gst.ogg"

for f in "${FILES[@]}"; do
  [ -s "$WORK/$f" ] || { echo "make_reference_media: $f was not made" >&2; exit 1; }
  mv "$WORK/$f" "$OUT/$f"
done
echo "$VERSION" > "$STAMP"
