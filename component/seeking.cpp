// Seeking: the video to the keyframe before the target and then decoded
// forward to it, the audio to the page before it, the text to its page.
#include "component/ogm_file3.h"
#include "container/time_math.h"

namespace component {

namespace {

// Times from the host are not trusted to fit the integer ranges.
int64_t Units(double v) { return container::TruncateToInt64(v); }

int32_t WholeMs(double v) {
  const int64_t t = container::TruncateToInt64(v);
  if (t > INT32_MAX) return INT32_MAX;
  if (t < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(t);
}

}  // namespace

using platform::MutexLock;
using platform::S_OK;

HRESULT COGMFile3::Seek(double position) {
  MutexLock lock(mutex);
  if (status != 1) return ReportError(kErrorInvalidOperation);
  HRESULT r = SeekVideoStream(position);
  if (platform::FAILED(r)) return r;
  r = SeekTextStream(position);
  if (platform::FAILED(r)) return r;
  r = SeekAudioStream(position);
  if (platform::FAILED(r)) return r;
  return S_OK;
}

HRESULT COGMFile3::SeekVideoStream(double x) {
  if (!hasVideo) return ReportError(kErrorInvalidOperation);
  if (x < 0) x = 0;
  if (x > videoDuration) x = videoDuration;
  double fps = 0.0;
  videoFormatCtl->GetFrameRate(&fps);
  videoRestart = 1;
  frameQueue.clear();
  double t = x;
  // Theora pictures before 800 ms are reached from the stream's start.
  if (ogm && ogm->VideoIsTheora() && 1000.0 / fps < t && t < 800.0) t = 800.0;
  if (!ogm || !ogm->SeekVideoTo(Units(t * 10000.0))) {
    // The reader cannot be put on the last page: a target at the end puts
    // the video at its end rather than leaving it where it was.
    if (t >= videoDuration) videoTime = videoDuration;
    return S_OK;
  }
  sampleDiscontinuity = platform::VARIANT_TRUE;
  hasVideoPacketTime = false;
  videoTime = static_cast<double>(ogm->GetVideoTime()) / 10000.0;
  if (t == 0.0) videoTime = 0.0;
  Self()->SkipVideo(t - videoTime);
  videoTime = t;
  return S_OK;
}

HRESULT COGMFile3::SeekAudioStream(double x) {
  if (!hasAudio) return S_OK;
  audioDecoderCtl->Restart(20);
  audioDrained = false;
  std::vector<uint8_t>().swap(pcmBuffer);
  pcmCapacity = 0;
  pcmLength = 0;
  if (!ogm || !ogm->SeekAudioTo(Units(x * 10000.0))) return S_OK;
  audioTime = static_cast<double>(WholeMs(static_cast<double>(ogm->GetAudioTime()) / 10000.0));
  Self()->SkipAudio(x - audioTime);
  return S_OK;
}

HRESULT COGMFile3::SeekTextStream(double x) {
  if (!hasText) return S_OK;
  if (textOverlayCtl) {
    textOverlayCtl.Reset();
    textOverlayCtl = CreateHostObject<host::TextOverlay>(host::CLSID_TextOverlay, host::IID_TextOverlay);
  }
  if (ogm) ogm->SeekTextTo(Units(x));
  subtitleText.reset();
  nextSubtitleText.reset();
  return S_OK;
}

}  // namespace component
