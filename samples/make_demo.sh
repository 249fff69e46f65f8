#!/usr/bin/env bash
# Remakes samples/demo.ogm: 10 s of XVID video (320x240, 25 fps), MP3 and
# AC3 audio and the subtitles of samples/demo.srt, muxed by ogmmerge.
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

FF=(ffmpeg -nostdin -hide_banner -v error -y -threads 1)
BITEXACT=(-fflags +bitexact -flags:v +bitexact -flags:a +bitexact)

"${FF[@]}" -f lavfi -i testsrc=size=320x240:rate=25:duration=10 \
  -c:v mpeg4 -vtag XVID -b:v 200k -g 50 -an "${BITEXACT[@]}" "$WORK/video.avi"
"${FF[@]}" -f lavfi -i sine=frequency=440:sample_rate=44100:duration=10 \
  -ac 2 -c:a libmp3lame -b:a 48k "${BITEXACT[@]}" "$WORK/audio.mp3"
"${FF[@]}" -f lavfi -i sine=frequency=220:sample_rate=48000:duration=10 \
  -ac 1 -c:a ac3 -b:a 64k "${BITEXACT[@]}" "$WORK/audio.ac3"
ogmmerge -q -o "$WORK/demo.ogm" "$WORK/video.avi" "$WORK/audio.mp3" "$WORK/audio.ac3" \
  "$HERE/demo.srt"
mv -f "$WORK/demo.ogm" "$HERE/demo.ogm"
