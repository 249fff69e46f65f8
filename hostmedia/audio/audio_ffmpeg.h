// FFmpeg's C headers for the audio side behind our warning flags, and owners
// for the libavcodec and libswresample objects the audio decoder keeps (the
// codec context, frame and packet owners are the ones in ffmpeg_util.h).
#pragma once

#include "hostmedia/common/ffmpeg_util.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wshadow"
extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}
#pragma GCC diagnostic pop

#include <cstring>
#include <memory>

namespace hostmedia::audio {

struct ParserFree {
  void operator()(AVCodecParserContext* p) const noexcept { av_parser_close(p); }
};
struct SwrFree {
  void operator()(SwrContext* s) const noexcept { swr_free(&s); }
};

// A copy of the codec's set-up bytes, with the padding libavcodec reads
// past their end.
inline bool SetExtradata(AVCodecContext* c, const uint8_t* bytes, size_t n) {
  c->extradata = static_cast<uint8_t*>(av_mallocz(n + AV_INPUT_BUFFER_PADDING_SIZE));
  if (c->extradata == nullptr) return false;
  std::memcpy(c->extradata, bytes, n);
  c->extradata_size = static_cast<int>(n);
  return true;
}

using ParserPtr = std::unique_ptr<AVCodecParserContext, ParserFree>;
using SwrPtr = std::unique_ptr<SwrContext, SwrFree>;

// Owns an AVChannelLayout (which may hold a custom map).
class ChannelLayout {
 public:
  ChannelLayout() noexcept = default;
  ChannelLayout(const ChannelLayout& other) { Assign(other.layout_); }
  ChannelLayout& operator=(const ChannelLayout& other) {
    if (this != &other) Assign(other.layout_);
    return *this;
  }
  ~ChannelLayout() { av_channel_layout_uninit(&layout_); }

  // A copy of layout; one of the usual order for its channel count when it
  // has no order of its own.
  void Assign(const AVChannelLayout& layout) {
    av_channel_layout_uninit(&layout_);
    if (layout.order == AV_CHANNEL_ORDER_UNSPEC || layout.nb_channels <= 0 ||
        av_channel_layout_copy(&layout_, &layout) < 0) {
      Default(layout.nb_channels);
    }
  }
  void Default(int channels) {
    av_channel_layout_uninit(&layout_);
    av_channel_layout_default(&layout_, channels > 0 ? channels : 1);
  }
  int Channels() const noexcept { return layout_.nb_channels; }
  const AVChannelLayout& Get() const noexcept { return layout_; }
  bool operator==(const ChannelLayout& other) const noexcept {
    return av_channel_layout_compare(&layout_, &other.layout_) == 0;
  }

 private:
  AVChannelLayout layout_{};
};

}  // namespace hostmedia::audio
