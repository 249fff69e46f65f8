#include "hostmedia/video/lavc_decompressor.h"

#include <cstring>
#include <new>
#include <vector>

#include "hostmedia/video/decoder_threads.h"
#include "hostmedia/common/ffmpeg_util.h"
#include "hostmedia/common/hand_out.h"
#include "hostmedia/common/one_interface.h"
#include "hostmedia/common/module_classes.h"
#include "hostmedia/common/module_creators.h"
#include "hostmedia/video/picture_layout.h"

namespace hostmedia {

using platform::BITMAPINFOHEADER;
using platform::ICDECOMPRESS;
using platform::ICERR_BADFORMAT;
using platform::ICERR_ERROR;
using platform::ICERR_OK;
using platform::ICERR_UNSUPPORTED;

namespace {

constexpr uint32_t kHeaderBytes = sizeof(BITMAPINFOHEADER);
constexpr uint32_t kMaxExtraBytes = 1024 * 1024;
constexpr int64_t kMaxPacketBytes = int64_t{256} * 1024 * 1024;

AVCodecID CodecForFourCC(uint32_t fourCC) {
  if (fourCC == 0) return AV_CODEC_ID_NONE;
  const AVCodecTag* const tables[] = {avformat_get_riff_video_tags(), nullptr};
  return av_codec_get_id(tables, fourCC);
}

int64_t Rows(const BITMAPINFOHEADER& b) {
  return b.biHeight < 0 ? -static_cast<int64_t>(b.biHeight) : static_cast<int64_t>(b.biHeight);
}

bool SizeOk(const BITMAPINFOHEADER& b) {
  return b.biWidth > 0 && b.biWidth <= kMaxDimension && Rows(b) > 0 && Rows(b) <= kMaxDimension;
}

bool InputOk(const BITMAPINFOHEADER* in) {
  if (in == nullptr || in->biSize < kHeaderBytes || !SizeOk(*in)) return false;
  const AVCodecID id = CodecForFourCC(in->biCompression);
  return id != AV_CODEC_ID_NONE && avcodec_find_decoder(id) != nullptr;
}

int64_t OutputStride(int64_t width) { return DibStride(width * 3); }

// The output we write for an input.
BITMAPINFOHEADER OutputFor(const BITMAPINFOHEADER& in) {
  BITMAPINFOHEADER out{};
  out.biSize = kHeaderBytes;
  out.biWidth = in.biWidth;
  out.biHeight = static_cast<int32_t>(Rows(in));
  out.biPlanes = 1;
  out.biBitCount = 24;
  out.biCompression = 0;
  out.biSizeImage = static_cast<uint32_t>(OutputStride(in.biWidth) * Rows(in));
  return out;
}

bool OutputOk(const BITMAPINFOHEADER& in, const BITMAPINFOHEADER* out) {
  if (out == nullptr) return true;
  return out->biCompression == 0 && out->biBitCount == 24 && out->biWidth == in.biWidth &&
         out->biHeight == static_cast<int32_t>(Rows(in));
}

class LavcDecompressor final : public platform::InstalledCodec {
 public:
  intptr_t Message(uint32_t message, intptr_t param1, intptr_t param2) override {
    switch (message) {
      case platform::ICM_DECOMPRESS_QUERY: {
        const auto* in = reinterpret_cast<const BITMAPINFOHEADER*>(param1);
        const auto* out = reinterpret_cast<const BITMAPINFOHEADER*>(param2);
        return InputOk(in) && OutputOk(*in, out) ? ICERR_OK : ICERR_BADFORMAT;
      }
      case platform::ICM_DECOMPRESS_GET_FORMAT: {
        const auto* in = reinterpret_cast<const BITMAPINFOHEADER*>(param1);
        auto* out = reinterpret_cast<BITMAPINFOHEADER*>(param2);
        if (!InputOk(in)) return ICERR_BADFORMAT;
        // Without an output record: the bytes it needs.
        if (out == nullptr) return static_cast<intptr_t>(kHeaderBytes);
        *out = OutputFor(*in);
        return ICERR_OK;
      }
      case platform::ICM_DECOMPRESS_BEGIN:
        return Begin(reinterpret_cast<const BITMAPINFOHEADER*>(param1),
                     reinterpret_cast<const BITMAPINFOHEADER*>(param2));
      case platform::ICM_DECOMPRESS:
        if (param1 == 0 || param2 < static_cast<intptr_t>(sizeof(ICDECOMPRESS))) return ICERR_BADFORMAT;
        return Decompress(*reinterpret_cast<const ICDECOMPRESS*>(param1));
      case platform::ICM_DECOMPRESS_END:
        context_.reset();
        threads_.Release();
        threaded_ = false;
        scaler_ = Scaler();
        return ICERR_OK;
      default: return ICERR_UNSUPPORTED;
    }
  }

