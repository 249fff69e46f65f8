#include "hostmedia/video/picture_pool.h"

namespace hostmedia {

namespace {

// The row alignment libavcodec's SIMD code may rely on (its widest), and
// the bytes its own pools add to a plane for code that reads past a row.
constexpr int kStrideAlign = 64;
constexpr size_t kPlanePadding = 16 + kStrideAlign - 1;

}  // namespace

PicturePool::~PicturePool() { Release(); }

void PicturePool::Release() {
  for (AVBufferPool*& pool : pools_) av_buffer_pool_uninit(&pool);
  planes_ = 0;
  width_ = height_ = -1;
  format_ = AV_PIX_FMT_NONE;
}

void PicturePool::Attach(AVCodecContext* context) {
  if (context == nullptr || context->codec == nullptr) return;
  if ((context->codec->capabilities & AV_CODEC_CAP_DR1) == 0) return;
  context->opaque = this;
  context->get_buffer2 = &PicturePool::GetBuffer;
#if FF_API_THREAD_SAFE_CALLBACKS
  // libavcodec before 60 keeps frame threads off for a callback it is not
  // told is thread-safe; ours locks.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  context->thread_safe_callbacks = 1;
#pragma GCC diagnostic pop
#endif
}

uint64_t PicturePool::BuffersMade() const {
  std::lock_guard<std::mutex> hold(lock_);
  return made_;
}

AVBufferRef* PicturePool::MakeBuffer(void* opaque, size_t size) {
  auto* self = static_cast<PicturePool*>(opaque);
  // Not zero-filled: the decoder writes every pixel it shows, and the
  // padding is only ever read past a row's end.
  AVBufferRef* buffer = av_buffer_alloc(size);
  // Called from av_buffer_pool_get in Fill, with lock_ held.
  if (buffer != nullptr) ++self->made_;
  return buffer;
}

bool PicturePool::Remake(AVCodecContext* context, int width, int height, AVPixelFormat format) {
  Release();
  int w = width;
  int h = height;
  int align[AV_NUM_DATA_POINTERS] = {};
  avcodec_align_dimensions2(context, &w, &h, align);
  int linesize[4] = {};
  // Rows as wide as every plane's alignment asks, all planes widened
  // together (some decoders take the chroma pitch as half the luma one).
  for (;;) {
    if (av_image_fill_linesizes(linesize, format, w) < 0) return false;
    bool unaligned = false;
    for (int i = 0; i < 4; ++i) {
      const int a = align[i] > 0 ? align[i] : 1;
      if (linesize[i] % a != 0 || linesize[i] % kStrideAlign != 0) unaligned = true;
    }
    if (!unaligned) break;
    w += w & ~(w - 1);
    if (w <= 0 || w > (1 << 16)) return false;
  }
  ptrdiff_t pitches[4] = {linesize[0], linesize[1], linesize[2], linesize[3]};
  size_t sizes[4] = {};
  if (av_image_fill_plane_sizes(sizes, format, h, pitches) < 0) return false;
  int planes = 0;
  for (int i = 0; i < 4 && sizes[i] > 0; ++i) {
    pools_[i] = av_buffer_pool_init2(sizes[i] + kPlanePadding, this, &PicturePool::MakeBuffer, nullptr);
    if (pools_[i] == nullptr) {
      Release();
      return false;
    }
    linesize_[i] = linesize[i];
    ++planes;
  }
  planes_ = planes;
  width_ = width;
  height_ = height;
  format_ = format;
  return planes > 0;
}

bool PicturePool::Fill(AVCodecContext* context, AVFrame* frame) {
  const auto format = static_cast<AVPixelFormat>(frame->format);
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
  // Planar formats without a palette, the ones decoders of our codecs
  // give; anything else keeps libavcodec's own buffers.
  if (d == nullptr || (d->flags & (AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BITSTREAM)) != 0 ||
      frame->width <= 0 || frame->height <= 0) {
    return false;
  }
  std::lock_guard<std::mutex> hold(lock_);
  if (frame->width != width_ || frame->height != height_ || format != format_) {
    if (!Remake(context, frame->width, frame->height, format)) return false;
  }
  for (int i = 0; i < planes_; ++i) {
    frame->buf[i] = av_buffer_pool_get(pools_[i]);
    if (frame->buf[i] == nullptr) {
      for (int k = 0; k < i; ++k) av_buffer_unref(&frame->buf[k]);
      return false;
    }
    // The pool's buffers come from av_malloc: aligned for any SIMD code.
    frame->data[i] = frame->buf[i]->data;
    frame->linesize[i] = linesize_[i];
  }
  for (int i = planes_; i < AV_NUM_DATA_POINTERS; ++i) {
    frame->data[i] = nullptr;
    frame->linesize[i] = 0;
  }
  frame->extended_data = frame->data;
  return true;
}

int PicturePool::GetBuffer(AVCodecContext* context, AVFrame* frame, int flags) {
  auto* self = static_cast<PicturePool*>(context->opaque);
  if (self != nullptr && context->codec_type == AVMEDIA_TYPE_VIDEO && self->Fill(context, frame)) return 0;
  return avcodec_default_get_buffer2(context, frame, flags);
}

}  // namespace hostmedia
