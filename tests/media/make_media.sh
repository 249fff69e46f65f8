#!/usr/bin/env bash
# Builds the real media files the real-file tests read, with ffmpeg and
# ogmmerge, into OUTDIR:
#   xvid_mp3_srt.ogm          XVID (MPEG-4 in AVI) + MP3 + one SRT track
#   xvid_mp3_srt.srt
#   two_audio_two_text.ogm    intra-only XVID + MP3 + AC3 + two SRT tracks
#   two_audio_two_text.1.srt
#   two_audio_two_text.2.srt
#   theora_vorbis.ogv         Theora + Vorbis (ffmpeg's Ogg muxer)
#   vorbis.ogg                Vorbis only
#   xvid_bframes.ogm          XVID with two B-frames between references
#   div3.ogm                  DIV3 (msmpeg4v3)
#   mjpg.ogm                  MJPG (full-range 4:2:0 JPEG pictures)
#   h264.ogm                  H264 (libx264, 4:2:0, B-frames)
#   wmv1.ogm                  WMV1 (no host codec: the installed decompressor)
#   wmv2.ogm                  WMV2, the same way; ogmmerge drops the 4 set-up
#                             bytes WMV2 needs, so it decodes with errors
#   rgb_bottom_up.ogm         uncompressed 24-bit BGR, rows bottom-up, + PCM
#   rgb_bottom_up.avi         its AVI source (ffmpeg's oracle for the pictures)
#   rgb_top_down.ogm          uncompressed 24-bit BGR, rows top-down
#   rgb_top_down.avi          its AVI source
# The timeline set: a frame-counter picture (testsrc2: every frame differs)
# and white noise (any stretch of it is found again in a decode), each video
# with the AVI it was made from, ffmpeg's decode of which is the picture
# truth for frame k:
#   tl_xvid25.ogm (.avi, .srt) XVID 25 fps (pages of 4 frames) + MP3 + SRT
#   tl_drops.ogm (.avi)       XVID 25 fps with dropped frames (the AVI's
#                             empty chunks; ogmmerge writes them as the
#                             length of the packet before)
#   tl_bframes.ogm (.avi)     MPEG-4 with B-frames at 29.97 fps + AC3 + PCM
#   tl_h264.ogm (.avi)        H264 with B-frames, 25 fps
#   tl_big.ogm (.avi, .srt)   720x576 at 6 Mbit/s: keyframes span pages
#   tl_theora25.ogv           Theora + Vorbis from ffmpeg, 25 fps
#   tl_theora2997.ogv         the same at 29.97 fps
#   tl_part.ogm               the part ogmsplit cuts from tl_xvid25.ogm at 1 s
#   tl_vorbis_in_ogm.ogm      tl_xvid25.avi with a Vorbis track, by ogmmerge
#   tl_chained.ogg            tl_link1.ogg and tl_link2.ogg one after the other
#                             (a chained file), and the two links
#   tagged.ogm                tl_xvid25.avi + MP3 + SRT with comments (ogmmerge -c)
#                             on each track, the second audio track without
#   tagged.ogv                Theora + Vorbis with stream comments from ffmpeg
# The SRT sources stay next to the files made from them. A stamp holding the
# hash of this script marks a complete set; a second run with the same script
# does nothing.
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 OUTDIR" >&2
  exit 2
fi
OUT="$1"
mkdir -p "$OUT"

VERSION="$(sha256sum "${BASH_SOURCE[0]}" | cut -d' ' -f1)"
STAMP="$OUT/.make_media.stamp"
FILES=(xvid_mp3_srt.ogm xvid_mp3_srt.srt
       two_audio_two_text.ogm two_audio_two_text.1.srt two_audio_two_text.2.srt
       theora_vorbis.ogv vorbis.ogg
       xvid_bframes.ogm div3.ogm mjpg.ogm h264.ogm wmv1.ogm wmv2.ogm
       rgb_bottom_up.ogm rgb_bottom_up.avi rgb_top_down.ogm rgb_top_down.avi
       tl_xvid25.ogm tl_xvid25.avi tl_xvid25.srt tl_drops.ogm tl_drops.avi tl_bframes.ogm tl_bframes.avi
       tl_h264.ogm tl_h264.avi tl_big.ogm tl_big.avi tl_big.srt
       tl_theora25.ogv tl_theora2997.ogv tl_part.ogm tl_vorbis_in_ogm.ogm tl_chained.ogg
       tl_link1.ogg tl_link2.ogg tagged.ogm tagged.ogv)

complete=1
if [ ! -f "$STAMP" ] || [ "$(cat "$STAMP")" != "$VERSION" ]; then complete=0; fi
for f in "${FILES[@]}"; do [ -s "$OUT/$f" ] || complete=0; done
if [ "$complete" -eq 1 ]; then
  exit 0
