// Video frames for the host: one per ReadVideo, stamped in milliseconds,
// with one frame of look-ahead for durations and a blank frame that closes
// the stream exactly at its duration.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "delivery/video/video_path.h"

#include "delivery/host_objects.h"
#include "norvogmfile3/error_info.h"
#include "norvogmfile3/codec_ids.h"
#include "norvogmfile3/colour_formats.h"
#include "container/time_math.h"

namespace component {

using platform::ComPtr;
using platform::HRESULT;
using platform::IUnknown;
using platform::VARIANT_BOOL;

namespace {

constexpr uint32_t kIYUV = platform::MakeFourCC('I', 'Y', 'U', 'V');

// More pictures than any decoder holds back: one per decoding thread (at
// most 64) and the few the host's decoder keeps until it lets go of them.
constexpr size_t kMostPendingPictures = 80;

int32_t FrameRateColour(int32_t bitCount) {
  switch (bitCount) {
    case 16: return host::kColorRgb565;
    case 24: return host::kColorBgr24;
    case 32: return host::kColorBgrx32;
    default: return 0;
  }
}

}  // namespace

VideoPath::Decoded VideoPath::DecodeNextPacket() {
  for (;;) {
    // Pictures the decoder held back when the reading crossed into a link
    // with other headers go before those of the link's packets.
    if (!linkFrames_.empty()) {
      ComPtr<IUnknown> frame = std::move(linkFrames_.front());
      linkFrames_.erase(linkFrames_.begin());
      return {true, frame};
    }
    const uint8_t* data = nullptr;
    bool keyframe = false;
    bool got = false;
    const int32_t n = reader_->ReadVideoPacket(&data, &keyframe, &got);
    const bool hostDecoded = raw_ == 0 && decompressor_ == nullptr && !compressed_;
    if (!got) {
      // The packets are exhausted; a decoder that holds pictures back hands
      // out what it still holds, so the last frames are not lost.
      if (hostDecoded) {
        ComPtr<IUnknown> held;
        decoder_->Drain(held.Put());
        ComPtr<host::VideoFrame> frame = Query<host::VideoFrame>(held, host::IID_VideoFrame);
        if (frame) {
          TimeDecodedFrame(frame.Get());
          return {true, ComPtr<IUnknown>(frame.Get())};
        }
      }
      return {false, nullptr};
    }
    // A packet without payload repeats the picture before it: that picture
    // lasts until the next one starts.
    if (n <= 0) continue;

    // The packet's own frame time.
    const double t = container::UnitsToMs(reader_->GetVideoPreviousTime());
    Decoded d{false, nullptr};
    if (raw_ == 1) {
      return CopyPicture(data, n, t);
    } else if (decompressor_ != nullptr) {
      d = DecompressPicture(data, n, t, keyframe);
    } else {
      // Each link of a chained Theora video is decoded with its own headers.
      if (!compressed_ && FollowVideoLink() && !linkFrames_.empty()) {
        d = HostDecodePicture(data, n, t);
        if (d.ok && d.frame) linkFrames_.push_back(std::move(d.frame));
        continue;
      }
      d = HostDecodePicture(data, n, t);
    }
    if (!d.ok || d.frame) return d;
    // No picture from this packet: the next one is tried.
  }
}

bool VideoPath::FollowVideoLink() {
  if (!reader_->VideoIsTheora()) return false;
  const size_t link = reader_->VideoPacketLink();
  if (link == decoderLink_) return false;
  const size_t was = decoderLink_;
  decoderLink_ = link;
  // Links of one encoder and one setting carry the same headers (the
  // comment header aside, which decodes nothing): the decoder goes on.
  if (reader_->TheoraLinkHeader(was, 0) == reader_->TheoraLinkHeader(link, 0) &&
      reader_->TheoraLinkHeader(was, 2) == reader_->TheoraLinkHeader(link, 2)) {
    return false;
  }
  try {
    // Read straight on, the pictures the decoder still holds back are the
    // link before's, and come out first; after a seek they are stale (the
    // next packet would flush them).
    if (!sampleDiscontinuity_) {
      for (size_t i = 0; i < kMostPendingPictures; ++i) {
        ComPtr<IUnknown> held;
        decoder_->Drain(held.Put());
        ComPtr<host::VideoFrame> frame = Query<host::VideoFrame>(held, host::IID_VideoFrame);
        if (!frame) break;
        TimeDecodedFrame(frame.Get());
        linkFrames_.push_back(ComPtr<IUnknown>(frame.Get()));
      }
    }
    // Times still pending belong to packets of the link before that gave
    // no picture.
    pendingFrameTimes_.clear();
    decoder_->Stop();
    // A link whose headers the format refuses (one cut short) is not
    // decoded: the decoder stays stopped until a link it can decode.
    bool taken = false;
    ComPtr<host::VideoFormat> format = TheoraFormat(link, &taken);
    if (!format || !taken) return true;
    format->SetCodec(host::kCodecTheora);
    if (platform::SUCCEEDED(decoder_->OpenWithFormat(format.Get()))) decoder_->Start();
  } catch (...) {
    // A decoder that faults here gives no pictures of the link.
  }
  return true;
}

void VideoPath::TimeDecodedFrame(host::VideoFrame* frame) {
  ComPtr<host::MediaSample> sample;
  if (platform::FAILED(frame->QueryInterface(host::IID_MediaSample, sample.PutVoid())) || !sample) return;
  VARIANT_BOOL has = platform::VARIANT_FALSE;
  double own = 0.0;
  sample->HasStartTime(&has);
  const bool stamped = has != platform::VARIANT_FALSE && platform::SUCCEEDED(sample->GetStartTime(&own));
  while (leadingDropped_ > 0 && pendingFrameTimes_.size() > 1) {
    pendingFrameTimes_.erase(pendingFrameTimes_.begin());
    --leadingDropped_;
  }
  if (pendingFrameTimes_.empty()) return;
  if (!picturesReorder_ && stamped) {
    while (!pendingFrameTimes_.empty() && *pendingFrameTimes_.begin() <= own + kTimeSlackMs) {
      pendingFrameTimes_.erase(pendingFrameTimes_.begin());
    }
    return;
  }
  if (stamped) {
    // A packet whose picture the decoder dropped would hold every later
    // picture one frame early: times far behind the picture's own are
    // given up.
    const double window = 16.0 * FramePeriodMs();
    while (pendingFrameTimes_.size() > 1 && *pendingFrameTimes_.begin() < own - window) {
      pendingFrameTimes_.erase(pendingFrameTimes_.begin());
    }
  }
  const double t = *pendingFrameTimes_.begin();
  pendingFrameTimes_.erase(pendingFrameTimes_.begin());
  sample->SetStartTime(t);
}

void VideoPath::DescribePicture(host::VideoFrame* f, double t) {
  f->SetWidth(inputFormat_.biWidth);
  f->SetHeight(inputFormat_.biHeight);
  f->SetAspectX(catalogue_.AspectX());
  f->SetAspectY(catalogue_.AspectY());
  f->SetMode(0);
  f->SetStartTime(t);
  f->Prepare();
  f->Allocate(-1);
}

VideoPath::Decoded VideoPath::CopyPicture(const uint8_t* data, int32_t n, double t) {
  ComPtr<host::VideoFrame> f = CreateHostObject<host::VideoFrame>(host::CLSID_VideoFrame, host::IID_VideoFrame);
  if (!f) return {false, nullptr};
  const uint32_t fourCC = inputFormat_.biCompression;
  if (fourCC == 0) {
    const int32_t code = FrameRateColour(catalogue_.VideoBitCount());
    if (code == 0) return {false, nullptr};
    f->SetColorFormat(code);
  } else if (fourCC == kIYUV) {
    f->SetColorFormat(host::kColorI420);
  }
  DescribePicture(f.Get(), t);
  uint8_t* p = nullptr;
  int32_t pitch = 0;
  int32_t size = 0;
  f->GetPlanePointer(0, &p);
  f->GetPlanePitch(0, &pitch);
  f->GetSize(&size);
  if (p == nullptr) return {true, ComPtr<IUnknown>(f.Get())};

  const int64_t w = inputFormat_.biWidth;
  // A negative height is a top-down picture: as many rows, in the order
  // they come.
  const int64_t h = inputFormat_.biHeight < 0 ? -static_cast<int64_t>(inputFormat_.biHeight)
                                                   : inputFormat_.biHeight;
  const int64_t available = n;
  // A packet shorter than the picture fills what it holds; nothing is read
  // or written beyond the packet or the frame.
  if (fourCC == kIYUV) {
    const int64_t want = w * h + (w * h) / 2;
    const int64_t copy = std::min({want, available, static_cast<int64_t>(size)});
    if (copy > 0) std::memcpy(p, data, static_cast<size_t>(copy));
  } else {
    const int64_t rowBytes = (catalogue_.VideoBitCount() / 8) * w;
    int64_t offset = 0;
    uint8_t* row = p;
    for (int64_t y = 0; y < h && rowBytes > 0; ++y) {
      const int64_t outOffset = y * pitch;
      if (outOffset < 0 || outOffset + rowBytes > size) break;
      const int64_t copy = std::min(rowBytes, available - offset);
      if (copy <= 0) break;
      std::memcpy(row, data + offset, static_cast<size_t>(copy));
      row += pitch;
      offset += rowBytes;
    }
  }
  return {true, ComPtr<IUnknown>(f.Get())};
}

VideoPath::Decoded VideoPath::DecompressPicture(const uint8_t* data, int32_t n, double t, bool keyframe) {
  // A packet larger than the staging memory cannot be handed over: it is
  // dropped like a packet the decompressor rejects.
  if (stagingView_ == nullptr || static_cast<uint32_t>(n) > stagingSize_) return {true, nullptr};
  std::memcpy(stagingView_, data, static_cast<size_t>(n));
  inputFormat_.biSizeImage = static_cast<uint32_t>(n);
  ComPtr<host::VideoFrame> f = CreateHostObject<host::VideoFrame>(host::CLSID_VideoFrame, host::IID_VideoFrame);
  if (!f) return {false, nullptr};
  f->SetColorFormat(host::kColorDecompressedBgr24);
  DescribePicture(f.Get(), t);
  uint8_t* p = nullptr;
  f->GetPlanePointer(0, &p);
  const intptr_t e = platform::ICDecompress(decompressor_, keyframe ? 0 : platform::ICDECOMPRESS_NOTKEYFRAME,
                                            &inputFormat_, stagingView_, &outputFormat_, p);
  if (e == 0) return {true, ComPtr<IUnknown>(f.Get())};
  return {true, nullptr};
}

namespace {

// The coding type of the first MPEG-4 video object plane in a packet (0 I,
// 1 P, 2 B, 3 S), or -1 when the packet holds none.
int VopType(const uint8_t* p, int32_t n) {
  for (int32_t i = 0; i + 4 < n; ++i) {
    if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1 && p[i + 3] == 0xB6) return p[i + 4] >> 6;
  }
  return -1;
}

// The coding type of the first MPEG-1/2 picture in a packet, as VopType
// numbers it (0 I, 1 P, 2 B), or -1 when the packet holds none.
int Mpeg12PictureType(const uint8_t* p, int32_t n) {
  for (int32_t i = 0; i + 5 < n; ++i) {
    if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1 && p[i + 3] == 0) {
      const int type = (p[i + 5] >> 3) & 7;  // after the 10-bit temporal reference
      return type >= 1 && type <= 3 ? type - 1 : -1;
    }
  }
  return -1;
}

}  // namespace

