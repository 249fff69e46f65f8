#!/usr/bin/env bash
# Builds the files of other writers' ways into OUTDIR: each writer pages,
# times and cuts its streams its own way, and the time line must hold on
# all of them. The pictures are a frame counter (testsrc2: every frame
# differs), the sounds white noise.
#   wr_theora_g12.ogv    Theora from ffmpeg, a keyframe every 12 frames, 25 fps
#                        (the tests cut its pages by size)
#   wr_gst_theora.ogv    the same pictures through GStreamer's theoraenc and
#                        oggmux: four frames a page, frames counted from 1
#   wr_vfr.ogv           Theora of variable frame rate (ffmpeg -fps_mode
#                        passthrough): frames 26 to 50 left out, so frame 25
#                        is held for 26 frame periods
#   wr_subs.ogm (.srt)   ogmmerge: a short XVID and cues far apart (1.5 s,
#                        12 s, 79 s, 85 s)
#   wr_cues.ogm (.srt)   ogmmerge: cues that follow one another without a
#                        pause (the tests put two of them on one page)
#   wr_mp3_44k.ogm       ogmmerge: 12 s of small XVID with 12 s of noise as
#   wr_mp3_22k.ogm       MP3 at 44.1 kHz (MPEG-1, 1152 samples a frame),
#   wr_mp3_24k.ogm       22.05 and 24 kHz (MPEG-2, 576), 11.025 kHz (MPEG-2.5,
#   wr_mp3_11k.ogm       576); LAME opens each with its Info frame
#   wr_ac3.ogm           AC-3 at 48 kHz
#   wr_mpeg2.ogm (.avi)  MPEG-2 with B-frames (ffmpeg's FourCC "mpg2") put in an
#                        OGM by ogmmerge, and its AVI
#   wr_pcm.ogm (.wav)    16-bit stereo PCM at 44.1 kHz, which ogmmerge cuts
#                        into packets of 11025 bytes (2756.25 sample frames),
#                        and the WAV it was made from (ffmpeg's OGM demuxer
#                        drops the odd bytes of such packets)
# A stamp holding the hash of this script marks a complete set.
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 OUTDIR" >&2
  exit 2
fi
OUT="$1"
mkdir -p "$OUT"

VERSION="$(sha256sum "${BASH_SOURCE[0]}" | cut -d' ' -f1)"
STAMP="$OUT/.make_writers_media.stamp"
FILES=(wr_theora_g12.ogv wr_gst_theora.ogv wr_vfr.ogv wr_subs.ogm wr_subs.srt wr_cues.ogm wr_cues.srt
       wr_mp3_44k.ogm wr_mp3_22k.ogm wr_mp3_24k.ogm wr_mp3_11k.ogm wr_ac3.ogm wr_pcm.ogm wr_pcm.wav
       wr_mpeg2.ogm wr_mpeg2.avi)

complete=1
if [ ! -f "$STAMP" ] || [ "$(cat "$STAMP")" != "$VERSION" ]; then complete=0; fi
for f in "${FILES[@]}"; do [ -s "$OUT/$f" ] || complete=0; done
if [ "$complete" -eq 1 ]; then
  exit 0
fi

for tool in ffmpeg ogmmerge gst-launch-1.0; do
  command -v "$tool" >/dev/null || { echo "make_writers_media: $tool not found" >&2; exit 1; }
done

rm -f "$STAMP"
WORK="$(mktemp -d "$OUT/.work.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT

FF=(ffmpeg -nostdin -hide_banner -v error -y -threads 1)
BITEXACT=(-fflags +bitexact -flags:v +bitexact -flags:a +bitexact)

# Theora: ffmpeg puts each keyframe on a page of its own.
"${FF[@]}" -f lavfi -i testsrc2=size=176x144:rate=25:duration=4 -c:v libtheora -q:v 6 -g 12 \
  "${BITEXACT[@]}" "$WORK/wr_theora_g12.ogv"

# GStreamer: the same kind of pictures, handed over raw.
"${FF[@]}" -f lavfi -i testsrc2=size=176x144:rate=25:duration=4 -pix_fmt yuv420p -f rawvideo "$WORK/src.yuv"
gst-launch-1.0 -q filesrc location="$WORK/src.yuv" \
  ! rawvideoparse width=176 height=144 format=i420 framerate=25/1 ! theoraenc ! oggmux \
  ! filesink location="$WORK/wr_gst_theora.ogv"

