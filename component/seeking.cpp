// Seeking: the video to the keyframe before the target and then decoded
// forward to it, the audio to the page before it; the text moves itself.
#include "component/ogm_file3.h"
#include "container/time_math.h"

#include <algorithm>
#include <cmath>

namespace component {

namespace {

// How far before the target an audio seek starts decoding.
constexpr double kAudioPreRollSeconds = 0.25;

}  // namespace

using platform::S_OK;

HRESULT COGMFile3::Seek(double position) {
  MemberCall call(*this);
  if (InsideProgressEvent()) return ReportError(kErrorInvalidOperation);
  return GuardMemory([&]() -> HRESULT {
    if (status != kStatusOpen) return ReportError(kErrorInvalidOperation);
    if (std::isnan(position)) return ReportError(kErrorInvalidArgument);
    // Every stream is asked for a time within the file: from 0 to the end
    // of its longest stream (the video then stops at its own end).
    position = std::clamp(position, 0.0, std::max(videoDuration, hasAudio ? audioDuration : 0.0));
    HRESULT r = SeekVideoStream(position);
    if (platform::FAILED(r)) return r;
    subtitles.Seek(position);
    r = SeekAudioStream(position);
    if (platform::FAILED(r)) return r;
    return S_OK;
  });
}

HRESULT COGMFile3::SeekVideoStream(double x) {
  if (!hasVideo) return ReportError(kErrorInvalidOperation);
  if (!(x > 0)) x = 0;
  if (x > videoDuration) x = videoDuration;
  videoRestart = 1;
  scrub.PutBack().Reset();
  const double t = x;
  // A picture kept from an earlier decoding is handed out as it is; the
  // decoder stays where it is, to run on from there.
  if (ComPtr<host::MediaSample> kept = CachedFrame(t, false)) {
    scrub.PutBack().Reset();
    kept.As(platform::IID_IUnknown, &scrub.PutBack());
    scrub.SetInStep(false);
    videoTime = t;
    return S_OK;
  }
  if (!PositionDecoder(t)) {
    // The reader cannot be put on the last page: a target at the end
    // puts the video at its end rather than leaving it where it was.
    if (t >= videoDuration) videoTime = videoDuration;
    return S_OK;
  }
  videoTime = t;
  return S_OK;
}

double COGMFile3::NextFrameStart() const {
  double st = 0.0;
  ComPtr<host::MediaSample> s;
  const ComPtr<IUnknown>& next = scrub.PutBack();
  if (!next || platform::FAILED(next->QueryInterface(host::IID_MediaSample, s.PutVoid())) || !s ||
      platform::FAILED(s->GetStartTime(&st))) {
    return 0.0;
  }
  return st;
}

HRESULT COGMFile3::SeekAudioStream(double x) {
  if (!hasAudio) return S_OK;
  audioSeek.Set(x);
  return S_OK;
}

void COGMFile3::SettleAudioSeek() {
  if (!audioSeek.pending) return;
  audioSeek.pending = false;
  double x = audioSeek.ms;
  if (!hasAudio) return;
  // A decoder that cannot restart is fed from the new position all the
  // same: the seek does not fail for it.
  audioDecoderCtl->Restart(host::kAudioRestartMode);
  audioDrained = false;
  decodeFailed = false;
  decodeFailure.Reset();
  std::vector<uint8_t>().swap(pcmBuffer);
  pcmCapacity = 0;
  pcmLength = 0;
  silenceOwed = 0;
  if (!ogm || audioSampleRate == 0) return;
  const double rate = static_cast<double>(audioSampleRate);
  if (!(x > 0)) x = 0;
  // The sample the host asked for, and a start early enough before it
  // that the decoder has settled (an MP3 frame's bits may lie in the
  // frames before it, and every codec but PCM overlaps its frames).
  const int64_t target = container::TruncateToInt64(std::floor(x * rate / 1000.0 + 0.5));
  // Compressed bytes other than PCM cannot be cut at a sample: they start
  // again with the page that holds the target, at that page's own time.
  const bool whole = compressedAudio != platform::VARIANT_FALSE && !ogm->AudioIsPcm();
  const int64_t preRoll = ogm->AudioIsPcm() || whole ? 0 : static_cast<int64_t>(rate * kAudioPreRollSeconds);
  const int64_t from = target > preRoll ? target - preRoll : 0;
  if (!ogm->SeekAudioTo(container::CountToUnits(static_cast<double>(from), rate, container::kUnitsPerMs))) {
    return;
  }
  // The first sample a decoder restarted on that page hands out.
  const int64_t first = container::TruncateToInt64(
      std::floor(static_cast<double>(ogm->GetAudioTime()) * rate / static_cast<double>(container::kUnitsPerSecond) + 0.5));
  audioTime = static_cast<double>(first) * 1000.0 / rate;
  decodedSample = first;
  if (whole) return;
  // Decoded samples before the track's first one never come out.
  if (target > first) DropAudioSamples(target - std::max<int64_t>(first, 0));
  // Before a track that starts late: silence up to its first sample.
  if (target < first) {
    decodedSample = target;
    HoldSilence(first - target);
  }
  audioTime = static_cast<double>(target) * 1000.0 / rate;
}

}  // namespace component