fi

for tool in ffmpeg ogmmerge ogmsplit; do
  command -v "$tool" >/dev/null || { echo "make_media: $tool not found" >&2; exit 1; }
done

rm -f "$STAMP"
WORK="$(mktemp -d "$OUT/.work.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT

# Reproducible output, quiet, one thread each (the CI machine may be small).
FF=(ffmpeg -nostdin -hide_banner -v error -y -threads 1)
BITEXACT=(-fflags +bitexact -flags:v +bitexact -flags:a +bitexact)

# (a) XVID + MP3 + SRT. The encoder's default group of pictures (12) makes
# ogmmerge end its video pages after frames 3, 11, 15, 23, ...
cat >"$WORK/xvid_mp3_srt.srt" <<'SRT'
1
00:00:00,500 --> 00:00:01,500
First line

2
00:00:02,000 --> 00:00:03,250
Second line

3
00:00:03,500 --> 00:00:04,000
Third line
SRT
"${FF[@]}" -f lavfi -i testsrc=size=160x120:rate=25:duration=4 \
  -c:v mpeg4 -vtag XVID -q:v 5 -an "${BITEXACT[@]}" "$WORK/a.avi"
"${FF[@]}" -f lavfi -i sine=frequency=440:sample_rate=44100:duration=4 \
  -ac 2 -c:a libmp3lame -b:a 64k "${BITEXACT[@]}" "$WORK/a.mp3"
ogmmerge -q -o "$WORK/xvid_mp3_srt.ogm" "$WORK/a.avi" "$WORK/a.mp3" "$WORK/xvid_mp3_srt.srt"

# (b) One video, MP3 and AC3 audio, two SRT tracks. Every frame is a keyframe,
# so ogmmerge puts one frame on each video page. The second SRT starts at 0 ms.
cat >"$WORK/two_audio_two_text.1.srt" <<'SRT'
1
00:00:00,300 --> 00:00:00,900
Track one, cue one

2
00:00:01,100 --> 00:00:01,600
Track one, cue two

3
00:00:02,250 --> 00:00:02,700
Track one, cue three
SRT
cat >"$WORK/two_audio_two_text.2.srt" <<'SRT'
1
00:00:00,000 --> 00:00:00,800
Piste deux, un

2
00:00:01,200 --> 00:00:02,900
Piste deux, deux
SRT
"${FF[@]}" -f lavfi -i testsrc=size=128x96:rate=25:duration=3 \
  -c:v mpeg4 -vtag XVID -q:v 12 -g 1 -an "${BITEXACT[@]}" "$WORK/b.avi"
"${FF[@]}" -f lavfi -i sine=frequency=660:sample_rate=32000:duration=3 \
  -ac 1 -c:a libmp3lame -b:a 32k "${BITEXACT[@]}" "$WORK/b.mp3"
"${FF[@]}" -f lavfi -i sine=frequency=330:sample_rate=48000:duration=3 \
  -ac 2 -c:a ac3 -b:a 96k "${BITEXACT[@]}" "$WORK/b.ac3"
ogmmerge -q -o "$WORK/two_audio_two_text.ogm" "$WORK/b.avi" "$WORK/b.mp3" "$WORK/b.ac3" \
  "$WORK/two_audio_two_text.1.srt" "$WORK/two_audio_two_text.2.srt"

# (c) Theora + Vorbis, 29.97 frames per second, a keyframe every 30 frames.
"${FF[@]}" -f lavfi -i testsrc=size=176x144:rate=30000/1001:duration=3 \
  -f lavfi -i sine=frequency=500:sample_rate=48000:duration=3 \
  -c:v libtheora -q:v 5 -g 30 -c:a libvorbis -ac 2 -q:a 2 "${BITEXACT[@]}" \
  "$WORK/theora_vorbis.ogv"

# (d) Vorbis only, mono.
"${FF[@]}" -f lavfi -i sine=frequency=300:sample_rate=44100:duration=2.5 \
  -c:a libvorbis -ac 1 -q:a 1 "${BITEXACT[@]}" "$WORK/vorbis.ogg"

# (e) One video codec per file, 1.2 s at 25 frames per second (30 frames),
# each made as AVI by ffmpeg and put into an OGM by ogmmerge.
CLIP=(-f lavfi -i testsrc=size=160x120:rate=25:duration=1.2)
"${FF[@]}" "${CLIP[@]}" -c:v mpeg4 -vtag XVID -q:v 5 -bf 2 -g 15 -an "${BITEXACT[@]}" "$WORK/xb.avi"
"${FF[@]}" "${CLIP[@]}" -c:v msmpeg4 -vtag DIV3 -q:v 5 -an "${BITEXACT[@]}" "$WORK/d3.avi"
"${FF[@]}" "${CLIP[@]}" -c:v mjpeg -pix_fmt yuvj420p -q:v 5 -an "${BITEXACT[@]}" "$WORK/mj.avi"
"${FF[@]}" "${CLIP[@]}" -c:v libx264 -preset ultrafast -bf 2 -g 15 \
  -pix_fmt yuv420p -an "${BITEXACT[@]}" "$WORK/h4.avi"