# Variable frame rate: a held picture makes the granule jump.
"${FF[@]}" -f lavfi -i "testsrc2=size=176x144:rate=25:duration=3,select='not(between(n\,26\,50))'" \
  -fps_mode passthrough -c:v libtheora -q:v 6 "${BITEXACT[@]}" "$WORK/wr_vfr.ogv"

# Subtitles with ogmmerge: one page a cue, its granule the start in ms.
"${FF[@]}" -f lavfi -i testsrc2=size=160x120:rate=25:duration=2 -c:v mpeg4 -vtag XVID -q:v 5 -an \
  "${BITEXACT[@]}" "$WORK/v.avi"
cat >"$WORK/wr_subs.srt" <<'SRT'
1
00:00:01,500 --> 00:00:02,000
Early

2
00:00:12,000 --> 00:00:13,500
After a pause

3
00:01:19,000 --> 00:01:21,000
Much later

4
00:01:25,000 --> 00:01:26,000
Last
SRT
cat >"$WORK/wr_cues.srt" <<'SRT'
1
00:00:00,400 --> 00:00:00,900
One

2
00:00:00,900 --> 00:00:01,300
Two

3
00:00:01,300 --> 00:00:01,800
Three

4
00:00:02,500 --> 00:00:03,000
Four
SRT
ogmmerge -q -o "$WORK/wr_subs.ogm" "$WORK/v.avi" "$WORK/wr_subs.srt"
ogmmerge -q -o "$WORK/wr_cues.ogm" "$WORK/v.avi" "$WORK/wr_cues.srt"

# OGM audio of several codecs and frame sizes.
"${FF[@]}" -f lavfi -i testsrc2=size=96x64:rate=25:duration=12 -c:v mpeg4 -vtag XVID -q:v 8 -an \
  "${BITEXACT[@]}" "$WORK/v12.avi"
noise() { "${FF[@]}" -f lavfi -i "anoisesrc=amplitude=0.5:seed=$1:sample_rate=$2:duration=12" -ac 2 "${@:3}"; }
noise 31 44100 -c:a libmp3lame -b:a 96k "$WORK/a44.mp3"
noise 32 22050 -c:a libmp3lame -b:a 48k "$WORK/a22.mp3"
noise 33 24000 -c:a libmp3lame -b:a 48k "$WORK/a24.mp3"
noise 34 11025 -c:a libmp3lame -b:a 32k "$WORK/a11.mp3"
noise 35 48000 -c:a ac3 -b:a 128k "${BITEXACT[@]}" "$WORK/a.ac3"
noise 36 44100 -c:a pcm_s16le "${BITEXACT[@]}" "$WORK/wr_pcm.wav"
ogmmerge -q -o "$WORK/wr_mp3_44k.ogm" "$WORK/v12.avi" "$WORK/a44.mp3"
ogmmerge -q -o "$WORK/wr_mp3_22k.ogm" "$WORK/v12.avi" "$WORK/a22.mp3"
ogmmerge -q -o "$WORK/wr_mp3_24k.ogm" "$WORK/v12.avi" "$WORK/a24.mp3"
ogmmerge -q -o "$WORK/wr_mp3_11k.ogm" "$WORK/v12.avi" "$WORK/a11.mp3"
ogmmerge -q -o "$WORK/wr_ac3.ogm" "$WORK/v12.avi" "$WORK/a.ac3"
ogmmerge -q -o "$WORK/wr_pcm.ogm" "$WORK/v12.avi" "$WORK/wr_pcm.wav"

# MPEG-2: a decoder holds each picture back until the next reference.
"${FF[@]}" -f lavfi -i testsrc2=size=160x120:rate=25:duration=3 -c:v mpeg2video -bf 2 -g 12 -q:v 4 -an \
  "${BITEXACT[@]}" "$WORK/wr_mpeg2.avi"
ogmmerge -q -o "$WORK/wr_mpeg2.ogm" "$WORK/wr_mpeg2.avi"

for f in "${FILES[@]}"; do mv -f "$WORK/$f" "$OUT/$f"; done
echo "$VERSION" >"$STAMP"
