#include "media_info.h"

#include <cctype>
#include <cstdio>
#include <numeric>

namespace norvmlt {

using platform::ComPtr;

int MediaInfo::AudioTrackOfStream(int n) const {
  const int t = n - FirstAudioStream();
  return n >= 0 && t >= 0 && t < static_cast<int>(audio.size()) ? t : -1;
}

int MediaInfo::TextTrackOfStream(int n) const {
  const int t = n - FirstTextStream();
  return n >= 0 && t >= 0 && t < textTracks ? t : -1;
}

void MediaInfo::SampleAspect(int* num, int* den) const {
  *num = 1;
  *den = 1;
  // The component gives Theora's display aspect; the pixels' is that over
  // the picture's own.
  if (aspectX <= 0 || aspectY <= 0 || width <= 0 || height <= 0) return;
  const int64_t n = static_cast<int64_t>(aspectX) * height;
  const int64_t d = static_cast<int64_t>(aspectY) * width;
  const int64_t g = std::gcd(n, d);
  if (g == 0 || n / g > INT32_MAX || d / g > INT32_MAX) return;
  *num = static_cast<int>(n / g);
  *den = static_cast<int>(d / g);
}

MediaInfo ReadMediaInfo(component::INorvVideoFileTemplate* file) {
  MediaInfo info;
  int32_t video = 0, audio = 0, text = 0;
  file->get_videoTracksCount(&video);
  file->get_audioTracksCount(&audio);
  file->get_dataTracksCount(&text);
  info.hasVideo = video > 0;
  info.textTracks = text > 0 ? text : 0;
  if (info.hasVideo) {
    ComPtr<platform::IUnknown> object;
    ComPtr<host::VideoFormatInfo> format;
    if (platform::SUCCEEDED(file->get_videoFormat(object.Put())) && object &&
        platform::SUCCEEDED(object->QueryInterface(host::IID_VideoFormatInfo, format.PutVoid())) && format) {
      int32_t w = 0, h = 0, ax = 0, ay = 0;
      format->GetWidth(&w);
      format->GetHeight(&h);
      format->GetFrameRate(&info.fps);
      format->GetFourCC(&info.fourCC);
      format->GetAspectX(&ax);
      format->GetAspectY(&ay);
      info.width = w;
      info.height = h < 0 ? -h : h;
      info.aspectX = ax;
      info.aspectY = ay;
    }
    file->get_videoDuration(&info.videoMs);
  }
  ComPtr<component::ITrackCatalogue> catalogue;
  file->QueryInterface(component::IID_ITrackCatalogue, catalogue.PutVoid());
  for (int32_t t = 0; t < audio; ++t) {
    file->put_audioTrackNumber(t);
    AudioTrackInfo track;
    ComPtr<platform::IUnknown> object;
    ComPtr<host::AudioFormatInfo> format;
    platform::WAVEFORMATEX w{};
    if (platform::SUCCEEDED(file->get_audioFormat(object.Put())) && object &&
        platform::SUCCEEDED(object->QueryInterface(host::IID_AudioFormatInfo, format.PutVoid())) && format &&
        platform::SUCCEEDED(format->GetWaveFormat(&w))) {
      track.formatTag = w.wFormatTag;
      track.rate = static_cast<int>(w.nSamplesPerSec);
      track.channels = static_cast<int>(w.nChannels);
    }
    platform::VARIANT_BOOL vorbis = platform::VARIANT_FALSE;
    if (catalogue && platform::SUCCEEDED(catalogue->GetAudioIsVorbis(t, &vorbis))) {
      track.vorbis = vorbis != platform::VARIANT_FALSE;
    }
    file->get_audioDuration(&track.durationMs);
    info.audio.push_back(track);
  }
  if (audio > 0) file->put_audioTrackNumber(0);
  return info;
}

std::string VideoCodecName(uint32_t fourCC) {
  if (fourCC == 0) return "rawvideo";
  std::string cc;
  for (int i = 0; i < 4; ++i) {
    cc.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>((fourCC >> (8 * i)) & 0xFF))));
  }
  struct Name {
    const char* fourCC;
    const char* name;
  };
  static constexpr Name kNames[] = {
      {"XVID", "mpeg4"}, {"DIVX", "mpeg4"}, {"DX50", "mpeg4"}, {"FMP4", "mpeg4"}, {"MP4V", "mpeg4"},
      {"DIV3", "msmpeg4"}, {"DIV4", "msmpeg4"}, {"MP43", "msmpeg4"}, {"MP42", "msmpeg4v2"},
      {"H264", "h264"}, {"X264", "h264"}, {"AVC1", "h264"}, {"MJPG", "mjpeg"}, {"THEO", "theora"},
      {"WMV1", "wmv1"}, {"WMV2", "wmv2"}, {"WMV3", "wmv3"}, {"MPG1", "mpeg1video"}, {"MPG2", "mpeg2video"},
      {"VP80", "vp8"}, {"SVQ3", "svq3"},
  };
  for (const Name& n : kNames) {
    if (cc == n.fourCC) return n.name;
  }
  std::string lower;
  for (char c : cc) {
    if (c != ' ' && c != '\0') lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return lower;
}

std::string AudioCodecName(const AudioTrackInfo& track) {
  if (track.vorbis) return "vorbis";
  switch (track.formatTag) {
    case 0x0001: return "pcm_s16le";
    case 0x0050: return "mp2";
    case 0x0055: return "mp3";
    case 0x00FF: case 0x706D: return "aac";
    case 0x2000: return "ac3";
    case 0x2001: return "dts";
    case 0x674F: case 0x6750: case 0x6751: case 0x676F: case 0x6770: case 0x6771: return "vorbis";
    case 0xF1AC: return "flac";
    case 0x704F: return "opus";
    default: break;
  }
  char text[16];
  std::snprintf(text, sizeof text, "0x%04x", track.formatTag);
  return text;
}

}  // namespace norvmlt