int VideoPath::PictureType(const uint8_t* data, int32_t n) const {
  return mpeg12Pictures_ ? Mpeg12PictureType(data, n) : VopType(data, n);
}

bool VideoPath::FeedsPicture(const uint8_t* data, int32_t n, double t) {
  switch (leadingPictures_) {
    case LeadingPictures::None:
      if (!picturesReorder_ && PictureType(data, n) == 2) picturesReorder_ = true;
      return true;
    case LeadingPictures::AwaitKeyframe:
      leadingPictures_ = LeadingPictures::AfterKeyframe;
      if (!picturesReorder_ && PictureType(data, n) == 2) picturesReorder_ = true;
      return true;
    case LeadingPictures::AfterKeyframe:
      if (PictureType(data, n) == 2) {
        picturesReorder_ = true;
        pendingFrameTimes_.insert(t);
        ++leadingDropped_;
        return false;
      }
      leadingPictures_ = LeadingPictures::None;
      return true;
  }
  return true;
}

bool CodecReorders(int32_t hostCodec) {
  // MPEG-1/2, H.264, SVQ3 and WMV3 may store B-pictures after the picture
  // they are shown after; MPEG-4 part 2 is found out from its B-planes.
  switch (hostCodec) {
    case host::kCodecMpeg12: case host::kCodecH264: case host::kCodecSvq3: case host::kCodecWmv3: return true;
    default: return false;
  }
}

