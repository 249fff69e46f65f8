#include "hostmedia/audio/audio_ogg_packets.h"

#include <algorithm>
#include <array>

namespace hostmedia::audio {

OggPacketEngine::OggPacketEngine() = default;

OggPacketEngine::~OggPacketEngine() = default;

void OggPacketEngine::Feed(const uint8_t* bytes, size_t n, PcmSink& sink) {
  FeedPages(sync_, bytes, n, [&](ogg_page* page) { OnPage(page, sink); });
}

void OggPacketEngine::OnPage(ogg_page* page, PcmSink& sink) {
  const int serial = ogg_page_serialno(page);
  if (ogg_page_bos(page) != 0) {
    stream_ = std::make_unique<OggStream>(serial);
    Restart();
  } else if (!stream_ || stream_->state.serialno != serial) {
    return;
  }
  if (!PagePackets(*stream_, page, &packets_)) return;
  if (!packets_.empty()) OnPackets(packets_, ogg_page_granulepos(page), ogg_page_eos(page) != 0, sink);
}

void GranuleTrim::BeginPage(int64_t samples, int64_t granule, bool last) {
  allow_ = -1;
  // A first page of packets that decode to nothing (Vorbis's first packet
  // only primes the decoder) says where the next sample lies.
  if (samples <= 0) {
    if (!positioned_ && granule >= 0 && !last) {
      positioned_ = true;
      position_ = granule;
    }
    return;
  }
  if (!positioned_ && granule >= 0) {
    positioned_ = true;
    position_ = last ? 0 : granule - samples;
    if (position_ < 0) skip_ = -position_;
  }
  if (last && positioned_ && granule >= 0) allow_ = std::max<int64_t>(0, granule - position_);
  position_ += samples;
}

GranuleTrim::Part GranuleTrim::Cut(int samples) {
  int64_t take = samples;
  if (allow_ >= 0) {
    take = std::min(take, allow_);
    allow_ -= take;
  }
  const int64_t dropped = std::min(skip_, take);
  skip_ -= dropped;
  return Part{static_cast<int>(dropped), static_cast<int>(take - dropped)};
}

bool PushPart(PcmSink& sink, const uint8_t* const* planes, int first, int count, AVSampleFormat format,
              const AVChannelLayout& layout, int sampleRate) {
  if (count <= 0) return true;
  const int channels = layout.nb_channels;
  const int bytes = av_get_bytes_per_sample(format);
  if (channels <= 0 || channels > 64 || bytes <= 0) return false;
  std::array<const uint8_t*, 64> moved{};
  const bool planar = av_sample_fmt_is_planar(format) != 0;
  for (int c = 0; c < (planar ? channels : 1); ++c) {
    moved[static_cast<size_t>(c)] = planes[c] + static_cast<size_t>(first) * static_cast<size_t>(bytes) *
                                                    static_cast<size_t>(planar ? 1 : channels);
  }
  return sink.Push(moved.data(), count, format, layout, sampleRate);
}

int64_t FirstPageTrim(int64_t pageSamples, int64_t granule) {
  return granule >= 0 && granule < pageSamples ? pageSamples - granule : 0;
}

}  // namespace hostmedia::audio
