// What a host reads through the public interfaces alone (the format
// objects, a frame, a PCM buffer) on real files, against what ffprobe says
// about the same files and, for the video's stored bit count, the bitmap
// header of the AVI that ogmmerge made the OGM from.
#include <gtest/gtest.h>

#include <norvogmfile3/norvogmfile3.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "component_probe.h"
#include "media_oracles.h"

namespace {

using platform::ComPtr;
using platform::S_OK;

// One row of both suites. A row that sets probeAvi must also name aviSource, since SetUp then
// passes it to MediaPath without a check.
struct HostViewCase {
  const char* file;
  const char* aviSource;  // the AVI ogmmerge read, or nullptr
  int32_t colorFormat;    // of the frames handed out
  // ffprobe reads the OGM itself, except uncompressed video, which its OGM
  // demuxer does not take: the AVI source stands in (video only).
  bool probeAvi = false;
};

// googletest finds this by argument lookup and prints the file name in failure messages in place
// of a raw dump of the struct's bytes.
void PrintTo(const HostViewCase& c, std::ostream* os) { *os << c.file; }

// The 0 for vorbis.ogg is not compared with anything when ffprobe reports no video stream: the
// video test returns right after the track counts match.
const HostViewCase kCases[] = {
    {"xvid_mp3_srt.ogm", nullptr, host::kColorI420},
    {"tl_xvid25.ogm", "tl_xvid25.avi", host::kColorI420},
    {"rgb_top_down.ogm", "rgb_top_down.avi", host::kColorBgr24, true},
    {"rgb_bottom_up.ogm", "rgb_bottom_up.avi", host::kColorBgr24, true},
    {"two_audio_two_text.ogm", nullptr, host::kColorI420},
    {"theora_vorbis.ogv", nullptr, host::kColorI420},
    {"vorbis.ogg", nullptr, 0},
};

// biBitCount of the first video format chunk ("strf" after "vids") of an
// AVI file.
std::optional<int32_t> AviBitCount(const std::string& path) {
  // A file that cannot be opened leaves bytes empty, so the search below finds nothing and the
  // caller gets nullopt.
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t vids = bytes.find("vids");
  if (vids == std::string::npos) return std::nullopt;
  // Starting at "vids" passes over the "strf" of a stream listed earlier, such as an audio stream,
  // whose layout is different.
  const size_t strf = bytes.find("strf", vids);
  // "strf", its 32-bit size, then the 40-byte header; biBitCount at 14.
  if (strf == std::string::npos || strf + 8 + 16 > bytes.size()) return std::nullopt;
  // The check above leaves room for header bytes 14 and 15. They are read one by one, low byte
  // first, so 0x18 0x00 gives 24 whatever the alignment or the host's byte order.
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data() + strf + 8 + 14);
  return static_cast<int32_t>(p[0] | (p[1] << 8));
}

// Asks an object for another of its interfaces. The result code of As is dropped, and a null
// object gives a null pointer, so callers must test the returned pointer before using it.
template <class T>
ComPtr<T> Ask(const ComPtr<platform::IUnknown>& object, const platform::GUID& iid) {
  ComPtr<T> out;
  if (object) object.As(iid, &out);
  return out;
}

// Opens the row's file in a new component for each test and holds ffprobe's answer next to it. A
// fatal failure in SetUp makes googletest skip the test body, so the tests may take the file as
// open and probe as filled.
class HostView : public testing::TestWithParam<HostViewCase> {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("NORV_MEDIA_DIR"), nullptr);
    path = media::MediaPath(GetParam().file);
    // When the AVI stands in, only the peer's answer comes from it; the component below still
    // opens the OGM.
    probe = media::RunFfprobe(GetParam().probeAvi ? media::MediaPath(GetParam().aviSource) : path);
    ASSERT_TRUE(file.Created());
    ASSERT_TRUE(file.Open(path)) << path << ": " << component::ErrorName(file.hr);
  }
  std::string path;
  media::FfprobeInfo probe;
  media::Component file;
};

// Two suites on one fixture, so that each can be instantiated with its own list: all rows for
// video, only rows without probeAvi for audio.
class HostVideo : public HostView {};
class HostAudio : public HostView {};

