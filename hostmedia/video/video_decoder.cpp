#include "hostmedia/video/video_decoder.h"

#include "hostmedia/video/decoder_threads.h"

#include "norvogmfile3/codec_ids.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <cstdlib>
#include <string>
#include <thread>

#include "hostmedia/common/media_formats.h"
#include "hostmedia/video/picture_layout.h"
#include "hostmedia/common/sample_base.h"
#include "hostmedia/video/transform_filter.h"
#include "hostmedia/video/video_codecs.h"
#include "hostmedia/video/video_frame.h"
#include "norvogmfile3/error_info.h"
#include "norvogmfile3/media_records.h"
#include "norvogmfile3/wide_string.h"

namespace hostmedia {

using platform::E_FAIL;
using platform::E_INVALIDARG;
using platform::E_NOINTERFACE;
using platform::E_OUTOFMEMORY;
using platform::E_POINTER;
using platform::E_UNEXPECTED;
using platform::HRESULT;
using platform::REFIID;
using platform::S_FALSE;
using platform::S_OK;

namespace {

// Packet and frame times: 100-ns units, as the container counts them.
constexpr AVRational kTimeBase = {1, 10000000};
constexpr double kUnitsPerMs = 10000.0;
// Bytes of one compressed packet we accept.
constexpr int64_t kMaxPacketBytes = int64_t{256} * 1024 * 1024;

int64_t ToUnits(double ms) {
  const double units = ms * kUnitsPerMs;
  if (!std::isfinite(units) || std::fabs(units) > 9.0e18) return AV_NOPTS_VALUE;
  return std::llround(units);
}


}  // namespace

AVCodecID CodecForHostId(int32_t hostCodecId) {
  switch (hostCodecId) {
    case host::kCodecMpeg4:
    case host::kCodecDivx5: return AV_CODEC_ID_MPEG4;
    case host::kCodecMpeg12: return AV_CODEC_ID_MPEG2VIDEO;
    case host::kCodecH263: return AV_CODEC_ID_H263;
    case host::kCodecH264: return AV_CODEC_ID_H264;
    case host::kCodecSvq1: return AV_CODEC_ID_SVQ1;
    case host::kCodecSvq3: return AV_CODEC_ID_SVQ3;
    case host::kCodecDv: return AV_CODEC_ID_DVVIDEO;
    case host::kCodecMjpeg: return AV_CODEC_ID_MJPEG;
    case host::kCodecMsMpeg4v1: return AV_CODEC_ID_MSMPEG4V1;
    case host::kCodecMsMpeg4v2: return AV_CODEC_ID_MSMPEG4V2;
    case host::kCodecMsMpeg4v3: return AV_CODEC_ID_MSMPEG4V3;
    case host::kCodecCinepak: return AV_CODEC_ID_CINEPAK;
    case host::kCodecIndeo3: return AV_CODEC_ID_INDEO3;
    case host::kCodecIntelH263: return AV_CODEC_ID_H263I;
    case host::kCodecFlv1: return AV_CODEC_ID_FLV1;
    case host::kCodecHuffyuv: return AV_CODEC_ID_HUFFYUV;
    case host::kCodecCyuv: return AV_CODEC_ID_CYUV;
    case host::kCodecH261: return AV_CODEC_ID_H261;
    case host::kCodecAsv1: return AV_CODEC_ID_ASV1;
    case host::kCodecAsv2: return AV_CODEC_ID_ASV2;
    case host::kCodecQ11: {
      // "Q1.1": whichever decoder the RIFF tag table names for it.
      const AVCodecTag* const tables[] = {avformat_get_riff_video_tags(), nullptr};
      return av_codec_get_id(tables, platform::MakeFourCC('Q', '1', '.', '1'));
    }
    case host::kCodecVp6f: return AV_CODEC_ID_VP6F;
    case host::kCodecVp6: return AV_CODEC_ID_VP6;
    case host::kCodecWmv3: return AV_CODEC_ID_WMV3;
    case host::kCodecTheora: return AV_CODEC_ID_THEORA;
    default: return AV_CODEC_ID_NONE;
  }
}

HRESULT VideoDecoderObject::GetState(int32_t* state) {
  if (state == nullptr) return E_POINTER;
  *state = state_;
  return S_OK;
}

HRESULT VideoDecoderObject::GetOutputFormat(int32_t* colorFormat) {
  if (colorFormat == nullptr) return E_POINTER;
  *colorFormat = kColorI420;
  return S_OK;
}

HRESULT VideoDecoderObject::Start() {
  if (state_ == 0) return E_UNEXPECTED;
  state_ = 2;
  return S_OK;
}

HRESULT VideoDecoderObject::Stop() {
  if (state_ == 2) {
    Flush();
    state_ = 1;
  }
  return S_OK;
}

void VideoDecoderObject::Close() {
  pending_.clear();
  held_.clear();
  context_.reset();
  threads_.Release();
  scaler_ = Scaler();
  endSent_ = false;
  ended_ = false;
  state_ = 0;
}

void VideoDecoderObject::Flush() {
  pending_.clear();
  held_.clear();
  // The frames read after a jump start out unwritten (a seek skips them).
  written_->store(false, std::memory_order_relaxed);
  if (context_) avcodec_flush_buffers(context_.get());
  endSent_ = false;
  ended_ = false;
}

HRESULT VideoDecoderObject::OpenWithFormat(host::VideoFormat* format) {
  if (format == nullptr) return E_POINTER;
  Close();
  platform::ComPtr<platform::IUnknown> object;
  // Out of memory stays out of memory; anything else is a format to refuse.
  HRESULT hr = format->GetFormatObject(object.Put());
  if (hr == E_OUTOFMEMORY) return hr;
  if (platform::FAILED(hr) || !object) return E_INVALIDARG;
  VideoFormatValues values;
  hr = ReadVideoFormat(object.Get(), &values);
  if (hr == E_OUTOFMEMORY) return hr;
  if (platform::FAILED(hr)) return E_INVALIDARG;

  const AVCodecID id = CodecForHostId(values.codec);
  if (id == AV_CODEC_ID_NONE) return E_INVALIDARG;
  const AVCodec* codec = avcodec_find_decoder(id);
  if (codec == nullptr) return E_FAIL;
  const int64_t width = values.width;
  const int64_t height = values.height < 0 ? -static_cast<int64_t>(values.height) : values.height;
  if (width < 0 || width > kMaxDimension || height > kMaxDimension) return E_INVALIDARG;
  if (static_cast<int64_t>(values.headers.size()) > kMaxSetupBytes) return E_INVALIDARG;

  CodecContextPtr context(avcodec_alloc_context3(codec));
  if (!context) return E_OUTOFMEMORY;
  context->codec_tag = values.fourCC;
  context->width = static_cast<int>(width);
  context->height = static_cast<int>(height);
  context->pkt_timebase = kTimeBase;
  // The picture is the stream's picture region exactly: libavcodec would
  // otherwise move a left edge that is not aligned in memory to the left
  // and hand out a wider picture (a 360-column Theora picture at column 4
  // of its frame as 364 columns). Frames share the cropped planes as they
  // come, wherever they start.
  context->flags |= AV_CODEC_FLAG_UNALIGNED;
  // From the process's budget: many decoders open at once share it.
  DecoderThreadGrant threads(WantedDecoderThreads());
  context->thread_count = threads.Count();
  // Frame threads where the codec has them (MPEG-4, Theora and most others
  // have no slice threads). They hold one picture back per thread; frames
  // keep their packets' times, and what is still held at the end of the
  // packets comes out by Drain.
  context->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  if (!values.headers.empty()) {
    const size_t n = values.headers.size();
    context->extradata = static_cast<uint8_t*>(av_mallocz(n + AV_INPUT_BUFFER_PADDING_SIZE));
    if (context->extradata == nullptr) return E_OUTOFMEMORY;
    std::memcpy(context->extradata, values.headers.data(), n);
    context->extradata_size = static_cast<int>(n);
  }
  // Pictures in buffers of our pool: those let go of are used again.
  pool_.Attach(context.get());
  if (avcodec_open2(context.get(), codec, nullptr) < 0) return E_FAIL;
  context_ = std::move(context);
  threads_ = std::move(threads);
  state_ = 1;
  return S_OK;
}

HRESULT VideoDecoderObject::Send(const AVPacket* packet) {
  for (;;) {
    const int ret = avcodec_send_packet(context_.get(), packet);
    if (ret == 0) return S_OK;
    if (ret != AVERROR(EAGAIN)) {
      lastError_ = ret;
      return E_FAIL;
    }
    // The decoder wants its pictures taken out first: hold them over.
    FramePtr picture(av_frame_alloc());
    if (!picture) return E_OUTOFMEMORY;
    const int got = avcodec_receive_frame(context_.get(), picture.get());
    // Neither taking nor giving would be a decoder fault: no endless loop.
    if (got < 0) return E_FAIL;
    pending_.push_back(std::move(picture));
  }
}

HRESULT VideoDecoderObject::Decode(int32_t /*flags*/, host::MediaSample* sample) {
  if (sample == nullptr) return E_POINTER;
  if (state_ != 2 || !context_) return E_UNEXPECTED;

  platform::ComPtr<SampleFlags> flags;
  platform::VARIANT_BOOL jump = platform::VARIANT_FALSE;
  if (platform::SUCCEEDED(sample->QueryInterface(IID_SampleFlags, flags.PutVoid())) && flags) {
    flags->GetDiscontinuity(&jump);
  }
  // After a jump the pictures held and the references are stale; after the
  // end of the stream the decoder takes packets again only once flushed.
  if (jump != platform::VARIANT_FALSE || endSent_) Flush();

  uint8_t* data = nullptr;
  int32_t size = 0;
  if (platform::FAILED(sample->GetPointer(&data)) || platform::FAILED(sample->GetSize(&size))) return E_INVALIDARG;
  // An empty packet would tell the decoder the stream ended.
  if (data == nullptr || size <= 0) return S_FALSE;
  if (size > kMaxPacketBytes) return E_INVALIDARG;

  PacketPtr packet(av_packet_alloc());
  if (!packet || av_new_packet(packet.get(), size) < 0) return E_OUTOFMEMORY;
  std::memcpy(packet->data, data, static_cast<size_t>(size));
  platform::VARIANT_BOOL has = platform::VARIANT_FALSE;
  double ms = 0.0;
  sample->HasStartTime(&has);
  if (has != platform::VARIANT_FALSE && platform::SUCCEEDED(sample->GetStartTime(&ms))) {
    packet->pts = ToUnits(ms);
    packet->dts = AV_NOPTS_VALUE;
  }
  const HRESULT hr = Send(packet.get());
  if (platform::FAILED(hr) && hr != E_OUTOFMEMORY) PublishRefusal();
  return hr;
}

void VideoDecoderObject::PublishRefusal() const {
  // The reason goes out as the thread's error information, for a host that
  // finds the track gives no picture.
  char why[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(lastError_, why, sizeof why);
  const std::string text = std::string("libavcodec's ") + (context_ ? avcodec_get_name(context_->codec_id) : "video") +
                           " decoder failed: " + why;
  platform::ComPtr<platform::ICreateErrorInfo> create;
  if (platform::FAILED(platform::CreateErrorInfo(create.Put())) || !create) return;
  const std::u16string wide = platform::WideFromUtf8(text);
  create->SetDescription(wide.c_str());
  platform::ComPtr<platform::IErrorInfo> info;
  if (platform::SUCCEEDED(create.As(platform::IID_IErrorInfo, &info))) platform::SetErrorInfo(0, info.Get());
}

HRESULT VideoDecoderObject::NextPicture(FramePtr* picture) {
  if (!pending_.empty()) {
    *picture = std::move(pending_.front());
    pending_.pop_front();
    return S_OK;
  }
  if (ended_) return S_FALSE;
  FramePtr fresh(av_frame_alloc());
  if (!fresh) return E_OUTOFMEMORY;
  const int ret = avcodec_receive_frame(context_.get(), fresh.get());
  if (ret == AVERROR(EAGAIN)) return S_FALSE;
  if (ret == AVERROR_EOF) {
    ended_ = true;
    return S_FALSE;
  }
  if (ret < 0) {
    lastError_ = ret;
    PublishRefusal();
    return E_FAIL;
  }
  *picture = std::move(fresh);
  return S_OK;
}

HRESULT VideoDecoderObject::MakeFrame(FramePtr picture, platform::IUnknown** frame) {
  VideoFrameObject* made = new (std::nothrow) VideoFrameObject();
  if (made == nullptr) return E_OUTOFMEMORY;
  platform::ComPtr<host::VideoFrame> holder;
  HRESULT hr = HandOut(made, host::IID_VideoFrame, holder.PutVoid());
  if (platform::FAILED(hr)) return hr;

  const int64_t pts = picture->pts != AV_NOPTS_VALUE ? picture->pts : picture->best_effort_timestamp;
  const int w = picture->width;
  const int h = picture->height;
  int aspectX = w;
  int aspectY = h;
  if (picture->sample_aspect_ratio.num > 0 && picture->sample_aspect_ratio.den > 0) {
    av_reduce(&aspectX, &aspectY, static_cast<int64_t>(w) * picture->sample_aspect_ratio.num,
              static_cast<int64_t>(h) * picture->sample_aspect_ratio.den, INT_MAX);
  } else if (w > 0 && h > 0) {
    av_reduce(&aspectX, &aspectY, w, h, INT_MAX);
  }

  const bool shareable = picture->format == AV_PIX_FMT_YUV420P && picture->buf[0] != nullptr &&
                         picture->linesize[0] > 0 && picture->linesize[1] > 0 && picture->linesize[2] > 0;
  if (shareable) {
    hr = made->SharePicture(std::move(picture), true);
    if (platform::FAILED(hr)) return hr;
    made->TellWhenWritten(written_);
  } else {
    // Other pixel formats become I420 in a picture of our own. libswscale's
    // fast converters write whole blocks of pixels past an odd width, so
    // they get a padded picture of libavutil's, never a tight buffer.
    if (w <= 0 || h <= 0 || picture->format < 0) return E_FAIL;
    if (w > kMaxDimension || h > kMaxDimension) return E_FAIL;
    FramePtr converted(av_frame_alloc());
    if (!converted) return E_OUTOFMEMORY;
    converted->format = AV_PIX_FMT_YUV420P;
    converted->width = w;
    converted->height = h;
    if (av_frame_get_buffer(converted.get(), 0) < 0) return E_OUTOFMEMORY;
    SwsContext* scaler =
        scaler_.For(w, h, static_cast<AVPixelFormat>(picture->format), w, h, AV_PIX_FMT_YUV420P);
    if (scaler == nullptr) return E_FAIL;
    if (sws_scale(scaler, picture->data, picture->linesize, 0, h, converted->data, converted->linesize) != h) {
      return E_FAIL;
    }
    hr = made->SharePicture(std::move(converted), false);
    if (platform::FAILED(hr)) return hr;
  }
  if (pts != AV_NOPTS_VALUE) made->SetStartTime(static_cast<double>(pts) / kUnitsPerMs);
  made->SetAspectX(aspectX);
  made->SetAspectY(aspectY);
  made->SetMode(0);
  *frame = static_cast<host::VideoFrame*>(holder.Detach());
  return S_OK;
}

HRESULT VideoDecoderObject::GetFrame(platform::IUnknown** frame) {
  if (frame == nullptr) return E_POINTER;
  *frame = nullptr;
  if (state_ != 2 || !context_) return E_UNEXPECTED;
  FramePtr picture;
  const HRESULT hr = NextPicture(&picture);
  if (platform::FAILED(hr)) return hr;
  if (hr == S_OK) {
    try {
      held_.push_back(std::move(picture));
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }
  if (held_.empty()) return S_FALSE;
  // The decoder keeps a picture as a reference for those after it; a frame
  // that is written while it does so must be copied first.
  const bool writing = written_->load(std::memory_order_relaxed);
  if (writing && held_.size() <= kMostHeldPictures && !av_frame_is_writable(held_.front().get())) return S_FALSE;
  return HandOutHeld(frame);
}

HRESULT VideoDecoderObject::HandOutHeld(platform::IUnknown** frame) {
  FramePtr picture = std::move(held_.front());
  held_.pop_front();
  written_->store(false, std::memory_order_relaxed);
  return MakeFrame(std::move(picture), frame);
}

HRESULT VideoDecoderObject::Drain(platform::IUnknown** frame) {
  if (frame == nullptr) return E_POINTER;
  *frame = nullptr;
  if (state_ != 2 || !context_) return E_UNEXPECTED;
  if (!endSent_) {
    const HRESULT hr = Send(nullptr);
    if (platform::FAILED(hr)) return hr;
    endSent_ = true;
  }
  if (!held_.empty()) return HandOutHeld(frame);
  FramePtr picture;
  const HRESULT hr = NextPicture(&picture);
  if (hr != S_OK) return hr;
  return MakeFrame(std::move(picture), frame);
}

HRESULT VideoDecoderObject::GetTransformFilter(platform::IUnknown** filter) {
  return MakeTransformFilter(this, filter);
}

HRESULT CreateVideoDecoder(platform::IUnknown* outer, REFIID iid, void** object) {
  return CreateUnaggregated<VideoDecoderObject>(outer, iid, object);
}

}  // namespace hostmedia