"${FF[@]}" "${CLIP[@]}" -c:v wmv1 -q:v 5 -an "${BITEXACT[@]}" "$WORK/w1.avi"
"${FF[@]}" "${CLIP[@]}" -c:v wmv2 -q:v 5 -an "${BITEXACT[@]}" "$WORK/w2.avi"
ogmmerge -q -o "$WORK/xvid_bframes.ogm" "$WORK/xb.avi"
ogmmerge -q -o "$WORK/div3.ogm" "$WORK/d3.avi"
ogmmerge -q -o "$WORK/mjpg.ogm" "$WORK/mj.avi"
ogmmerge -q -o "$WORK/h264.ogm" "$WORK/h4.avi"
ogmmerge -q -o "$WORK/wmv1.ogm" "$WORK/w1.avi"
ogmmerge -q -o "$WORK/wmv2.ogm" "$WORK/w2.avi"

# (f) Uncompressed BGR. ffmpeg writes RGB in AVI top-down, with a negative
# biHeight, and ogmmerge keeps that height. For the bottom-up file the
# pictures are flipped first and the sign of biHeight in the AVI's "strf"
# header is turned positive, so that the rows are stored bottom-up as in a
# BMP and the picture is upright again. It carries 16-bit stereo PCM.
RAW=(-f lavfi -i testsrc=size=96x64:rate=25:duration=1.2)
"${FF[@]}" "${RAW[@]}" -c:v rawvideo -pix_fmt bgr24 -an "${BITEXACT[@]}" "$WORK/rgb_top_down.avi"
"${FF[@]}" "${RAW[@]}" -vf vflip -c:v rawvideo -pix_fmt bgr24 -an "${BITEXACT[@]}" \
  "$WORK/rgb_bottom_up.avi"
perl -0777 -pi -e 's/(strf....(?:.){8})(....)/$1.pack("l<", abs(unpack("l<", $2)))/se' \
  "$WORK/rgb_bottom_up.avi"
"${FF[@]}" -f lavfi -i sine=frequency=550:sample_rate=22050:duration=1.2 -ac 2 \
  -c:a pcm_s16le "${BITEXACT[@]}" "$WORK/pcm.wav"
ogmmerge -q -o "$WORK/rgb_top_down.ogm" "$WORK/rgb_top_down.avi"
ogmmerge -q -o "$WORK/rgb_bottom_up.ogm" "$WORK/rgb_bottom_up.avi" "$WORK/pcm.wav"

# (g) The timeline set.
COUNTER=(-f lavfi -i testsrc2=size=160x120)
NOISE=(-f lavfi -i anoisesrc=amplitude=0.5:seed=7)
cat >"$WORK/tl_xvid25.srt" <<'SRT'
1
00:00:00,500 --> 00:00:01,500
First cue

2
00:00:02,000 --> 00:00:03,250
Second cue

3
00:00:03,260 --> 00:00:03,900
Third cue
SRT
cp "$WORK/tl_xvid25.srt" "$WORK/tl_big.srt"
"${FF[@]}" -f lavfi -i testsrc2=size=160x120:rate=25:duration=4 -c:v mpeg4 -vtag XVID -q:v 5 -an \
  "${BITEXACT[@]}" "$WORK/tl_xvid25.avi"
"${FF[@]}" -f lavfi -i anoisesrc=amplitude=0.5:seed=7:sample_rate=44100:duration=4 -ac 2 \
  -c:a libmp3lame -b:a 96k "${BITEXACT[@]}" "$WORK/tl.mp3"
ogmmerge -q -o "$WORK/tl_xvid25.ogm" "$WORK/tl_xvid25.avi" "$WORK/tl.mp3" "$WORK/tl_xvid25.srt"
# Frames 10 to 12 and 30 are not coded: the AVI muxer fills their places
# with empty chunks.
"${FF[@]}" -f lavfi -i testsrc2=size=160x120:rate=25:duration=2 \
  -vf "select='not(between(n\,10\,12)+eq(n\,30))'" -fps_mode passthrough \
  -c:v mpeg4 -vtag XVID -q:v 5 -g 25 -an "${BITEXACT[@]}" "$WORK/tl_drops.avi"
ogmmerge -q -o "$WORK/tl_drops.ogm" "$WORK/tl_drops.avi" "$WORK/tl.mp3"
"${FF[@]}" -f lavfi -i testsrc2=size=160x120:rate=30000/1001:duration=3 -c:v mpeg4 -vtag XVID -q:v 5 \
  -bf 2 -g 15 -an "${BITEXACT[@]}" "$WORK/tl_bframes.avi"