VideoPath::Decoded VideoPath::HostDecodePicture(const uint8_t* data, int32_t n, double t) {
  ComPtr<host::MediaSample> s = CreateHostObject<host::MediaSample>(host::CLSID_VideoSample, host::IID_MediaSample);
  if (!s) return {false, nullptr};
  s->SetStartTime(t);
  s->Allocate(n);
  uint8_t* p = nullptr;
  int32_t size = 0;
  s->GetPointer(&p);
  s->GetSize(&size);
  if (p != nullptr) std::memcpy(p, data, static_cast<size_t>(std::min(n, size)));
  if (sampleDiscontinuity_) {
    s->SetDiscontinuity(platform::VARIANT_TRUE);
    sampleDiscontinuity_ = platform::VARIANT_FALSE;
  }
  if (compressed_) return {true, ComPtr<IUnknown>(s.Get())};
  if (!FeedsPicture(data, n, t)) return {true, nullptr};
  pendingFrameTimes_.insert(t);
  // No decoder holds back this many pictures: the oldest times belong to
  // packets it made no picture of.
  while (pendingFrameTimes_.size() > kMostPendingPictures) pendingFrameTimes_.erase(pendingFrameTimes_.begin());
  // A packet the decoder refuses makes no picture: GetFrame then gives
  // none, as for a packet whose picture is held back.
  decoder_->Decode(0, s.Get());
  ComPtr<IUnknown> d;
  decoder_->GetFrame(d.Put());
  ComPtr<host::VideoFrame> frame = Query<host::VideoFrame>(d, host::IID_VideoFrame);
  d.Reset();
  s.Reset();
  if (frame) {
    TimeDecodedFrame(frame.Get());
    return {true, ComPtr<IUnknown>(frame.Get())};
  }
  return {true, nullptr};
}

