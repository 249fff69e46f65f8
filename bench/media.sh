# The generated benchmark media, made once and kept in the cache directory.
# Sourced by bench/scan and bench/run; each function takes the output path
# and returns non-zero (leaving nothing behind) when a step fails.
#
#   make_ogm OUT   600 s of 720x576 XVID 2.5 Mbit/s + MP3 320 kbit/s + SRT,
#                  multiplexed by ogmmerge (about 200 MB)
#   make_ogv OUT   the same picture as Theora 2.5 Mbit/s + Vorbis 192 kbit/s,
#                  by ffmpeg's libtheora and libvorbis (about 200 MB)

MEDIA_SECONDS=600
MEDIA_MIN_BYTES=$((200 * 1024 * 1024))
MEDIA_MIN_BYTES_OGV=$((180 * 1024 * 1024))

# Moving test pattern with temporal noise: compresses poorly enough that
# the encoders spend the whole 2.5 Mbit/s.
MEDIA_PICTURE="testsrc2=size=720x576:rate=25:duration=$MEDIA_SECONDS,noise=alls=24:allf=t+u"

media_log() { echo "bench: $*" >&2; }

media_check_size() {
  local file="$1" min="$2" size
  size=$(stat -c %s "$file")
  if ((size < min)); then
    media_log "generated file is only $size bytes (want >= $min)"
    return 1
  fi
}

make_ogm() {
  local out="$1" tmp
  tmp="$(dirname "$out")/tmp.ogm.$$"
  mkdir -p "$tmp"
  local seconds=$MEDIA_SECONDS
  media_log "generating $seconds s of 720x576 XVID 2.5 Mbit/s + MP3 320 kbit/s + SRT (once; about a minute)"
  ffmpeg -hide_banner -loglevel error -nostdin -y \
    -f lavfi -i "$MEDIA_PICTURE" \
    -threads "$(nproc)" -c:v mpeg4 -vtag XVID -b:v 2500k -g 250 -bf 0 \
    "$tmp/video.avi" || { rm -rf "$tmp"; return 1; }
  ffmpeg -hide_banner -loglevel error -nostdin -y \
    -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$seconds" -ac 2 \
    -c:a libmp3lame -b:a 320k "$tmp/audio.mp3" || { rm -rf "$tmp"; return 1; }

  # One subtitle every 4 seconds, shown for 3.
  local i s e
  : >"$tmp/subs.srt"
  for ((i = 0; i < seconds / 4; i++)); do
    s=$((i * 4))
    e=$((s + 3))
    printf '%d\n%02d:%02d:%02d,000 --> %02d:%02d:%02d,000\nSubtitle number %d\n\n' \
      $((i + 1)) $((s / 3600)) $((s / 60 % 60)) $((s % 60)) \
      $((e / 3600)) $((e / 60 % 60)) $((e % 60)) $((i + 1)) >>"$tmp/subs.srt"
  done

  if ! ogmmerge -o "$tmp/out.ogm" "$tmp/video.avi" "$tmp/audio.mp3" "$tmp/subs.srt" \
    >"$tmp/ogmmerge.log" 2>&1; then
    cat "$tmp/ogmmerge.log" >&2
    rm -rf "$tmp"
    return 1
  fi
  if ! media_check_size "$tmp/out.ogm" "$MEDIA_MIN_BYTES"; then
    rm -rf "$tmp"
    return 1
  fi
  mv "$tmp/out.ogm" "$out" || return 1
  rm -rf "$tmp"
}

make_ogv() {
  local out="$1" tmp
  tmp="$(dirname "$out")/tmp.ogv.$$"
  mkdir -p "$tmp"
  media_log "generating $MEDIA_SECONDS s of 720x576 Theora 2.5 Mbit/s + Vorbis 192 kbit/s (once; about ten minutes)"
  # libtheora encodes on one thread.
  ffmpeg -hide_banner -loglevel error -nostdin -y \
    -f lavfi -i "$MEDIA_PICTURE" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$MEDIA_SECONDS" \
    -map 0:v -map 1:a -c:v libtheora -b:v 2500k -g 250 \
    -c:a libvorbis -ac 2 -b:a 192k "$tmp/out.ogv" || { rm -rf "$tmp"; return 1; }
  if ! media_check_size "$tmp/out.ogv" "$MEDIA_MIN_BYTES_OGV"; then
    rm -rf "$tmp"
    return 1
  fi
  mv "$tmp/out.ogv" "$out" || return 1
  rm -rf "$tmp"
}
