#!/usr/bin/env bash
# Builds the chained files the chained-file tests read (links one after
# another, as `cat` makes them), and each link on its own, into OUTDIR:
#   v44a.ogg v44b.ogg v48.ogg   oggenc: noise 1.3 s and 0.9 s at 44.1 kHz
#                               stereo, 0.7 s at 48 kHz stereo
#   vorbis_ab.ogg               v44a then v44b (new serials, one format)
#   vorbis_rates.ogg            v44a then v48 (another rate: a track of its own)
#   vorbis_twice.ogg            v44a twice (the same serials)
#   tv1.ogv tv2.ogv tv3.ogv     ffmpeg Theora + Vorbis, testsrc2 160x120 at
#                               25 fps: tv1 2 s of video and 1.5 s of audio,
#                               tv2 1.2 s of each (-serial_offset 100), tv3
#                               1 s of each with tv1's serial numbers
#   tv_new.ogv                  tv1 then tv2 (new serials; silence after tv1's
#                               audio, which ends before its video)
#   tv_same.ogv                 tv1 then tv3 (the same serials)
#   tv_twice.ogv                tv1 twice
#   op48a.opus op48b.opus op16m.opus  opusenc: noise 1.3 s and 0.9 s at 48 kHz
#                               stereo, 1.1 s at 16 kHz mono
#   opus_ab.opus                op48a then op48b
#   opus_mono.opus              op48a then op16m (mono: a track of its own)
#   gst.ogv                     GStreamer oggmux: Theora (I420, 160x120, 25 fps,
#                               30 frames) + Vorbis 44.1 kHz stereo; its
#                               Theora stream has no end-of-stream page
#   gst_ff.ogv                  gst.ogv then tv2.ogv (theoraenc's setup header,
#                               then libtheora's as ffmpeg sets it up: other
#                               quantisation and Huffman tables)
#   ff_gst.ogv                  tv2.ogv then gst.ogv
#   gst_ff_gst.ogv              gst.ogv, tv2.ogv, gst.ogv
#   gst444.ogv gst444_ff.ogv    the same in Theora 4:4:4, and it then tv2.ogv
#   va.ogv vb.ogv               oggz-merge: v44a.ogg beside 1.2 s of ffmpeg's
#                               Theora, v44b.ogg beside 0.8 s (serial offset 50)
#   oggz_ab.ogv                 va.ogv then vb.ogv (the second link starts with
#                               the first one's audio, between two frames)
#   oggz_ff_oggz.ogv            va.ogv, tv2.ogv, va.ogv (the second link's video
#                               is moved onto the frame grid; the third link
#                               starts where the second one's own streams end)
#   ogm.ogm ogm.srt ogm.wav     ogmmerge: XVID 3 s at 25 fps + PCM 3.5 s (ogm.wav)
#                               + the SRT
#   ogm_twice.ogm               ogm.ogm twice (an OGM chain: its second link
#                               starts when the first link's audio ends)
#   ogm_late_text.ogm           ogm.ogm without its SRT, then ogm.ogm (a text
#                               track that starts in the second link)
# A stamp holding the hash of this script marks a complete set.
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 OUTDIR" >&2
  exit 2
fi
OUT="$1"
mkdir -p "$OUT"
VERSION="$(sha256sum "${BASH_SOURCE[0]}" | cut -d' ' -f1)"
STAMP="$OUT/.make_chains.stamp"
if [ -f "$STAMP" ] && [ "$(cat "$STAMP")" = "$VERSION" ]; then
  exit 0
fi
rm -f "$STAMP"
cd "$OUT"

ff() { ffmpeg -nostdin -v error -y "$@"; }
BITEXACT=(-fflags +bitexact -flags:v +bitexact -flags:a +bitexact)
noise() {  # name seconds rate channels seed
  ff -f lavfi -i "anoisesrc=d=$2:r=$3:seed=$5:a=0.5" -ac "$4" -c:a pcm_s16le -fflags +bitexact "$1.wav"
}

