// The decoder's picture buffers (libavcodec's get_buffer2): one pool a
// plane, shared by all the decoding threads and kept across flushes, so
// that a picture the component lets go of (one its cache of decoded
// pictures drops) gives its buffers to the next picture decoded instead of
// new memory being mapped, touched and zeroed. The pools are made again
// when the picture size or pixel format changes; buffers still out keep
// the old ones alive until they come back.
#pragma once

#include <cstdint>
#include <mutex>

#include "hostmedia/common/ffmpeg_util.h"

namespace hostmedia {

class PicturePool {
 public:
  PicturePool() = default;
  ~PicturePool();
  PicturePool(const PicturePool&) = delete;
  PicturePool& operator=(const PicturePool&) = delete;

  // Makes `context` take its video pictures from this pool (the pool must
  // outlive the context). Codecs that cannot decode into buffers of the
  // caller's keep libavcodec's own.
  void Attach(AVCodecContext* context);

  // Buffers made since the pool was attached (not those handed out again).
  uint64_t BuffersMade() const;

 private:
  static int GetBuffer(AVCodecContext* context, AVFrame* frame, int flags);
  static AVBufferRef* MakeBuffer(void* opaque, size_t size);
  // Fills the frame's planes from the pools for its size and format;
  // false when the format is not one the pool lays out.
  bool Fill(AVCodecContext* context, AVFrame* frame);
  bool Remake(AVCodecContext* context, int width, int height, AVPixelFormat format);
  void Release();

  mutable std::mutex lock_;
  int width_ = -1;
  int height_ = -1;
  AVPixelFormat format_ = AV_PIX_FMT_NONE;
  int linesize_[4] = {0, 0, 0, 0};
  AVBufferPool* pools_[4] = {nullptr, nullptr, nullptr, nullptr};
  int planes_ = 0;
  uint64_t made_ = 0;
};

}  // namespace hostmedia
