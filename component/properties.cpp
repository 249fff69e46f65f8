// Track selection and properties.
#include "component/ogm_file3.h"
#include "container/time_math.h"

namespace component {

using platform::E_POINTER;
using platform::S_OK;

namespace {

// A host-side format object handed out as its IUnknown.
template <class Format>
HRESULT HandOutFormatObject(Format* format, IUnknown** value) {
  *value = nullptr;
  if (format == nullptr) return S_OK;
  ComPtr<IUnknown> object;
  format->GetFormatObject(object.Put());
  if (object) object->QueryInterface(platform::IID_IUnknown, reinterpret_cast<void**>(value));
  return S_OK;
}

}  // namespace

HRESULT COGMFile3::get_videoTracksCount(int32_t* value) {
  MemberCall call(*this);
  if (value == nullptr) return E_POINTER;
  *value = videoPath.Active() ? 1 : 0;
  return S_OK;
}

HRESULT COGMFile3::get_audioTracksCount(int32_t* value) {
  MemberCall call(*this);
  if (value == nullptr) return E_POINTER;
  *value = audioPath.Active() ? audioPath.TrackCount() : 0;
  return S_OK;
}

HRESULT COGMFile3::get_dataTracksCount(int32_t* value) {
  MemberCall call(*this);
  if (value == nullptr) return E_POINTER;
  *value = (ogm && ogm->HasText()) ? subtitlePath.TrackCount() : 0;
  return S_OK;
}

HRESULT COGMFile3::get_audioTrackNumber(int32_t* value) {
  MemberCall call(*this);
  if (value == nullptr) return E_POINTER;
  *value = audioPath.Track();
  return S_OK;
}

HRESULT COGMFile3::put_audioTrackNumber(int32_t value) {
  MemberCall call(*this);
  if (InsideProgressEvent()) return ReportError(kErrorInvalidOperation);
  audioPath.SelectTrack(value, videoPath.Time());
  return S_OK;
}

HRESULT COGMFile3::get_dataTrackNumber(int32_t* value) {
  MemberCall call(*this);
  if (value == nullptr) return E_POINTER;
  *value = subtitlePath.Track();
  return S_OK;
}

HRESULT COGMFile3::put_dataTrackNumber(int32_t value) {
  MemberCall call(*this);
  if (InsideProgressEvent()) return ReportError(kErrorInvalidOperation);
  subtitlePath.SelectTrack(value, videoPath.Time());
  return S_OK;
}

HRESULT COGMFile3::get_videoDuration(double* value) {
  MemberCall call(*this);
  if (value == nullptr) return E_POINTER;
  *value = videoPath.Duration();
  return S_OK;
}

HRESULT COGMFile3::get_audioDuration(double* value) {
  MemberCall call(*this);
  if (value == nullptr) return E_POINTER;
  *value = audioPath.Duration();
  return S_OK;
}

HRESULT COGMFile3::get_videoCurrentTime(double* value) {
  MemberCall call(*this);
  if (value == nullptr) return E_POINTER;
  *value = videoPath.Time();
  return S_OK;
}

HRESULT COGMFile3::get_audioCurrentTime(double* value) {
  MemberCall call(*this);
  if (value == nullptr) return E_POINTER;
  // A seek moved the audio only on paper until now.
  return GuardMemory([&]() -> HRESULT {
    audioPath.Settle();
    *value = audioPath.Time();
    return S_OK;
  });
}

HRESULT COGMFile3::get_videoFormat(IUnknown** value) {
  MemberCall call(*this);
  if (value == nullptr) return ReportError(kErrorInvalidArgument);
  return HandOutFormatObject(videoPath.Format(), value);
}

HRESULT COGMFile3::get_audioFormat(IUnknown** value) {
  MemberCall call(*this);
  if (value == nullptr) return ReportError(kErrorInvalidArgument);
  return HandOutFormatObject(audioPath.Format(), value);
}

HRESULT COGMFile3::get_VideoFrameTrasformFilter(IUnknown** value) {
  MemberCall call(*this);
  if (value == nullptr) return ReportError(kErrorInvalidArgument);
  return videoPath.TransformFilter().CopyTo(value);
}

HRESULT COGMFile3::get_CompressedVideo(VARIANT_BOOL* value) {
  MemberCall call(*this);
  if (value == nullptr) return E_POINTER;
  *value = videoPath.Compressed();
  return S_OK;
}

HRESULT COGMFile3::put_CompressedVideo(VARIANT_BOOL value) {
  MemberCall call(*this);
  videoPath.SetCompressed(value);
  return S_OK;
}

HRESULT COGMFile3::get_CompressedAudio(VARIANT_BOOL* value) {
  MemberCall call(*this);
  if (value == nullptr) return E_POINTER;
  *value = audioPath.CompressedSetting();
  return S_OK;
}

HRESULT COGMFile3::put_CompressedAudio(VARIANT_BOOL value) {
  MemberCall call(*this);
  // A seek not settled yet was asked for in the mode it was made in.
  const HRESULT settled = GuardMemory([&]() -> HRESULT {
    audioPath.Settle();
    return S_OK;
  });
  if (platform::FAILED(settled)) return settled;
  audioPath.SetCompressed(value);
  return S_OK;
}

HRESULT COGMFile3::get_SeekMode(int32_t* value) {
  MemberCall call(*this);
  if (value == nullptr) return E_POINTER;
  *value = seekMode;
  return S_OK;
}

HRESULT COGMFile3::put_SeekMode(int32_t value) {
  MemberCall call(*this);
  seekMode = (value == 1 || value == 2) ? value : 0;
  return S_OK;
}

}  // namespace component