 private:
  // The codec is opened here without threads, so that what it cannot take
  // fails the set-up; its threads come with the first picture decoded.
  intptr_t Begin(const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out) {
    if (!InputOk(in) || !OutputOk(*in, out)) return ICERR_BADFORMAT;
    context_.reset();
    threads_.Release();
    scaler_ = Scaler();
    threaded_ = false;
    if (in->biSize - kHeaderBytes > kMaxExtraBytes) return ICERR_BADFORMAT;
    const auto* bytes = reinterpret_cast<const uint8_t*>(in);
    input_.assign(bytes, bytes + in->biSize);
    CodecContextPtr context = OpenCodec(1);
    if (!context) return ICERR_ERROR;
    if (!packet_) packet_.reset(av_packet_alloc());
    if (!picture_) picture_.reset(av_frame_alloc());
    if (!packet_ || !picture_) return ICERR_ERROR;
    output_ = OutputFor(*in);
    context_ = std::move(context);
    return ICERR_OK;
  }

  // A codec for the input Begin kept, opened with `threadCount` threads;
  // null where it does not open.
  CodecContextPtr OpenCodec(int threadCount) const {
    BITMAPINFOHEADER in{};
    std::memcpy(&in, input_.data(), kHeaderBytes);
    const AVCodec* codec = avcodec_find_decoder(CodecForFourCC(in.biCompression));
    CodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context) return nullptr;
    context->codec_tag = in.biCompression;
    context->width = in.biWidth;
    context->height = static_cast<int>(Rows(in));
    context->bits_per_coded_sample = in.biBitCount;
    context->thread_type = FF_THREAD_SLICE;
    context->thread_count = threadCount;
    const size_t extra = input_.size() - kHeaderBytes;
    if (extra > 0) {
      context->extradata = static_cast<uint8_t*>(av_mallocz(extra + AV_INPUT_BUFFER_PADDING_SIZE));
      if (context->extradata == nullptr) return nullptr;
      std::memcpy(context->extradata, input_.data() + kHeaderBytes, extra);
      context->extradata_size = static_cast<int>(extra);
    }
    if (avcodec_open2(context.get(), codec, nullptr) < 0) return nullptr;
    return context;
  }

  // Before the first picture: the codec again, with threads from the
  // process's budget, as the video decoder takes them. Where that fails,
  // the codec opened at Begin decodes alone.
  void StartThreads() {
    threaded_ = true;
    DecoderThreadGrant threads(WantedDecoderThreads());
    if (threads.Count() <= 1) return;
    CodecContextPtr context = OpenCodec(threads.Count());
    if (!context) return;
    context_ = std::move(context);
    threads_ = std::move(threads);
  }