TEST_P(HostVideo, FormatAndFirstFrameMatchThePeers) {
  const HostViewCase& c = GetParam();
  // Holds pointers into probe.streams, so probe must stay unchanged while they are in use.
  const auto videos = probe.OfType("video");
  int32_t tracks = -1;
  ASSERT_EQ(file->get_videoTracksCount(&tracks), S_OK);
  ASSERT_EQ(tracks, static_cast<int32_t>(videos.size()));
  if (videos.empty()) return;
  const media::FfprobeStream& v = *videos.front();

  ComPtr<platform::IUnknown> object;
  ASSERT_EQ(file->get_videoFormat(object.Put()), S_OK);
  ComPtr<host::VideoFormatInfo> format = Ask<host::VideoFormatInfo>(object, host::IID_VideoFormatInfo);
  ASSERT_TRUE(format);
  int32_t width = 0, height = 0, bits = -1, colour = 0;
  uint32_t fourCC = 0;
  double fps = 0.0;
  format->GetWidth(&width);
  format->GetHeight(&height);
  format->GetBitCount(&bits);
  format->GetColorFormat(&colour);
  format->GetFourCC(&fourCC);
  format->GetFrameRate(&fps);
  EXPECT_EQ(width, v.width);
  // A bitmap header may store the height as negative to mark top-down rows, so only its magnitude
  // is compared.
  EXPECT_EQ(height < 0 ? -height : height, v.height);
  // Ratio gives 0/0 when ffprobe reports no rate; stopping here keeps the next line from dividing
  // by zero.
  ASSERT_GT(v.frameRateDen, 0);
  EXPECT_NEAR(fps, static_cast<double>(v.frameRateNum) / static_cast<double>(v.frameRateDen), 1e-4);
  EXPECT_EQ(colour, c.colorFormat);
  if (v.codecName == "theora") {
    EXPECT_EQ(fourCC, platform::MakeFourCC('T', 'H', 'E', 'O'));
    EXPECT_EQ(bits, 0);
  } else if (v.codecName == "rawvideo") {
    // Uncompressed RGB has no codec code; its compression field is zero.
    EXPECT_EQ(fourCC, 0u);
  } else {
    // ffprobe writes an unprintable tag byte as a bracketed number, which makes the string longer.
    // Four characters mean that each one is a byte of the tag.
    ASSERT_EQ(v.codecTag.size(), 4u);
    EXPECT_EQ(fourCC, platform::MakeFourCC(v.codecTag[0], v.codecTag[1], v.codecTag[2], v.codecTag[3]));
  }
  if (c.aviSource != nullptr) {
    const std::optional<int32_t> avi = AviBitCount(media::MediaPath(c.aviSource));
    ASSERT_TRUE(avi.has_value()) << c.aviSource;
    EXPECT_EQ(bits, *avi);
  }

  ComPtr<platform::IUnknown> frame;
  ASSERT_EQ(file->ReadVideo(frame.Put()), S_OK);
  ComPtr<host::FrameInfo> info = Ask<host::FrameInfo>(frame, host::IID_FrameInfo);
  // Both interfaces are asked of the same frame: one describes it, the other gives its bytes.
  ComPtr<host::FrameAccess> access = Ask<host::FrameAccess>(frame, host::IID_FrameAccess);
  ASSERT_TRUE(info && access);
  int32_t fw = 0, fh = 0, fc = 0, planes = 0;
  double start = -1.0, duration = 0.0;
  info->GetWidth(&fw);
  info->GetHeight(&fh);
  info->GetColorFormat(&fc);
  info->GetPlaneCount(&planes);
  info->GetStartTime(&start);
  info->GetDuration(&duration);
  EXPECT_EQ(fw, v.width);
  EXPECT_EQ(fh, v.height);
  EXPECT_EQ(fc, c.colorFormat);
  // I420 keeps Y, U and V apart; BGR24 is one packed plane.
  EXPECT_EQ(planes, c.colorFormat == host::kColorI420 ? 3 : 1);
  EXPECT_EQ(start, 0.0);
  // The frame period is held in whole 100-ns units.
  EXPECT_NEAR(duration, 1000.0 / fps, 1e-4);
  const int32_t bytesPerPixel = c.colorFormat == host::kColorI420 ? 1 : 3;
  for (int32_t p = 0; p < planes; ++p) {
    SCOPED_TRACE("plane " + std::to_string(p));
    const uint8_t* row = nullptr;
    int32_t pitch = 0, rows = 0;
    ASSERT_EQ(access->GetReadPlane(p, &row, &pitch, &rows), S_OK);
    EXPECT_NE(row, nullptr);
    // Chroma sizes round up, so a 5-pixel-wide frame needs 3 bytes in a chroma row. Plane 0 is
    // luma at one byte a pixel, or BGR at three.
    const int32_t rowBytes = p == 0 ? fw * bytesPerPixel : (fw + 1) / 2;
    // The pitch may be negative, for rows stored bottom-up, and may include padding, so its
    // magnitude is only bounded from below.
    EXPECT_GE(pitch < 0 ? -pitch : pitch, rowBytes);
    EXPECT_EQ(rows, p == 0 ? fh : (fh + 1) / 2);
  }
  const uint8_t* none = nullptr;
  int32_t pitch = 0, rows = 0;
  // Planes count from 0, so the plane count itself is the first index that must be refused.
  EXPECT_EQ(access->GetReadPlane(planes, &none, &pitch, &rows), platform::E_INVALIDARG);
}

