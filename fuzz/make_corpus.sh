#!/usr/bin/env bash
# Builds the seed corpora of the fuzz targets into OUTDIR/TARGET/:
#   fuzz_component      the synthetic files of fuzz_make_seeds (made with the
#                       tests' OggFileBuilder), samples/demo.ogm and the files
#                       of tests/media/make_media.sh: each whole when small,
#                       else its first 32 KiB and its first 96 KiB
#   fuzz_audio_decoder  the component's format block for each codec the
#                       decoder handles, before a short clip made with ffmpeg
#   fuzz_text_command   SetText commands as the component writes them
# usage: make_corpus.sh SEED_TOOL OUTDIR
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
SEEDS="$1"
OUT="$2"
MEDIA="$OUT/.media"
CLIPS="$OUT/.clips"
mkdir -p "$OUT/fuzz_component" "$OUT/fuzz_audio_decoder" "$OUT/fuzz_text_command" "$MEDIA" "$CLIPS"

# The real media of the media tests: the test build's set when it is
# complete, else made here (the script does nothing when its stamp says the
# set is complete).
TESTS_MEDIA="$ROOT/build/tests/media/real"
if [ -f "$TESTS_MEDIA/.make_media.stamp" ] &&
   [ "$(cat "$TESTS_MEDIA/.make_media.stamp")" = "$(sha256sum "$ROOT/tests/media/make_media.sh" | cut -d' ' -f1)" ]; then
  MEDIA="$TESTS_MEDIA"
else
  bash "$ROOT/tests/media/make_media.sh" "$MEDIA" >/dev/null
fi

"$SEEDS" component "$OUT/fuzz_component"
"$SEEDS" text "$OUT/fuzz_text_command"

keep() {  # FILE NAME: whole up to 128 KiB, else two prefixes
  local size
  size=$(stat -c %s "$1")
  if [ "$size" -le 131072 ]; then
    cp "$1" "$OUT/fuzz_component/$2"
  else
    head -c 32768 "$1" >"$OUT/fuzz_component/$2.32k"
    head -c 98304 "$1" >"$OUT/fuzz_component/$2.96k"
  fi
}
keep "$ROOT/samples/demo.ogm" demo.ogm
for f in "$MEDIA"/*.ogm "$MEDIA"/*.ogv "$MEDIA"/*.ogg; do
  [ -e "$f" ] && keep "$f" "$(basename "$f")"
done
# Opus, FLAC and Speex from their own encoders (a few of the native-audio
# tests' files).
NATIVE="$OUT/.native"
bash "$ROOT/tests/media/make_native_audio.sh" "$NATIVE" >/dev/null
for f in op_enc51.opus op_short.opus fl_enc.oga sp_uwb2.spx theora_flac.ogv vp8_opus.ogv; do
  keep "$NATIVE/$f" "$f"
done

# Audio clips: 0.25 s each, one thread, as the decoder tests make them.
FF=(ffmpeg -nostdin -hide_banner -v error -y -threads 1)
SRC="aevalsrc=0.6*sin(2*PI*440*t)+0.05*random(0)|0.4*sin(2*PI*660*t+1):s=44100:d=0.25"
MONO="aevalsrc=0.6*sin(2*PI*440*t):s=8000:d=0.25"
clip() {  # NAME SOURCE ENCODE...
  local name="$1" src="$2"
  shift 2
  [ -s "$CLIPS/$name" ] || "${FF[@]}" -f lavfi -i "$src" "$@" "$CLIPS/$name"
}
clip pcm16.wav "$SRC" -c:a pcm_s16le
clip pcm8.wav "$MONO" -c:a pcm_u8
clip pcm24.wav "$SRC" -c:a pcm_s24le
clip msadpcm.wav "$SRC" -c:a adpcm_ms -block_size 1024
clip ima.wav "$SRC" -c:a adpcm_ima_wav -block_size 1024
clip alaw.wav "$MONO" -c:a pcm_alaw
clip mulaw.wav "$MONO" -c:a pcm_mulaw
clip gsm.wav "$MONO" -c:a libgsm_ms
clip a.mp2 "$SRC" -c:a mp2 -b:a 128k -f mp2
clip a.mp3 "$SRC" -c:a libmp3lame -b:a 64k -write_xing 0 -id3v2_version 0 -f mp3
clip a.ac3 "$SRC" -c:a ac3 -b:a 96k -f ac3
clip a.ogg "$SRC" -c:a libvorbis -q:a 0 -f ogg
clip a.opus "$SRC" -c:a libopus -b:a 48k -f ogg
clip a.oga "$SRC" -c:a flac -f ogg
clip a.spx "aevalsrc=0.6*sin(2*PI*440*t):s=16000:d=0.25" -c:a libspeex -f ogg
A="$OUT/fuzz_audio_decoder"
"$SEEDS" audio "$A/pcm16" 0001 2 44100 16 "$CLIPS/pcm16.wav" wave
"$SEEDS" audio "$A/pcm8" 0001 1 8000 8 "$CLIPS/pcm8.wav" wave
"$SEEDS" audio "$A/pcm24" 0001 2 44100 24 "$CLIPS/pcm24.wav" wave
"$SEEDS" audio "$A/msadpcm" 0002 2 44100 16 "$CLIPS/msadpcm.wav" wave
"$SEEDS" audio "$A/ima" 0011 2 44100 16 "$CLIPS/ima.wav" wave
"$SEEDS" audio "$A/alaw" 0006 1 8000 8 "$CLIPS/alaw.wav" wave
"$SEEDS" audio "$A/mulaw" 0007 1 8000 8 "$CLIPS/mulaw.wav" wave
"$SEEDS" audio "$A/gsm" 0031 1 8000 0 "$CLIPS/gsm.wav" wave
"$SEEDS" audio "$A/mp2" 0050 2 44100 0 "$CLIPS/a.mp2"
"$SEEDS" audio "$A/mp3" 0055 2 44100 0 "$CLIPS/a.mp3"
"$SEEDS" audio "$A/ac3" 2000 2 44100 16 "$CLIPS/a.ac3"
"$SEEDS" audio "$A/vorbis" 674F 2 44100 16 "$CLIPS/a.ogg"
"$SEEDS" audio "$A/opus" 704F 2 48000 16 "$CLIPS/a.opus"
"$SEEDS" audio "$A/flac" F1AC 2 44100 16 "$CLIPS/a.oga"
"$SEEDS" audio "$A/speex" A109 1 16000 16 "$CLIPS/a.spx"