  intptr_t Decompress(const ICDECOMPRESS& d) {
    if (!context_) return ICERR_ERROR;
    if (d.lpbiInput == nullptr || d.lpInput == nullptr || d.lpOutput == nullptr) return ICERR_BADFORMAT;
    // The output record must describe what Begin set up: we write exactly
    // that many rows of that stride.
    if (d.lpbiOutput != nullptr && !OutputOk(*d.lpbiOutput, d.lpbiOutput)) return ICERR_BADFORMAT;
    if (d.lpbiOutput != nullptr &&
        (d.lpbiOutput->biWidth != output_.biWidth || d.lpbiOutput->biHeight != output_.biHeight)) {
      return ICERR_BADFORMAT;
    }
    const int64_t size = d.lpbiInput->biSizeImage;
    if (size <= 0 || size > kMaxPacketBytes) return ICERR_BADFORMAT;

    if (!threaded_) StartThreads();
    av_packet_unref(packet_.get());
    if (av_new_packet(packet_.get(), static_cast<int>(size)) < 0) return ICERR_ERROR;
    std::memcpy(packet_->data, d.lpInput, static_cast<size_t>(size));
    if ((d.dwFlags & platform::ICDECOMPRESS_NOTKEYFRAME) == 0) packet_->flags |= AV_PKT_FLAG_KEY;
    const int sent = avcodec_send_packet(context_.get(), packet_.get());
    av_packet_unref(packet_.get());
    if (sent < 0 && sent != AVERROR(EAGAIN)) return ICERR_ERROR;
    av_frame_unref(picture_.get());
    if (avcodec_receive_frame(context_.get(), picture_.get()) < 0) return ICERR_ERROR;

    const AVFrame& p = *picture_;
    if (p.width <= 0 || p.height <= 0 || p.format < 0) return ICERR_ERROR;
    const int w = output_.biWidth;
    const int h = output_.biHeight;
    SwsContext* scaler = scaler_.For(p.width, p.height, static_cast<AVPixelFormat>(p.format), w, h, AV_PIX_FMT_BGR24);
    if (scaler == nullptr) return ICERR_ERROR;
    // libswscale's fast converters write whole blocks of pixels past an odd
    // width: they write into a padded picture of libavutil's, and exactly
    // the rows of the DIB are copied from there.
    if (!bgr_ || bgr_->width != w || bgr_->height != h) {
      bgr_.reset(av_frame_alloc());
      if (!bgr_) return ICERR_ERROR;
      bgr_->format = AV_PIX_FMT_BGR24;
      bgr_->width = w;
      bgr_->height = h;
      if (av_frame_get_buffer(bgr_.get(), 0) < 0) {
        bgr_.reset();
        return ICERR_ERROR;
      }
    }
    if (sws_scale(scaler, p.data, p.linesize, 0, p.height, bgr_->data, bgr_->linesize) != h) return ICERR_ERROR;
    av_frame_unref(picture_.get());
    // Bottom-up: the last row of the DIB is the top of the picture.
    const int64_t stride = OutputStride(w);
    const size_t rowBytes = static_cast<size_t>(w) * 3;
    uint8_t* out = static_cast<uint8_t*>(d.lpOutput);
    for (int y = 0; y < h; ++y) {
      std::memcpy(out + stride * (h - 1 - y), bgr_->data[0] + static_cast<int64_t>(bgr_->linesize[0]) * y, rowBytes);
    }
    return ICERR_OK;
  }

  // Declared before the codec, so given back after it is closed.
  DecoderThreadGrant threads_;
  CodecContextPtr context_;
  Scaler scaler_;
  PacketPtr packet_;
  FramePtr picture_;
  FramePtr bgr_;
  BITMAPINFOHEADER output_{};
  // The input header Begin was given, codec set-up bytes included.
  std::vector<uint8_t> input_;
  bool threaded_ = false;
};

}  // namespace

bool LavcDecompressorTakes(uint32_t fourCC) {
  const AVCodecID id = CodecForFourCC(fourCC);
  return id != AV_CODEC_ID_NONE && avcodec_find_decoder(id) != nullptr;
}

std::unique_ptr<platform::InstalledCodec> OpenLavcDecompressor(uint32_t mode) {
  if (mode != platform::ICMODE_DECOMPRESS) return nullptr;
  return std::unique_ptr<platform::InstalledCodec>(new (std::nothrow) LavcDecompressor());
}

namespace {

class DecompressorSourceObject final
    : public OneInterface<DecompressorSourceObject, DecompressorSource, IID_DecompressorSource> {
 public:
  platform::InstalledCodec* Open(uint32_t mode) override { return OpenLavcDecompressor(mode).release(); }

 private:
  friend OneInterface;
  ~DecompressorSourceObject() = default;
};

}  // namespace

platform::HRESULT CreateDecompressorSource(platform::IUnknown* outer, platform::REFIID iid, void** object) {
  return CreateUnaggregated<DecompressorSourceObject>(outer, iid, object);
}

}  // namespace hostmedia