ComPtr<host::MediaSample> VideoPath::NextFrame() {
  bool ended = false;
  for (;;) {
    if (frameQueue_.size() > 1 || (frameQueue_.size() == 1 && ended)) {
      ComPtr<host::MediaSample> result = Query<host::MediaSample>(frameQueue_.front(), host::IID_MediaSample);
      frameQueue_.erase(frameQueue_.begin());
      if (!result) continue;
      if (frameQueue_.empty()) LastFrameDuration(result.Get());
      KeepPicture(result.Get());
      return result;
    }
    if (frameQueue_.empty() && ended) return nullptr;
    Decoded d = DecodeNextPacket();
    if (!d.ok || !d.frame) ended = true;
    if (!d.frame) continue;
    frameQueue_.push_back(d.frame);
    if (frameQueue_.size() < 2) continue;
    ComPtr<host::MediaSample> a = Query<host::MediaSample>(frameQueue_[0], host::IID_MediaSample);
    ComPtr<host::MediaSample> b = Query<host::MediaSample>(frameQueue_[1], host::IID_MediaSample);
    if (!a || !b) continue;
    VARIANT_BOOL has = platform::VARIANT_FALSE;
    a->HasStartTime(&has);
    if (has != platform::VARIANT_TRUE) a->SetStartTime(time_);
    double s0 = 0.0;
    a->GetStartTime(&s0);
    VARIANT_BOOL hasB = platform::VARIANT_FALSE;
    b->HasStartTime(&hasB);
    if (hasB != platform::VARIANT_FALSE) {
      double sb = 0.0;
      b->GetStartTime(&sb);
      a->SetDuration(sb - s0);
    }
  }
}

ComPtr<host::VideoFrame> VideoPath::MakeBlankFrame() {
  ComPtr<host::VideoFrame> b = CreateHostObject<host::VideoFrame>(host::CLSID_VideoFrame, host::IID_VideoFrame);
  if (!b) return nullptr;
  b->SetColorFormat(host::kColorBgr24);
  b->SetMode(0);
  b->Prepare();
  b->Allocate(-1);
  uint8_t* p = nullptr;
  int32_t size = 0;
  b->GetPointer(&p);
  b->GetSize(&size);
  if (p != nullptr && size > 0) std::memset(p, 0, static_cast<size_t>(size));
  return b;
}