TEST_P(HostAudio, FormatAndPcmBufferMatchThePeers) {
  const auto audio = probe.OfType("audio");
  int32_t tracks = -1;
  ASSERT_EQ(file->get_audioTracksCount(&tracks), S_OK);
  ASSERT_EQ(tracks, static_cast<int32_t>(audio.size()));
  for (int32_t t = 0; t < tracks; ++t) {
    SCOPED_TRACE("audio track " + std::to_string(t));
    const media::FfprobeStream& a = *audio[static_cast<size_t>(t)];
    // The track is chosen before its format and samples are read. The first buffer of every track
    // must start at 0, also after another track has been read in this loop.
    ASSERT_EQ(file->put_audioTrackNumber(t), S_OK);
    ComPtr<platform::IUnknown> object;
    ASSERT_EQ(file->get_audioFormat(object.Put()), S_OK);
    ComPtr<host::AudioFormatInfo> format = Ask<host::AudioFormatInfo>(object, host::IID_AudioFormatInfo);
    ASSERT_TRUE(format);
    platform::WAVEFORMATEX stored{};
    ASSERT_EQ(format->GetWaveFormat(&stored), S_OK);
    EXPECT_EQ(stored.nSamplesPerSec, a.sampleRate);
    EXPECT_EQ(stored.nChannels, a.channels);
    // The stored format keeps the tag of the compressed stream, while the buffer checked below is
    // PCM. Codecs other than the three named are expected to carry tag 1, plain PCM.
    const uint16_t tag = a.codecName == "mp3" ? 0x55 : a.codecName == "ac3" ? 0x2000
                         : a.codecName == "vorbis" ? 0x674F : 1;
    EXPECT_EQ(stored.wFormatTag, tag);

    constexpr int32_t kSamples = 1000;
    ComPtr<platform::IUnknown> buffer;
    ASSERT_EQ(file->ReadAudioSamples(kSamples, buffer.Put()), S_OK);
    ComPtr<host::PcmSampleInfo> pcm = Ask<host::PcmSampleInfo>(buffer, host::IID_PcmSampleInfo);
    ASSERT_TRUE(pcm);
    platform::WAVEFORMATEX w{};
    ASSERT_EQ(pcm->GetWaveFormat(&w), S_OK);
    const uint16_t channels = static_cast<uint16_t>(a.channels);
    EXPECT_EQ(w.wFormatTag, channels > 2 ? platform::WAVE_FORMAT_EXTENSIBLE : platform::WAVE_FORMAT_PCM);
    EXPECT_EQ(w.nChannels, channels);
    EXPECT_EQ(w.nSamplesPerSec, a.sampleRate);
    EXPECT_EQ(w.wBitsPerSample, 16);
    EXPECT_EQ(w.nBlockAlign, channels * 2);
    // 16-bit samples take two bytes each, so 44100 Hz stereo gives 176400 bytes a second.
    EXPECT_EQ(w.nAvgBytesPerSec, a.sampleRate * channels * 2u);
    const uint8_t* record = nullptr;
    int32_t recordBytes = 0;
    ASSERT_EQ(pcm->GetFormatRecord(&record, &recordBytes), S_OK);
    // A WAVEFORMATEX is 18 bytes; the extensible form adds 22 more, which makes 40.
    EXPECT_EQ(recordBytes, channels > 2 ? 40 : 18);
    if (channels > 2) {
      platform::WAVEFORMATEXTENSIBLE x{};
      // Copied, not cast, because a byte pointer promises no alignment for the struct.
      std::memcpy(&x, record, sizeof x);
      EXPECT_EQ(x.SubFormat, platform::KSDATAFORMAT_SUBTYPE_PCM);
      EXPECT_EQ(x.wValidBitsPerSample, 16);
    }
    const uint8_t* data = nullptr;
    int32_t bytes = 0;
    ASSERT_EQ(pcm->GetData(&data, &bytes), S_OK);
    // The count asked for is per channel: 1000 samples in stereo are 4000 bytes. A short first
    // buffer fails here.
    EXPECT_EQ(bytes, kSamples * channels * 2);
    double start = -1.0, duration = 0.0;
    pcm->GetStartTime(&start);
    pcm->GetDuration(&duration);
    EXPECT_EQ(start, 0.0);
    // In milliseconds: 1000 samples at 44100 Hz last about 22.676.
    EXPECT_NEAR(duration, kSamples * 1000.0 / a.sampleRate, 1e-9);
  }
}

// Builds a test name from the file name, since googletest refuses dots in names: "vorbis.ogg"
// becomes "vorbis_ogg". Two files that differ only in punctuation would get the same name, which
// googletest also refuses.
std::string CaseName(const testing::TestParamInfo<HostViewCase>& info) {
  std::string name;
  for (const char* p = info.param.file; *p != '\0'; ++p) {
    // isalnum is undefined for negative values, which a plain char can hold, hence the cast.
    name.push_back(std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_');
  }
  return name;
}

// The files whose audio ffprobe reads from the file itself.
std::vector<HostViewCase> AudioCases() {
  std::vector<HostViewCase> out;
  for (const HostViewCase& c : kCases) {
    if (!c.probeAvi) out.push_back(c);
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Files, HostVideo, testing::ValuesIn(kCases), CaseName);
INSTANTIATE_TEST_SUITE_P(Files, HostAudio, testing::ValuesIn(AudioCases()), CaseName);

}  // namespace
