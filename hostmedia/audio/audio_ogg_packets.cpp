#include "hostmedia/audio/audio_ogg_packets.h"

#include <algorithm>
#include <cstring>

namespace hostmedia::audio {

OggPacketEngine::OggPacketEngine() { ogg_sync_init(&sync_); }

OggPacketEngine::~OggPacketEngine() {
  if (stream_) ogg_stream_clear(stream_.get());
  ogg_sync_clear(&sync_);
}

void OggPacketEngine::Feed(const uint8_t* bytes, size_t n, PcmSink& sink) {
  while (n > 0) {
    const size_t piece = std::min<size_t>(n, 1 << 20);
    char* buffer = ogg_sync_buffer(&sync_, static_cast<long>(piece));
    if (buffer == nullptr) return;
    std::memcpy(buffer, bytes, piece);
    ogg_sync_wrote(&sync_, static_cast<long>(piece));
    bytes += piece;
    n -= piece;
    ogg_page page;
    int r = 0;
    while ((r = ogg_sync_pageout(&sync_, &page)) != 0) {
      if (r > 0) OnPage(&page, sink);
    }
  }
}

void OggPacketEngine::OnPage(ogg_page* page, PcmSink& sink) {
  const int serial = ogg_page_serialno(page);
  if (ogg_page_bos(page) != 0) {
    if (stream_) ogg_stream_clear(stream_.get());
    stream_ = std::make_unique<ogg_stream_state>();
    ogg_stream_init(stream_.get(), serial);
    Restart();
  } else if (!stream_ || stream_->serialno != serial) {
    return;
  }
  if (ogg_stream_pagein(stream_.get(), page) != 0) return;
  packets_.clear();
  ogg_packet packet;
  int r = 0;
  while ((r = ogg_stream_packetout(stream_.get(), &packet)) != 0) {
    if (r > 0) packets_.push_back(packet);
  }
  if (!packets_.empty()) OnPackets(packets_, ogg_page_granulepos(page), ogg_page_eos(page) != 0, sink);
}

int64_t FirstPageTrim(int64_t pageSamples, int64_t granule) {
  return granule >= 0 && granule < pageSamples ? pageSamples - granule : 0;
}

}  // namespace hostmedia::audio