void VideoPath::LastFrameDuration(host::MediaSample* last) {
  // The stream's last picture has no picture after it: it lasts to the end
  // of the packets read (packets without payload after it repeat it), and
  // at least one frame.
  VARIANT_BOOL has = platform::VARIANT_FALSE;
  last->HasDuration(&has);
  if (has != platform::VARIANT_FALSE) return;
  double st = 0.0;
  last->GetStartTime(&st);
  const double period = FramePeriodMs();
  const double end = container::UnitsToMs(reader_->GetVideoTime());
  last->SetDuration(end - st > period ? end - st : period);
}

double VideoPath::FramePeriodMs() const {
  double fps = 0.0;
  format_->GetFrameRate(&fps);
  return fps > 0.0 ? 1000.0 / fps : 0.0;
}

void VideoPath::FrameTimes(host::MediaSample* frame, double* start, double* duration) const {
  frame->GetStartTime(start);
  VARIANT_BOOL hasDuration = platform::VARIANT_FALSE;
  frame->HasDuration(&hasDuration);
  if (hasDuration != platform::VARIANT_FALSE) {
    frame->GetDuration(duration);
  } else {
    *duration = FramePeriodMs();
  }
}

VideoPath::Frame VideoPath::Read() {
  if (reader_ == nullptr || !active_) return {};
  if (duration_ <= time_) {
    time_ = duration_;
    return {};
  }
  ComPtr<host::MediaSample> f = TakeFrame();
  double st = 0.0;
  double du = 0.0;
  if (f) {
    FrameTimes(f.Get(), &st, &du);
    // A picture that starts at or after the end is not part of the video;
    // one that runs past it is cut there.
    if (st >= duration_ - kTimeSlackMs) f.Reset();
  }
  if (f) {
    if (restart_ == 1) {
      restart_ = 0;
      f->SetDiscontinuity(platform::VARIANT_TRUE);
    }
    if (st + du > duration_ + kTimeSlackMs) du = duration_ - st;
    f->SetDuration(du);
    time_ = st + du;
    return {Query<IUnknown>(f, platform::IID_IUnknown), true};
  }
  // The pictures end before the video's duration: a blank frame closes
  // the gap.
  Frame out;
  ComPtr<host::VideoFrame> blank = MakeBlankFrame();
  if (blank) {
    blank->SetStartTime(time_);
    blank->SetDuration(duration_ - time_);
    out.frame = Query<IUnknown>(blank, platform::IID_IUnknown);
  }
  // Without a blank frame the stream still ends here.
  time_ = duration_;
  return out;
}

void VideoPath::Skip(double amount) {
  double target = time_ + amount;
  if (target >= duration_) target = duration_;
  while (time_ < target - kTimeSlackMs) {
    // Each frame is read as a ReadVideo of the host's own would be, without
    // a subtitle (frames dropped get none; the one cut and put back gets
    // the one due at its new start when it is handed out): the error
    // information cleared first, a failure of its own reported.
    ComPtr<IUnknown> f;
    platform::SetErrorInfo(0, nullptr);
    GuardMemory(errors_, [&]() -> platform::HRESULT {
      f = Read().frame;
      return platform::S_OK;
    });
    if (!f) break;
    ComPtr<host::MediaSample> s = Query<host::MediaSample>(f, host::IID_MediaSample);
    f.Reset();
    if (!s) break;
    double st = 0.0;
    double du = 0.0;
    s->GetStartTime(&st);
    s->GetDuration(&du);
    const double end = st + du;
    if (end > target + kTimeSlackMs) {
      // The frame that holds the target is cut there; the next ReadVideo
      // hands out the rest of it.
      const double from = st > target ? st : target;
      s->SetStartTime(from);
      s->SetDuration(end - from);
      scrub_.PutBack() = Query<IUnknown>(s, platform::IID_IUnknown);
      time_ = from;
      break;
    }
  }
  restart_ = 1;
}

}  // namespace component