"${FF[@]}" -f lavfi -i anoisesrc=amplitude=0.5:seed=8:sample_rate=48000:duration=3 -ac 2 \
  -c:a ac3 -b:a 192k "${BITEXACT[@]}" "$WORK/tl.ac3"
"${FF[@]}" -f lavfi -i anoisesrc=amplitude=0.5:seed=9:sample_rate=22050:duration=3 -ac 2 \
  -c:a pcm_s16le "${BITEXACT[@]}" "$WORK/tl.wav"
ogmmerge -q -o "$WORK/tl_bframes.ogm" "$WORK/tl_bframes.avi" "$WORK/tl.ac3" "$WORK/tl.wav"
"${FF[@]}" -f lavfi -i testsrc2=size=160x120:rate=25:duration=3 -c:v libx264 -preset ultrafast -bf 2 \
  -g 15 -pix_fmt yuv420p -an "${BITEXACT[@]}" "$WORK/tl_h264.avi"
ogmmerge -q -o "$WORK/tl_h264.ogm" "$WORK/tl_h264.avi"
"${FF[@]}" -f lavfi -i testsrc2=size=720x576:rate=25:duration=2 -c:v mpeg4 -vtag XVID -b:v 6M -g 25 \
  -an "${BITEXACT[@]}" "$WORK/tl_big.avi"
ogmmerge -q -o "$WORK/tl_big.ogm" "$WORK/tl_big.avi" "$WORK/tl.mp3" "$WORK/tl_big.srt"
for r in 25 30000/1001; do
  name=tl_theora25
  [ "$r" = 25 ] || name=tl_theora2997
  "${FF[@]}" -f lavfi -i "testsrc2=size=176x144:rate=$r:duration=3" \
    -f lavfi -i anoisesrc=amplitude=0.5:seed=10:sample_rate=44100:duration=3 \
    -c:v libtheora -q:v 6 -g 30 -c:a libvorbis -ac 2 -q:a 3 "${BITEXACT[@]}" "$WORK/$name.ogv"
done
# ogmsplit writes the first part and may then fail on the rest; the first
# part is the one used.
(cd "$WORK" && ogmsplit -c 1.0-3.0 -o tl_part.ogm tl_xvid25.ogm >/dev/null 2>&1) || true
mv -f "$WORK/tl_part-000001.ogm" "$WORK/tl_part.ogm"
# Vorbis whose last packet runs past the stream's end: 1.3 s and 0.7 s at
# 44100 Hz end inside a block.
"${FF[@]}" -f lavfi -i anoisesrc=amplitude=0.5:seed=11:sample_rate=44100:duration=1.3 -ac 2 \
  -c:a libvorbis -q:a 3 "${BITEXACT[@]}" "$WORK/tl_link1.ogg"
"${FF[@]}" -f lavfi -i anoisesrc=amplitude=0.5:seed=12:sample_rate=44100:duration=0.7 -ac 2 \
  -c:a libvorbis -q:a 3 -serial_offset 100 "${BITEXACT[@]}" "$WORK/tl_link2.ogg"
cat "$WORK/tl_link1.ogg" "$WORK/tl_link2.ogg" >"$WORK/tl_chained.ogg"
ogmmerge -q -o "$WORK/tl_vorbis_in_ogm.ogm" "$WORK/tl_xvid25.avi" "$WORK/tl_link1.ogg"

# (h) Track comments: ogmmerge -c sets the fields of the next input's
# stream; ffmpeg writes stream metadata into the Theora and Vorbis comment
# headers.
ogmmerge -q -o "$WORK/tagged.ogm" -c 'LANGUAGE=English#TITLE=Main picture' "$WORK/tl_xvid25.avi" \
  -c 'LANGUAGE=German#TITLE=Kommentar "Regie"#SOURCE=noise' "$WORK/tl.mp3" "$WORK/tl.ac3" \
  -c 'LANGUAGE=French#TITLE=Sous-titres' "$WORK/tl_xvid25.srt"
"${FF[@]}" -f lavfi -i testsrc2=size=176x144:rate=25:duration=1 \
  -f lavfi -i anoisesrc=amplitude=0.5:seed=13:sample_rate=44100:duration=1 \
  -c:v libtheora -q:v 6 -c:a libvorbis -ac 2 -q:a 3 -metadata:s:v:0 title="Theora picture" \
  -metadata:s:v:0 language=eng -metadata:s:a:0 title=Noise -metadata:s:a:0 language=spa \
  "${BITEXACT[@]}" "$WORK/tagged.ogv"

for f in "${FILES[@]}"; do mv -f "$WORK/$f" "$OUT/$f"; done
echo "$VERSION" >"$STAMP"