noise v44a 1.3 44100 2 1
noise v44b 0.9 44100 2 2
noise v48 0.7 48000 2 3
for f in v44a v44b v48; do oggenc -Q -o "$f.ogg" "$f.wav"; done
cat v44a.ogg v44b.ogg >vorbis_ab.ogg
cat v44a.ogg v48.ogg >vorbis_rates.ogg
cat v44a.ogg v44a.ogg >vorbis_twice.ogg

theora_vorbis() {  # name video-seconds audio-seconds seed [options]
  local name="$1" video="$2" audio="$3" seed="$4"
  shift 4
  ff -f lavfi -i "testsrc2=d=$video:s=160x120:r=25" -f lavfi -i "anoisesrc=d=$audio:r=44100:seed=$seed:a=0.5" \
    -ac 2 -c:v libtheora -q:v 5 -c:a libvorbis -q:a 3 "${BITEXACT[@]}" "$@" "$name.ogv"
}
theora_vorbis tv1 2 1.5 4
theora_vorbis tv2 1.2 1.2 5 -serial_offset 100
theora_vorbis tv3 1 1 6
cat tv1.ogv tv2.ogv >tv_new.ogv
cat tv1.ogv tv3.ogv >tv_same.ogv
cat tv1.ogv tv1.ogv >tv_twice.ogv

noise op48a 1.3 48000 2 7
noise op48b 0.9 48000 2 8
noise op16m 1.1 16000 1 9
for f in op48a op48b op16m; do opusenc --quiet "$f.wav" "$f.opus"; done
cat op48a.opus op48b.opus >opus_ab.opus
cat op48a.opus op16m.opus >opus_mono.opus

gst-launch-1.0 -q videotestsrc num-buffers=30 ! video/x-raw,format=I420,width=160,height=120,framerate=25/1 \
  ! theoraenc ! oggmux name=m ! filesink location=gst.ogv \
  audiotestsrc num-buffers=60 wave=white-noise ! audio/x-raw,rate=44100,channels=2 ! audioconvert ! vorbisenc ! m.
cat gst.ogv tv2.ogv >gst_ff.ogv
cat tv2.ogv gst.ogv >ff_gst.ogv
cat gst.ogv tv2.ogv gst.ogv >gst_ff_gst.ogv
gst-launch-1.0 -q videotestsrc num-buffers=30 ! video/x-raw,format=Y444,width=160,height=120,framerate=25/1 \
  ! theoraenc ! oggmux name=m ! filesink location=gst444.ogv \
  audiotestsrc num-buffers=60 wave=white-noise ! audio/x-raw,rate=44100,channels=2 ! audioconvert ! vorbisenc ! m.
cat gst444.ogv tv2.ogv >gst444_ff.ogv

ff -f lavfi -i testsrc2=d=1.2:s=160x120:r=25 -c:v libtheora -q:v 5 "${BITEXACT[@]}" video12.ogv
ff -f lavfi -i testsrc2=d=0.8:s=160x120:r=25 -c:v libtheora -q:v 5 "${BITEXACT[@]}" -serial_offset 50 video08.ogv
oggz-merge -o va.ogv video12.ogv v44a.ogg
oggz-merge -o vb.ogv video08.ogv v44b.ogg
cat va.ogv vb.ogv >oggz_ab.ogv
cat va.ogv tv2.ogv va.ogv >oggz_ff_oggz.ogv

cat >ogm.srt <<'SRT'
1
00:00:00,500 --> 00:00:01,200
First line

2
00:00:02,000 --> 00:00:02,800
Second line
SRT
ff -f lavfi -i testsrc2=size=160x120:rate=25:duration=3 -c:v mpeg4 -vtag XVID -q:v 5 -an "${BITEXACT[@]}" ogm.avi
noise ogm 3.5 44100 2 11
ogmmerge -q -o ogm.ogm ogm.avi ogm.wav ogm.srt
cat ogm.ogm ogm.ogm >ogm_twice.ogm
ogmmerge -q -o ogm_nosub.ogm ogm.avi ogm.wav
cat ogm_nosub.ogm ogm.ogm >ogm_late_text.ogm

echo "$VERSION" >"$STAMP"
