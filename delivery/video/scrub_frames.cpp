// Scrubbing on the video path: a seek or a read served from the cache of
// decoded pictures, and a decoder that runs on from where it is to a later
// frame of the same group of pictures instead of starting again from the
// keyframe.
#include <algorithm>

#include "delivery/video/video_path.h"

#include "delivery/host_objects.h"
#include "container/time_math.h"
#include "platform/file_mapping.h"

namespace component {

using platform::ComPtr;
using platform::HRESULT;
using platform::IUnknown;
using platform::VARIANT_BOOL;

namespace {

// How often a video seek moves back to an earlier keyframe, and how far
// before a keyframe it then looks for the next one.
constexpr int kSeekAttempts = 4;
constexpr double kBeforeKeyframeMs = 0.01;

bool StartOf(const ComPtr<IUnknown>& frame, double* start) {
  ComPtr<host::MediaSample> s = Query<host::MediaSample>(frame, host::IID_MediaSample);
  VARIANT_BOOL has = platform::VARIANT_FALSE;
  if (!s || platform::FAILED(s->HasStartTime(&has)) || has == platform::VARIANT_FALSE) return false;
  return platform::SUCCEEDED(s->GetStartTime(start));
}

}  // namespace

void VideoPath::KeepPicture(host::MediaSample* frame) {
  // Pictures of the host's decoder only: copied and installed-decompressor
  // pictures cost no group of pictures to make again.
  if (!scrub_.Cache().Enabled() || compressed_ || raw_ != 0 || decompressor_ != nullptr) return;
  VARIANT_BOOL hasStart = platform::VARIANT_FALSE;
  VARIANT_BOOL hasDuration = platform::VARIANT_FALSE;
  frame->HasStartTime(&hasStart);
  frame->HasDuration(&hasDuration);
  if (hasStart == platform::VARIANT_FALSE || hasDuration == platform::VARIANT_FALSE) return;
  double st = 0.0;
  double du = 0.0;
  frame->GetStartTime(&st);
  frame->GetDuration(&du);
  if (scrub_.PassesBy(st + du)) return;
  ComPtr<host::VideoFrameShare> share;
  if (platform::FAILED(frame->QueryInterface(host::IID_VideoFrameShare, share.PutVoid())) || !share) return;
  ComPtr<IUnknown> kept;
  if (platform::FAILED(share->ShareFrame(kept.Put())) || !kept) return;
  scrub_.Cache().Keep(std::move(kept), st, st + du, scrub_.PictureBytes());
}

ComPtr<host::MediaSample> VideoPath::CachedFrame(double t, bool exactStart) {
  if (!scrub_.Cache().Enabled() || compressed_) return nullptr;
  const PictureCache::Picture* p = scrub_.Cache().Find(t, kTimeSlackMs);
  if (p == nullptr) return nullptr;
  if (exactStart && !(p->start >= t - kTimeSlackMs)) return nullptr;
  ComPtr<host::VideoFrameShare> share = Query<host::VideoFrameShare>(p->frame, host::IID_VideoFrameShare);
  ComPtr<IUnknown> made;
  if (!share || platform::FAILED(share->ShareFrame(made.Put())) || !made) return nullptr;
  ComPtr<host::MediaSample> s = Query<host::MediaSample>(made, host::IID_MediaSample);
  if (!s) return nullptr;
  // Cut at t, as a seek cuts the frame that holds its target.
  const double from = p->start > t ? p->start : t;
  s->SetStartTime(from);
  s->SetDuration(p->end - from);
  return s;
}

ComPtr<host::MediaSample> VideoPath::TakeFrame() {
  if (ComPtr<IUnknown> back = std::move(scrub_.PutBack())) {
    scrub_.PutBack().Reset();
    if (ComPtr<host::MediaSample> s = Query<host::MediaSample>(back, host::IID_MediaSample)) return s;
  }
  if (!scrub_.InStep()) {
    if (ComPtr<host::MediaSample> hit = CachedFrame(time_, true)) return hit;
    // The decoder is elsewhere than the frame the host is handed next: it
    // is put there, as a seek would.
    const double at = time_;
    PositionDecoder(at);
    time_ = at;
    if (ComPtr<IUnknown> back = std::move(scrub_.PutBack())) {
      scrub_.PutBack().Reset();
      if (ComPtr<host::MediaSample> s = Query<host::MediaSample>(back, host::IID_MediaSample)) return s;
    }
  }
  return NextFrame();
}

bool VideoPath::DecoderRunsOnTo(double t) const {
  if (!reader_ || compressed_ || frameQueue_.empty()) return false;
  double next = 0.0;
  if (!StartOf(frameQueue_.front(), &next) || !(next <= t + kTimeSlackMs)) return false;
  int64_t fromKey = 0;
  int64_t toKey = 0;
  return reader_->FindVideoKeyframe(container::MsToUnits(next), &fromKey) &&
         reader_->FindVideoKeyframe(container::MsToUnits(t), &toKey) && fromKey == toKey;
}

void VideoPath::DecodeForwardTo(double t) {
  scrub_.PutBack().Reset();
  // Frames are taken and dropped up to the one whose interval holds t,
  // which is cut to start at t; those dropped are kept in the cache on
  // their way.
  while (time_ < t - kTimeSlackMs) {
    ComPtr<host::MediaSample> f = NextFrame();
    if (!f) {
      time_ = duration_;
      return;
    }
    double st = 0.0;
    double du = 0.0;
    FrameTimes(f.Get(), &st, &du);
    // A picture at or past the end is no part of the video.
    if (st >= duration_ - kTimeSlackMs) {
      time_ = duration_;
      return;
    }
    if (st + du > duration_ + kTimeSlackMs) du = duration_ - st;
    const double end = st + du;
    time_ = end;
    if (end > t + kTimeSlackMs) {
      const double from = st > t ? st : t;
      f->SetStartTime(from);
      f->SetDuration(end - from);
      scrub_.PutBack() = Query<IUnknown>(f, platform::IID_IUnknown);
      time_ = from;
      return;
    }
  }
}

bool VideoPath::PositionDecoder(double t) {
  scrub_.SetInStep(true);
  scrub_.PutBack().Reset();
  const bool runsOn = DecoderRunsOnTo(t);
  scrub_.BeginPass(t, FramePeriodMs(), runsOn);
  struct PassEnd {
    VideoScrub& scrub;
    ~PassEnd() { scrub.EndPass(); }
  } passEnd{scrub_};
  if (runsOn) {
    double next = 0.0;
    StartOf(frameQueue_.front(), &next);
    time_ = next < t ? next : t;
    DecodeForwardTo(t);
    return true;
  }
  frameQueue_.clear();
  linkFrames_.clear();
  ForgetPendingFrames();
  double from = t;
  // A picture shown just before a keyframe may be stored after it and
  // refer to the picture before the keyframe: when the keyframe cannot
  // give the picture at t, the seek starts from the keyframe before it.
  for (int attempt = 0; attempt < kSeekAttempts; ++attempt) {
    if (!reader_ || !reader_->SeekVideoTo(container::MsToUnits(from))) return false;
    sampleDiscontinuity_ = platform::VARIANT_TRUE;
    leadingPictures_ = LeadingPictures::AwaitKeyframe;
    // From the keyframe's own time, frames are decoded and dropped up to
    // the one whose interval holds t, which is cut to start at t.
    const double keyframe = container::UnitsToMs(reader_->GetVideoTime());
    time_ = keyframe < t ? keyframe : t;
    DecodeForwardTo(t);
    if (keyframe <= 0.0 || NextFrameStart() <= t) break;
    frameQueue_.clear();
    linkFrames_.clear();
    ForgetPendingFrames();
    scrub_.PutBack().Reset();
    from = keyframe - kBeforeKeyframeMs;
  }
  return true;
}

void VideoPath::SetDefaultCacheBudget() {
  const int64_t w = inputFormat_.biWidth < 0 ? -static_cast<int64_t>(inputFormat_.biWidth)
                                                 : inputFormat_.biWidth;
  const int64_t h = inputFormat_.biHeight < 0 ? -static_cast<int64_t>(inputFormat_.biHeight)
                                                  : inputFormat_.biHeight;
  // An I420 picture: full-size luma, two quarter-size chroma planes.
  const int64_t pictureBytes = w * h + 2 * ((w + 1) / 2) * ((h + 1) / 2);
  const int64_t pictures = reader_ ? reader_->LongestVideoKeyframeRun() : 0;
  scrub_.SetFileDefault(pictures, pictureBytes, static_cast<int64_t>(platform::PhysicalMemoryBytes()));
}

}  // namespace component
