// libogg's two states for the audio engines that read Ogg pages, each with
// one owner that sets it up and clears it. (The host's library keeps its
// own: it does not build on the component's container layer.)
#pragma once

#include <ogg/ogg.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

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

// Gives the synchroniser the bytes, a MiB at a time, and each whole page
// it then finds to onPage. Bytes it has no room for are dropped.
template <typename OnPage>
void FeedPages(OggSync& sync, const uint8_t* bytes, size_t n, OnPage&& onPage) {
  while (n > 0) {
    const size_t piece = std::min<size_t>(n, 1 << 20);
    char* buffer = ogg_sync_buffer(&sync.state, static_cast<long>(piece));
    if (buffer == nullptr) return;
    std::memcpy(buffer, bytes, piece);
    ogg_sync_wrote(&sync.state, static_cast<long>(piece));
    bytes += piece;
    n -= piece;
    ogg_page page;
    int r = 0;
    while ((r = ogg_sync_pageout(&sync.state, &page)) != 0) {
      if (r > 0) onPage(&page);
    }
  }
}

// The packets the page completes in the stream, into `packets` (valid
// until the stream is next used); false when the stream refuses the page.
// A hole in the packets (libogg's -1) is passed over.
inline bool PagePackets(OggStream& stream, ogg_page* page, std::vector<ogg_packet>* packets) {
  packets->clear();
  if (ogg_stream_pagein(&stream.state, page) != 0) return false;
  ogg_packet packet;
  int r = 0;
  while ((r = ogg_stream_packetout(&stream.state, &packet)) != 0) {
    if (r > 0) packets->push_back(packet);
  }
  return true;
}

}  // namespace hostmedia::audio
