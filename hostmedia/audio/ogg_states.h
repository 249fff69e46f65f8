// libogg's two states for the audio engines that read Ogg pages, each with
// one owner that sets it up and clears it. (The host's library keeps its
// own: it does not build on the component's container layer.)
#pragma once

#include <ogg/ogg.h>

namespace hostmedia::audio {

// A page synchroniser. ogg_sync_init allocates nothing; the buffer grows
// with ogg_sync_buffer, which says when it cannot.
struct OggSync {
  OggSync() { ogg_sync_init(&state); }
  ~OggSync() { ogg_sync_clear(&state); }
  OggSync(const OggSync&) = delete;
  OggSync& operator=(const OggSync&) = delete;
  ogg_sync_state state;
};

// A logical stream. An init that finds no memory leaves the state cleared,
// and libogg then refuses every page given to it (ogg_stream_pagein
// returns -1), so such a stream hands out no packets.
struct OggStream {
  explicit OggStream(int serial) { ogg_stream_init(&state, serial); }
  ~OggStream() { ogg_stream_clear(&state); }
  OggStream(const OggStream&) = delete;
  OggStream& operator=(const OggStream&) = delete;
  ogg_stream_state state;
};

}  // namespace hostmedia::audio
