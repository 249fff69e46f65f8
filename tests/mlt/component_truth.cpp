#include "component_truth.h"

#include "component_loader.h"

#include <norvogmfile3/norvogmfile3.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace mlttest {

using platform::ComPtr;

namespace {

norvmlt::File Open(const std::string& path) {
  std::string why;
  norvmlt::File file = norvmlt::CreateComponent(&why);
  if (!file) throw std::runtime_error(why);
  platform::BStr name(platform::WideFromUtf8(path));
  if (platform::FAILED(file->OpenFile(name.Get()))) throw std::runtime_error("cannot open " + path);
  return file;
}

std::vector<uint8_t> PackedI420(platform::IUnknown* frame) {
  ComPtr<host::FrameInfo> info;
  ComPtr<host::FrameAccess> access;
  frame->QueryInterface(host::IID_FrameInfo, info.PutVoid());
  frame->QueryInterface(host::IID_FrameAccess, access.PutVoid());
  int32_t w = 0, h = 0, colour = 0;
  info->GetWidth(&w);
  info->GetHeight(&h);
  info->GetColorFormat(&colour);
  std::vector<uint8_t> out;
  if (w <= 0 || h <= 0) return out;
  if (colour != host::kColorI420) throw std::runtime_error("not an I420 frame");
  for (int32_t plane = 0; plane < 3; ++plane) {
    const uint8_t* first = nullptr;
    int32_t pitch = 0, rows = 0;
    if (platform::FAILED(access->GetReadPlane(plane, &first, &pitch, &rows))) return {};
    const int32_t width = plane == 0 ? w : (w + 1) / 2;
    const int32_t height = plane == 0 ? h : (h + 1) / 2;
    for (int32_t y = 0; y < height; ++y) out.insert(out.end(), first + y * pitch, first + y * pitch + width);
  }
  return out;
}

}  // namespace

const TruthFrame& TruthVideo::At(double ms) const {
  for (const TruthFrame& f : frames) {
    if (ms >= f.startMs && ms < f.endMs) return f;
  }
  if (frames.empty()) throw std::runtime_error("no frames");
  return ms < frames.front().startMs ? frames.front() : frames.back();
}

std::vector<int16_t> TruthAudio::Samples(int64_t first, int count) const {
  std::vector<int16_t> out(static_cast<size_t>(count) * channels, 0);
  for (int i = 0; i < count; ++i) {
    const int64_t s = first + i;
    if (s < 0 || static_cast<size_t>((s + 1) * channels) > pcm.size()) continue;
    std::memcpy(out.data() + static_cast<size_t>(i) * channels, pcm.data() + s * channels, 2 * channels);
  }
  return out;
}

TruthVideo ReadTruthVideo(const std::string& path, int textTrack) {
  norvmlt::File file = Open(path);
  file->put_audioTrackNumber(-1);
  file->put_dataTrackNumber(textTrack);
  TruthVideo video;
  ComPtr<platform::IUnknown> object;
  ComPtr<host::VideoFormatInfo> format;
  file->get_videoFormat(object.Put());
  object->QueryInterface(host::IID_VideoFormatInfo, format.PutVoid());
  format->GetFrameRate(&video.fps);
  for (;;) {
    ComPtr<platform::IUnknown> frame;
    if (platform::FAILED(file->ReadVideo(frame.Put())) || !frame) break;
    ComPtr<host::FrameInfo> info;
    frame->QueryInterface(host::IID_FrameInfo, info.PutVoid());
    TruthFrame f;
    double duration = 0.0;
    info->GetStartTime(&f.startMs);
    info->GetDuration(&duration);
    f.endMs = f.startMs + duration;
    f.yuv = PackedI420(frame.Get());
    video.frames.push_back(std::move(f));
  }
  return video;
}

TruthAudio ReadTruthAudio(const std::string& path, int audioTrack) {
  norvmlt::File file = Open(path);
  file->put_dataTrackNumber(-1);
  file->put_audioTrackNumber(audioTrack);
  TruthAudio audio;
  for (;;) {
    ComPtr<platform::IUnknown> buffer;
    if (platform::FAILED(file->ReadAudioSamples(8192, buffer.Put())) || !buffer) break;
    ComPtr<host::PcmSampleInfo> pcm;
    buffer->QueryInterface(host::IID_PcmSampleInfo, pcm.PutVoid());
    platform::WAVEFORMATEX w{};
    const uint8_t* data = nullptr;
    int32_t bytes = 0;
    pcm->GetWaveFormat(&w);
    pcm->GetData(&data, &bytes);
    audio.rate = static_cast<int>(w.nSamplesPerSec);
    audio.channels = w.nChannels;
    const auto* s = reinterpret_cast<const int16_t*>(data);
    audio.pcm.insert(audio.pcm.end(), s, s + bytes / 2);
  }
  return audio;
}

std::string MediaPath(const std::string& name) {
  // The producer's own files first, then the real media set.
  const std::string own = std::string(NORV_MLT_MEDIA_DIR) + "/" + name;
  if (std::filesystem::exists(own)) return own;
  const char* dir = std::getenv("NORV_MEDIA_DIR");
  return std::string(dir != nullptr ? dir : ".") + "/" + name;
}

}  // namespace mlttest
