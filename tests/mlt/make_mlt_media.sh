#!/usr/bin/env bash
# Builds the files the producer's tests need beyond the real media set
# (MEDIADIR, where make_media.sh put tl_bframes.avi) into OUTDIR:
#   ntsc48.ogm   tl_bframes.avi (MPEG-4 with B-frames at 29.97 fps) with a
#                48 kHz PCM track and a 48 kHz MP3 track, whose decodes are
#                the same however they are started (AC-3's are not: FFmpeg's
#                decoder dithers)
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 MEDIADIR OUTDIR" >&2
  exit 2
fi
MEDIA="$1"
OUT="$2"
mkdir -p "$OUT"
[ -s "$OUT/ntsc48.ogm" ] && exit 0
WORK="$(mktemp -d "$OUT/.mlt-work.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT
FF=(ffmpeg -nostdin -v error -y -threads 1)
"${FF[@]}" -f lavfi -i anoisesrc=amplitude=0.5:seed=11:sample_rate=48000:duration=3 -ac 2 -c:a pcm_s16le \
  -fflags +bitexact "$WORK/a.wav"
"${FF[@]}" -f lavfi -i anoisesrc=amplitude=0.5:seed=12:sample_rate=48000:duration=3 -ac 2 -c:a libmp3lame \
  -b:a 128k -fflags +bitexact "$WORK/a.mp3"
ogmmerge -q -o "$WORK/ntsc48.ogm" "$MEDIA/tl_bframes.avi" "$WORK/a.wav" "$WORK/a.mp3"
mv -f "$WORK/ntsc48.ogm" "$OUT/ntsc48.ogm"
