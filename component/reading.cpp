// The host's reads and skips: each takes the lock and guards the call,
// then hands the work to the path that owns the stream.
#include <cmath>

#include "component/ogm_file3.h"

namespace component {

using platform::S_OK;

HRESULT COGMFile3::ReadVideo(IUnknown** video) {
  MemberCall call(*this);
  if (video != nullptr) *video = nullptr;
  if (InsideProgressEvent()) return ReportError(kErrorInvalidOperation);
  return GuardMemory([&]() -> HRESULT {
    if (video == nullptr) return platform::E_POINTER;
    VideoPath::Frame f = videoPath.Read();
    // A picture gets the subtitle due at its start (a blank frame none).
    if (f.picture && subtitlePath.Active()) {
      ComPtr<host::VideoFrame> v;
      if (platform::SUCCEEDED(f.frame.As(host::IID_VideoFrame, &v)) && v) subtitlePath.Draw(v.Get());
    }
    *video = f.frame.Detach();
    return S_OK;
  });
}

HRESULT COGMFile3::SkipVideo(double amount) {
  MemberCall call(*this);
  if (InsideProgressEvent()) return ReportError(kErrorInvalidOperation);
  return GuardMemory([&]() -> HRESULT {
    if (std::isnan(amount)) return ReportError(kErrorInvalidArgument);
    if (amount < 0) return ReportError(kErrorInvalidOperation);
    videoPath.Skip(amount);
    return S_OK;
  });
}

HRESULT COGMFile3::ReadAudioSamples(int32_t samples, IUnknown** audio) {
  MemberCall call(*this);
  if (audio != nullptr) *audio = nullptr;
  if (InsideProgressEvent()) return ReportError(kErrorInvalidOperation);
  return GuardMemory([&]() -> HRESULT { return audioPath.Read(samples, audio); });
}

HRESULT COGMFile3::ReadAudio(double duration, IUnknown** audio) {
  MemberCall call(*this);
  if (audio != nullptr) *audio = nullptr;
  if (InsideProgressEvent()) return ReportError(kErrorInvalidOperation);
  return GuardMemory([&]() -> HRESULT {
    if (!audioPath.Active() || audio == nullptr) return S_OK;
    if (std::isnan(duration)) return ReportError(kErrorInvalidArgument);
    const int32_t count = audioPath.SamplesIn(duration);
    if (count == 0) return S_OK;
    // A failure of the read is passed on: no buffer and S_OK is the end.
    return Self()->ReadAudioSamples(count, audio);
  });
}

HRESULT COGMFile3::SkipAudio(double amount) {
  MemberCall call(*this);
  if (InsideProgressEvent()) return ReportError(kErrorInvalidOperation);
  return GuardMemory([&]() -> HRESULT {
    if (!audioPath.Active()) return S_OK;
    if (std::isnan(amount)) return ReportError(kErrorInvalidArgument);
    audioPath.Settle();
    if (amount < 0) {
      // A positive amount: SkipVideo cannot refuse it, and where the video
      // ends first the audio is brought to where the video stopped.
      const double audioTime = audioPath.Time();
      const double videoTime = videoPath.Time();
      if (audioTime > videoTime) Self()->SkipVideo(audioTime - videoTime);
      amount = audioTime < videoTime ? videoTime - audioTime : 0.0;
    }
    if (amount > 0) audioPath.Skip(amount);
    return S_OK;
  });
}

}  // namespace component
