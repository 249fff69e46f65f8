#include "component_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavutil/log.h>
#include <libavutil/md5.h>
}

#include "norvogmfile3/module.h"
#include "norvogmfile3/host_ids.h"
#include "norvogmfile3/media_samples.h"
#include "norvogmfile3/media_info.h"
#include "hostmedia/video/picture_layout.h"
#include "norvogmfile3/hostmedia.h"
#include "media_oracles.h"
#include "norvogmfile3/bstr.h"
#include "norvogmfile3/class_factory.h"
#include "norvogmfile3/wide_string.h"

namespace media {

using platform::ComPtr;

std::vector<PlaneShape> PlaneShapes(int32_t colorFormat, int32_t width, int32_t rows) {
  switch (colorFormat) {
    case hostmedia::kColorI420: {
      // Halves are rounded up so that an odd last column or row keeps its chroma: a 5x3 picture
      // has a 5x3 luma plane and two 3x2 chroma planes.
      const PlaneShape chroma{(width + 1) / 2, (rows + 1) / 2};
      return {{width, rows}, chroma, chroma};
    }
    case hostmedia::kColorRgb565: return {{width * 2, rows}};
    case hostmedia::kColorBgr24:
    case hostmedia::kColorDecompressedBgr24: return {{width * 3, rows}};
    case hostmedia::kColorBgrx32: return {{width * 4, rows}};
    default: return {};
  }
}

std::string Md5Hex(const uint8_t* data, size_t n) {
  uint8_t sum[16];
  av_md5_sum(sum, data, n);
  static const char kHex[] = "0123456789abcdef";
  std::string s;
  for (uint8_t b : sum) {
    // High nibble first and in lower case, the form framemd5 prints, because hashes are compared
    // as strings.
    s.push_back(kHex[b >> 4]);
    s.push_back(kHex[b & 15]);
  }
  return s;
}

Component::Component() {
  // The log level and the registrations are process-wide, so they happen once however many
  // Components are made, and before the first factory request.
  static std::once_flag once;
  std::call_once(once, [] {
    // The WMV2 clip decodes with concealed errors, which libavcodec reports
    // on every frame.
    av_log_set_level(AV_LOG_FATAL);
    hostmedia::RegisterHostMedia();
    DllRegisterServer();
  });
  ComPtr<platform::IClassFactory> factory;
  // If this fails, CreateInstance is skipped, `hr` keeps the error and file_ stays empty, which
  // Created() reports.
  hr = DllGetClassObject(&component::CLSID_OGMFile3, &platform::IID_IClassFactory, factory.PutVoid());
  if (platform::SUCCEEDED(hr)) {
    hr = factory->CreateInstance(nullptr, component::IID_INorvVideoFileTemplate, file_.PutVoid());
  }
}

bool Component::Open(const std::string& path) {
  if (!file_) return false;
  platform::BStr name(platform::WideFromUtf8(path));
  hr = file_->OpenFile(name.Get());
  return platform::SUCCEEDED(hr);
}

double Component::VideoDuration() {
  double ms = 0.0;
  file_->get_videoDuration(&ms);
  return ms;
}

bool Component::NextPicture(Picture* out) {
  *out = Picture{};
  ComPtr<platform::IUnknown> frame;
  EXPECT_EQ(file_->ReadVideo(frame.Put()), platform::S_OK);
  if (!frame) return false;
  ComPtr<host::FrameInfo> info;
  ComPtr<host::FrameAccess> access;
  if (platform::FAILED(frame.As(host::IID_FrameInfo, &info)) ||
      platform::FAILED(frame.As(host::IID_FrameAccess, &access))) {
    ADD_FAILURE() << "ReadVideo handed out an object that is not one of our frames";
    return true;
  }
  platform::VARIANT_BOOL topDown = platform::VARIANT_TRUE;
  info->GetStartTime(&out->startMs);
  info->GetDuration(&out->durationMs);
  info->GetColorFormat(&out->colorFormat);
  info->GetWidth(&out->width);
  info->GetHeight(&out->rows);
  info->IsTopDown(&topDown);
  out->topDown = topDown != platform::VARIANT_FALSE;
  if (out->Blank()) return true;

  const std::vector<PlaneShape> shapes = PlaneShapes(out->colorFormat, out->width, out->rows);
  EXPECT_FALSE(shapes.empty()) << "colour format " << out->colorFormat;
  for (size_t p = 0; p < shapes.size(); ++p) {
    const uint8_t* first = nullptr;
    int32_t pitch = 0;
    int32_t rows = 0;
    if (access->GetReadPlane(static_cast<int32_t>(p), &first, &pitch, &rows) != platform::S_OK ||
        first == nullptr) {
      ADD_FAILURE() << "plane " << p << " cannot be read";
      return true;
    }
    EXPECT_EQ(rows, shapes[p].rows) << "plane " << p;
    EXPECT_GE(pitch, shapes[p].rowBytes) << "plane " << p;
    // Row 0 of the plane is the bottom of the picture in a bottom-up frame.
    for (int32_t y = 0; y < rows; ++y) {
      const int32_t stored = out->topDown ? y : rows - 1 - y;
      const uint8_t* row = first + static_cast<ptrdiff_t>(stored) * pitch;
      out->bytes.insert(out->bytes.end(), row, row + shapes[p].rowBytes);
    }
  }
  out->md5 = Md5Hex(out->bytes.data(), out->bytes.size());
  return true;
}

std::vector<Picture> Component::AllPictures() {
  std::vector<Picture> all;
  Picture p;
  // A bound well above any clip here, so that a reader that never ends
  // fails instead of hanging.
  while (all.size() < 2000 && NextPicture(&p)) all.push_back(std::move(p));
  return all;
}

namespace {

// Appends the PCM of one buffer from ReadAudioSamples, after checking its
// format record; false when the object is no audio buffer.
bool AppendPcm(platform::IUnknown* object, int32_t chunk, std::vector<int16_t>& pcm, int* channels,
               uint32_t* sampleRate) {
  ComPtr<host::AudioSample> sample;
  if (platform::FAILED(object->QueryInterface(host::IID_AudioSample, sample.PutVoid())) || !sample) {
    ADD_FAILURE() << "ReadAudioSamples handed out an object that is not an AudioSample";
    return false;
  }
  uint8_t* p = nullptr;
  int32_t length = 0;
  sample->GetPointer(&p);
  sample->GetLength(&length);
  // The fixed part of the record is 18 bytes; the reads below, up to cbSize at offset 16, rely on
  // this check.
  if (p == nullptr || length < 18) {
    ADD_FAILURE() << "a buffer of " << length << " bytes holds no format record";
    return false;
  }
  uint16_t ch = 0;
  uint32_t rate = 0;
  uint16_t bits = 0;
  uint16_t cbSize = 0;
  std::memcpy(&ch, p + 2, 2);
  std::memcpy(&rate, p + 4, 4);
  std::memcpy(&bits, p + 14, 2);
  std::memcpy(&cbSize, p + 16, 2);
  // cbSize counts the bytes that follow the fixed part: 0 puts the PCM at offset 18, 22 puts it at
  // 40, the size expected above two channels.
  const int32_t header = 18 + cbSize;
  EXPECT_EQ(header, ch > 2 ? 40 : 18);
  EXPECT_EQ(bits, 16);
  // Zero channels means no record has been seen yet, so callers pass in zeroed values; later
  // buffers must then match the first.
  if (*channels == 0) {
    *channels = ch;
    *sampleRate = rate;
  }
  EXPECT_EQ(ch, *channels);
  EXPECT_EQ(rate, *sampleRate);
  const int32_t bytes = length - header;
  // A chunk of 0 sets no upper limit. Otherwise it counts samples per channel: 1001 in stereo
  // allows 1001 * 2 * 2 = 4004 bytes.
  if (chunk > 0) {
    EXPECT_LE(bytes, chunk * ch * 2);
  }
  EXPECT_EQ(bytes % (ch * 2), 0);
  const size_t old = pcm.size();
  // The vector counts each channel's sample separately, so 4004 bytes add 2002 entries.
  pcm.resize(old + static_cast<size_t>(bytes) / 2);
  std::memcpy(pcm.data() + old, p + header, static_cast<size_t>(bytes));
  return true;
}

}  // namespace

std::vector<int16_t> Component::AllAudio(int32_t chunk, int* channels, uint32_t* sampleRate) {
  std::vector<int16_t> pcm;
  *channels = 0;
  *sampleRate = 0;
  // The bound ends a reader that never runs dry; a buffer that AppendPcm rejects also stops the
  // loop, and the PCM gathered so far is returned.
  for (int guard = 0; guard < 100000; ++guard) {
    ComPtr<platform::IUnknown> object;
    EXPECT_EQ(file_->ReadAudioSamples(chunk, object.Put()), platform::S_OK);
    if (!object || !AppendPcm(object.Get(), chunk, pcm, channels, sampleRate)) break;
  }
  return pcm;
}

std::vector<int16_t> Component::Samples(int32_t count, int* channels) {
  std::vector<int16_t> pcm;
  // Starting from zero makes each call take its format from its own buffer; the count stays 0 when
  // nothing is handed out.
  int ch = 0;
  uint32_t rate = 0;
  ComPtr<platform::IUnknown> object;
  EXPECT_EQ(file_->ReadAudioSamples(count, object.Put()), platform::S_OK);
  if (object) AppendPcm(object.Get(), count, pcm, &ch, &rate);
  if (channels != nullptr) *channels = ch;
  return pcm;
}

std::string MediaPath(const std::string& file) {
  const char* v = std::getenv("NORV_MEDIA_DIR");
  return (v != nullptr ? std::string(v) : std::string()) + "/" + file;
}

int IndexOf(const std::vector<std::string>& list, const std::string& hash) {
  // Finds the first match, so identical frames all map to the earliest index.
  const auto it = std::find(list.begin(), list.end(), hash);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

std::vector<std::string> FfmpegFrameMd5s(const std::string& path, const std::string& pixFmt) {
  // Only the first video stream is hashed, and pixFmt has to match the component's colour format
  // for the hashes to be comparable.
  const CommandResult r = Run({"ffmpeg", "-nostdin", "-v", "error", "-threads", "1", "-i", path, "-map",
                               "0:v:0", "-pix_fmt", pixFmt, "-f", "framemd5", "-"});
  std::vector<std::string> hashes;
  if (r.exitCode != 0) return hashes;
  size_t pos = 0;
  while (pos < r.out.size()) {
    size_t end = r.out.find('\n', pos);
    // A last line without a newline runs to the end of the output; pos then passes the size and
    // the loop ends.
    if (end == std::string::npos) end = r.out.size();
    const std::string line = r.out.substr(pos, end - pos);
    pos = end + 1;
    if (line.empty() || line[0] == '#') continue;
    // The hash is the last comma-separated field, padded with spaces in front; lines starting with
    // '#' are framemd5's header.
    const size_t comma = line.rfind(',');
    if (comma == std::string::npos) continue;
    std::string h = line.substr(comma + 1);
    while (!h.empty() && h.front() == ' ') h.erase(h.begin());
    hashes.push_back(h);
  }
  return hashes;
}

std::vector<int16_t> FfmpegPcm(const std::string& path, int audioTrack) {
  const CommandResult r = Run({"ffmpeg", "-nostdin", "-v", "error", "-threads", "1", "-i", path, "-map",
                               "0:a:" + std::to_string(audioTrack), "-f", "s16le", "-"});
  std::vector<int16_t> pcm;
  if (r.exitCode != 0) return pcm;
  // Whole samples only: 5 bytes would give 2 samples. The bytes are copied unconverted, which
  // relies on a little-endian host for s16le.
  pcm.resize(r.out.size() / 2);
  std::memcpy(pcm.data(), r.out.data(), pcm.size() * 2);
  return pcm;
}

}  // namespace media
