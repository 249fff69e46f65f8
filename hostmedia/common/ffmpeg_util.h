// FFmpeg's C headers behind our warning flags, and owners for the objects
// of libavcodec, libavutil and libswscale, so that every path releases them.
#pragma once

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wshadow"
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}
#pragma GCC diagnostic pop

#include <memory>

namespace hostmedia {

struct CodecContextDeleter {
  void operator()(AVCodecContext* c) const noexcept { avcodec_free_context(&c); }
};
struct FrameDeleter {
  void operator()(AVFrame* f) const noexcept { av_frame_free(&f); }
};
struct PacketDeleter {
  void operator()(AVPacket* p) const noexcept { av_packet_free(&p); }
};
struct SwsDeleter {
  void operator()(SwsContext* s) const noexcept { sws_freeContext(s); }
};
struct AvFreeDeleter {
  void operator()(void* p) const noexcept { av_free(p); }
};

using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using SwsPtr = std::unique_ptr<SwsContext, SwsDeleter>;
using AvBuffer = std::unique_ptr<uint8_t, AvFreeDeleter>;

// A converter for pictures of one size and pixel format into another,
// made again only when those change. It sites 4:2:0 chroma between the
// rows, as MPEG and JPEG do and as FFmpeg's own scale filter assumes, so
// that conversions come out as ffmpeg's do.
class Scaler {
 public:
  // The context for this conversion, or null when it cannot be made.
  SwsContext* For(int srcW, int srcH, AVPixelFormat src, int dstW, int dstH, AVPixelFormat dst);

 private:
  SwsPtr context_;
  int key_[6] = {0, 0, -1, 0, 0, -1};
};

}  // namespace hostmedia
