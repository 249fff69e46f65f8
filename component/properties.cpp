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
  *value = hasVideo ? 1 : 0;
  return S_OK;
}

HRESULT COGMFile3::get_audioTracksCount(int32_t* value) {
  MemberCall call(*this);
  if (value == nullptr) return E_POINTER;
  *value = hasAudio ? audioTrackCount : 0;
  return S_OK;
}

HRESULT COGMFile3::get_dataTracksCount(int32_t* value) {
  MemberCall call(*this);
  if (value == nullptr) return E_POINTER;
  *value = (ogm && ogm->HasText()) ? subtitles.TrackCount() : 0;
  return S_OK;
}

HRESULT COGMFile3::get_audioTrackNumber(int32_t* value) {
  MemberCall call(*this);
  if (value == nullptr) return E_POINTER;
  *value = audioTrack;
  return S_OK;
}

HRESULT COGMFile3::put_audioTrackNumber(int32_t value) {
  MemberCall call(*this);
  if (InsideProgressEvent()) return ReportError(kErrorInvalidOperation);
  if (value < audioTrackCount) audioTrack = value;
  ApplyAudioTrack();
  SeekAudioStream(videoTime);  // always S_OK
  return S_OK;
}

HRESULT COGMFile3::get_dataTrackNumber(int32_t* value) {
  MemberCall call(*this);
  if (value == nullptr) return E_POINTER;
  *value = subtitles.Track();
  return S_OK;
}

HRESULT COGMFile3::put_dataTrackNumber(int32_t value) {
  MemberCall call(*this);
  if (InsideProgressEvent()) return ReportError(kErrorInvalidOperation);
  subtitles.SelectTrack(value, videoTime);
  return S_OK;
}

HRESULT COGMFile3::get_videoDuration(double* value) {
  MemberCall call(*this);
  if (value == nullptr) return E_POINTER;
  *value = videoDuration;
  return S_OK;
}

HRESULT COGMFile3::get_audioDuration(double* value) {
  MemberCall call(*this);
  if (value == nullptr) return E_POINTER;
  *value = audioDuration;
  return S_OK;
}

HRESULT COGMFile3::get_videoCurrentTime(double* value) {
  MemberCall call(*this);
  if (value == nullptr) return E_POINTER;
  *value = videoTime;
  return S_OK;
}

HRESULT COGMFile3::get_audioCurrentTime(double* value) {
  MemberCall call(*this);
  if (value == nullptr) return E_POINTER;
  // A seek moved the audio only on paper until now.
  return GuardMemory([&]() -> HRESULT {
    SettleAudioSeek();
    *value = audioTime;
    return S_OK;
  });
}

HRESULT COGMFile3::get_videoFormat(IUnknown** value) {
  MemberCall call(*this);
  if (value == nullptr) return ReportError(kErrorInvalidArgument);
  return HandOutFormatObject(videoFormatCtl.Get(), value);
}

HRESULT COGMFile3::get_audioFormat(IUnknown** value) {
  MemberCall call(*this);
  if (value == nullptr) return ReportError(kErrorInvalidArgument);
  return HandOutFormatObject(audioFormatCtl.Get(), value);
}

HRESULT COGMFile3::get_VideoFrameTrasformFilter(IUnknown** value) {
  MemberCall call(*this);
  if (value == nullptr) return ReportError(kErrorInvalidArgument);
  return frameTransformFilterRef.CopyTo(value);
}

HRESULT COGMFile3::get_CompressedVideo(VARIANT_BOOL* value) {
  MemberCall call(*this);
  if (value == nullptr) return E_POINTER;
  *value = compressedVideo;
  return S_OK;
}

HRESULT COGMFile3::put_CompressedVideo(VARIANT_BOOL value) {
  MemberCall call(*this);
  compressedVideo = value;
  return S_OK;
}

HRESULT COGMFile3::get_CompressedAudio(VARIANT_BOOL* value) {
  MemberCall call(*this);
  if (value == nullptr) return E_POINTER;
  *value = compressedAudio;
  return S_OK;
}

HRESULT COGMFile3::put_CompressedAudio(VARIANT_BOOL value) {
  MemberCall call(*this);
  // A seek not settled yet was asked for in the mode it was made in.
  const HRESULT settled = GuardMemory([&]() -> HRESULT {
    SettleAudioSeek();
    return S_OK;
  });
  if (platform::FAILED(settled)) return settled;
  const bool wasCompressed = compressedAudio != platform::VARIANT_FALSE;
  compressedAudio = value;
  // A Vorbis, Opus, FLAC or Speex decoder cannot start on the bytes that
  // follow compressed reads: it needs the headers first. It starts again,
  // by a seek, at the time the compressed reads reached, so that PCM
  // follows at once.
  if (wasCompressed && value == platform::VARIANT_FALSE && status == kStatusOpen && ogm &&
      ogm->AudioStartsWithHeaders()) {
    SeekAudioStream(audioTime);
  }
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

void COGMFile3::ApplyAudioTrack() {
  if (!ogm || !ogm->HasAudio()) return;
  const uint32_t t = static_cast<uint32_t>(audioTrack);
  const container::AudioTrackInfo none{};
  const container::AudioTrackInfo* found = catalogue.AudioTrack(t);
  const container::AudioTrackInfo& info = found != nullptr ? *found : none;
  // The header's count is signed 16 bits: a negative one is no count, not
  // tens of thousands of channels (each read would then ask for 128 KiB a
  // sample frame).
  audioChannels = info.channels > 0 ? static_cast<uint16_t>(info.channels) : uint16_t{0};
  audioSampleRate = info.sampleRate;
  audioBitsPerSample = info.bitsPerSample == 0 ? uint16_t{16} : static_cast<uint16_t>(info.bitsPerSample);

  // As for the video format: the setters' results are not looked at.
  audioFormatCtl->SetFormatTag(info.formatTag);
  audioFormatCtl->SetSampleRate(info.sampleRate);
  audioFormatCtl->SetBitRate(info.bitRate);
  audioFormatCtl->SetChannels(info.channels);
  audioFormatCtl->SetBitsPerSample(audioBitsPerSample);
  audioFormatCtl->SetModeA(1);
  audioFormatCtl->SetModeB(3);

  audioDecoderCtl->SetOutputFormat(audioSampleRate, audioChannels, 16, 0);
  // SelectAudioTrack's false is no failure of the caller's: an index
  // outside the tracks (a negative one, set through audioTrackNumber)
  // leaves the selection as it was, and a tag without a format block
  // selects the track and leaves the block as it was.
  if (platform::SUCCEEDED(audioDecoderCtl->Restart(host::kAudioRestartMode))) ogm->SelectAudioTrack(audioTrack);
  audioDrained = false;
  decodeFailed = false;
  decodeFailure.Reset();
  hasAudio = platform::VARIANT_TRUE;
  audioDuration = container::UnitsToMs(info.duration);
  std::vector<uint8_t>().swap(pcmBuffer);
  pcmCapacity = 0;
  pcmLength = 0;
  // The silence before a track that starts late comes first and counts on
  // the file's time line; of a track whose beginning is cut, the decoded
  // samples before its first one are dropped.
  const int64_t first = ogm->AudioFirstSample();
  decodedSample = first < 0 ? first : 0;
  HoldSilence(first);
  audioEndSample = ogm->AudioEndSample();
}

}  // namespace component
