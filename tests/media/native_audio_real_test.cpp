// Opus, FLAC and Speex in Ogg from their own encoders and from ffmpeg,
// through the component with our host media library behind it: the format
// record, the whole decode and the samples after seeks against the codecs'
// reference decoders (opusdec, flac -d, speexdec), and what
// `ogmread audio --compressed` writes read back by those same tools.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "component_probe.h"
#include <norvogmfile3/norvogmfile3.h>
#include "media_oracles.h"
#include "norvogmfile3/media_records.h"
#include "scratch_dir.h"

namespace {

using media::Component;
using media::MediaPath;
using platform::ComPtr;
using platform::S_OK;

enum class Reference { Opusdec, Flac, Speexdec };

struct NativeCase {
  const char* name;
  const char* file;  // the audio alone; FILE_v.ogv holds it beside a video
  uint16_t tag;
  int channels;
  uint32_t rate;
  Reference reference;
  // Most a sample may differ from the reference's after a seek (a decoder
  // started part way has settled within the pre-roll, not always to the
  // bit: Opus and Speex differed by up to 4 LSB here).
  int seekTolerance;
};

std::ostream& operator<<(std::ostream& os, const NativeCase& c) { return os << c.name; }

const std::filesystem::path& Scratch() { return media::ScratchDir("norv_native_audio_"); }

std::vector<int16_t> ReadRaw(const std::string& path) {
  const std::string bytes = media::ReadWholeFile(path);
  std::vector<int16_t> out(bytes.size() / 2);
  std::memcpy(out.data(), bytes.data(), out.size() * 2);
  return out;
}

// The samples of a WAV file's data chunk.
std::vector<int16_t> ReadWav(const std::string& path) {
  const std::string bytes = media::ReadWholeFile(path);
  for (size_t at = 12; at + 8 <= bytes.size();) {
    uint32_t size = 0;
    std::memcpy(&size, bytes.data() + at + 4, 4);
    if (bytes.compare(at, 4, "data") == 0) {
      const size_t n = std::min<size_t>(size, bytes.size() - at - 8) / 2;
      std::vector<int16_t> out(n);
      std::memcpy(out.data(), bytes.data() + at + 8, n * 2);
      return out;
    }
    at += 8 + size + (size & 1);
  }
  return {};
}

// The file beside a video.
std::string WithVideo(const NativeCase& c) {
  const std::string file = c.file;
  return MediaPath(file.substr(0, file.rfind('.')) + "_v.ogv");
}

// The reference decoder's 16-bit samples of a file (Opus at 48 kHz,
// undithered, as the component decodes it; in a WAV file, so that more than
// two channels come in the WAVE order).
std::vector<int16_t> ReferencePcm(Reference ref, const std::string& path, const std::string& tag) {
  const std::string out = (Scratch() / (tag + ".raw")).string();
  std::vector<std::string> argv;
  switch (ref) {
    case Reference::Opusdec:
      argv = {"opusdec", "--quiet", "--rate", "48000", "--no-dither", path, out + ".wav"};
      break;
    case Reference::Flac:
      argv = {"flac", "-s", "-d", "-f", "--ogg", "--force-raw-format", "--endian=little", "--sign=signed",
              "-o", out, path};
      break;
    case Reference::Speexdec:
      argv = {"speexdec", path, out};
      break;
  }
  const media::CommandResult r = media::Run(argv);
  EXPECT_EQ(r.exitCode, 0) << argv[0] << " on " << path;
  return ref == Reference::Opusdec ? ReadWav(out + ".wav") : ReadRaw(out);
}

int WorstDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b, size_t from = 0) {
  int worst = 0;
  for (size_t i = 0; i < a.size() && from + i < b.size(); ++i) {
    worst = std::max(worst, std::abs(static_cast<int>(a[i]) - static_cast<int>(b[from + i])));
  }
  return worst;
}

class NativeAudio : public testing::TestWithParam<NativeCase> {};

// The format record names the codec and the decoded audio's shape; the
// whole decode is the reference decoder's, sample for sample, pre-skip and
// end trim included, and the duration says as much.
TEST_P(NativeAudio, DecodesAsTheReferenceDecoder) {
  const NativeCase& c = GetParam();
  const std::vector<int16_t> reference = ReferencePcm(c.reference, MediaPath(c.file), c.name);
  ASSERT_FALSE(reference.empty());
  Component file;
  ASSERT_TRUE(file.Open(MediaPath(c.file))) << std::hex << file.hr;
  int32_t tracks = 0;
  ASSERT_EQ(file->get_audioTracksCount(&tracks), S_OK);
  ASSERT_EQ(tracks, 1);

  ComPtr<platform::IUnknown> object;
  ASSERT_EQ(file->get_audioFormat(object.Put()), S_OK);
  ComPtr<host::AudioFormatInfo> format;
  ASSERT_TRUE(object);
  ASSERT_EQ(object->QueryInterface(host::IID_AudioFormatInfo, format.PutVoid()), S_OK);
  platform::WAVEFORMATEX w{};
  ASSERT_EQ(format->GetWaveFormat(&w), S_OK);
  EXPECT_EQ(w.wFormatTag, c.tag);
  EXPECT_EQ(w.nChannels, c.channels);
  EXPECT_EQ(w.nSamplesPerSec, c.rate);
  EXPECT_EQ(w.wBitsPerSample, 16);

  int channels = 0;
  uint32_t rate = 0;
  const std::vector<int16_t> got = file.AllAudio(4410, &channels, &rate);
  EXPECT_EQ(channels, c.channels);
  EXPECT_EQ(rate, c.rate);
  EXPECT_EQ(got.size(), reference.size());
  EXPECT_EQ(WorstDifference(got, reference), 0);

  double duration = 0.0;
  ASSERT_EQ(file->get_audioDuration(&duration), S_OK);
  const double samples = static_cast<double>(reference.size()) / c.channels;
  EXPECT_NEAR(duration, samples * 1000.0 / c.rate, 0.01);
}

// After Seek(t) the first sample handed out is sample round(t * rate / 1000)
// of the reference decode, and the ones after it follow. (A file is sought
// by its video: the audio is merged with one.)
TEST_P(NativeAudio, SeeksAreSampleExact) {
  const NativeCase& c = GetParam();
  const std::vector<int16_t> reference = ReferencePcm(c.reference, MediaPath(c.file), c.name);
  ASSERT_FALSE(reference.empty());
  Component file;
  ASSERT_TRUE(file.Open(WithVideo(c))) << std::hex << file.hr;
  const double durationMs = static_cast<double>(reference.size()) / c.channels * 1000.0 / c.rate;
  const int32_t count = static_cast<int32_t>(c.rate / 100);  // 10 ms
  for (const double t : {0.0, 1.0, 123.4, 500.0, 777.7, durationMs - 20.0, 250.0}) {
    if (t + 10.0 > durationMs) continue;
    SCOPED_TRACE("Seek(" + std::to_string(t) + ")");
    ASSERT_EQ(file->Seek(t), S_OK);
    const int64_t first = static_cast<int64_t>(std::floor(t * c.rate / 1000.0 + 0.5));
    double now = -1.0;
    file->get_audioCurrentTime(&now);
    EXPECT_NEAR(now, static_cast<double>(first) * 1000.0 / c.rate, 1e-6);
    const std::vector<int16_t> got = file.Samples(count);
    ASSERT_EQ(got.size(), static_cast<size_t>(count) * static_cast<size_t>(c.channels));
    EXPECT_LE(WorstDifference(got, reference, static_cast<size_t>(first) * static_cast<size_t>(c.channels)),
              c.seekTolerance);
  }
}

// `ogmread info` names the codec, and what `ogmread audio --compressed`
// writes is a file of the codec's own: its tools check it and decode it to
// the reference decode of the original.
TEST_P(NativeAudio, CompressedExportIsReadByItsOwnTools) {
  const NativeCase& c = GetParam();
  const media::CommandResult info = media::Run({OGMREAD_PATH, "info", MediaPath(c.file)});
  ASSERT_EQ(info.exitCode, 0);
  const char* name = c.reference == Reference::Opusdec ? "Opus" : c.reference == Reference::Flac ? "FLAC" : "Speex";
  EXPECT_NE(info.out.find(std::string("Audio 0: ") + name), std::string::npos) << info.out;

  const std::string out = (Scratch() / (std::string(c.name) + ".export")).string();
  ASSERT_EQ(media::Run({OGMREAD_PATH, "audio", "--compressed", MediaPath(c.file), "-o", out}).exitCode, 0);
  switch (c.reference) {
    case Reference::Opusdec:
      EXPECT_EQ(media::Run({"opusinfo", out}).exitCode, 0);
      break;
    case Reference::Flac:
      EXPECT_EQ(media::Run({"flac", "-s", "-t", "--ogg", out}).exitCode, 0);
      break;
    case Reference::Speexdec:
      break;
  }
  const std::vector<int16_t> original = ReferencePcm(c.reference, MediaPath(c.file), std::string(c.name) + "_o");
  const std::vector<int16_t> exported = ReferencePcm(c.reference, out, std::string(c.name) + "_e");
  ASSERT_FALSE(original.empty());
  EXPECT_EQ(exported.size(), original.size());
  EXPECT_EQ(WorstDifference(exported, original), 0);
}

// Opus from opusenc and ffmpeg at 48 and 16 kHz (decoded at 48 kHz, as
// Opus is), mono, stereo and 5.1; a stream whose one audio page ends it.
const NativeCase kOpus[] = {
    {"OpusencStereo48k", "op_enc48.opus", 0x704F, 2, 48000, Reference::Opusdec, 8},
    {"OpusencMono16k", "op_enc16m.opus", 0x704F, 1, 48000, Reference::Opusdec, 8},
    {"Opusenc51", "op_enc51.opus", 0x704F, 6, 48000, Reference::Opusdec, 8},
    {"OpusencOnePage", "op_short.opus", 0x704F, 2, 48000, Reference::Opusdec, 8},
    {"FfmpegStereo48k", "op_ff48.opus", 0x704F, 2, 48000, Reference::Opusdec, 8},
    {"FfmpegMono16k", "op_ff16m.ogg", 0x704F, 1, 48000, Reference::Opusdec, 8},
    {"Ffmpeg51", "op_ff51.opus", 0x704F, 6, 48000, Reference::Opusdec, 8},
};
INSTANTIATE_TEST_SUITE_P(Opus, NativeAudio, testing::ValuesIn(kOpus),
                         [](const testing::TestParamInfo<NativeCase>& i) { return std::string(i.param.name); });

// FLAC from flac --ogg and ffmpeg, stereo and 5.1: lossless, so exact
// after seeks too.
const NativeCase kFlac[] = {
    {"FlacOgg", "fl_enc.oga", 0xF1AC, 2, 44100, Reference::Flac, 0},
    {"FfmpegStereo", "fl_ff.oga", 0xF1AC, 2, 44100, Reference::Flac, 0},
    {"Ffmpeg51", "fl_ff51.oga", 0xF1AC, 6, 48000, Reference::Flac, 0},
};
INSTANTIATE_TEST_SUITE_P(Flac, NativeAudio, testing::ValuesIn(kFlac),
                         [](const testing::TestParamInfo<NativeCase>& i) { return std::string(i.param.name); });

// Speex from speexenc (narrowband, wideband, ultra-wideband stereo) and
// ffmpeg's libspeex.
const NativeCase kSpeex[] = {
    {"SpeexencWideband", "sp_wb.spx", 0xA109, 1, 16000, Reference::Speexdec, 8},
    {"SpeexencNarrowband", "sp_nb.spx", 0xA109, 1, 8000, Reference::Speexdec, 8},
    {"SpeexencUltraStereo", "sp_uwb2.spx", 0xA109, 2, 32000, Reference::Speexdec, 8},
    {"FfmpegLibspeex", "sp_ff.spx", 0xA109, 1, 16000, Reference::Speexdec, 8},
};
INSTANTIATE_TEST_SUITE_P(Speex, NativeAudio, testing::ValuesIn(kSpeex),
                         [](const testing::TestParamInfo<NativeCase>& i) { return std::string(i.param.name); });

// A Theora file with FLAC audio opens with its audio, and FLAC being
// lossless the audio is its source's samples.
TEST(NativeAudioFiles, TheoraWithFlacOpensWithItsAudio) {
  Component file;
  ASSERT_TRUE(file.Open(MediaPath("theora_flac.ogv"))) << std::hex << file.hr;
  int32_t tracks = 0;
  ASSERT_EQ(file->get_audioTracksCount(&tracks), S_OK);
  ASSERT_EQ(tracks, 1);
  int channels = 0;
  uint32_t rate = 0;
  const std::vector<int16_t> got = file.AllAudio(4410, &channels, &rate);
  const std::vector<int16_t> source = media::FfmpegPcm(MediaPath("theora_flac.wav"), 0);
  EXPECT_EQ(channels, 2);
  EXPECT_EQ(rate, 44100u);
  EXPECT_EQ(got.size(), source.size());
  EXPECT_EQ(WorstDifference(got, source), 0);
  EXPECT_FALSE(file.AllPictures().empty());
}

// A chained Opus file (two opusenc files one after the other): its first
// track opens with the first link's audio, decoded as opusdec decodes that
// link alone.
TEST(NativeAudioFiles, ChainedOpusStartsWithItsFirstLink) {
  const std::vector<int16_t> link = ReferencePcm(Reference::Opusdec, MediaPath("op_enc48.opus"), "link1");
  ASSERT_FALSE(link.empty());
  Component file;
  ASSERT_TRUE(file.Open(MediaPath("op_chain.opus"))) << std::hex << file.hr;
  int channels = 0;
  uint32_t rate = 0;
  const std::vector<int16_t> got = file.AllAudio(4800, &channels, &rate);
  EXPECT_EQ(channels, 2);
  ASSERT_GE(got.size(), link.size());
  EXPECT_EQ(WorstDifference(std::vector<int16_t>(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(link.size())),
                            link),
            0);
}

// A file whose one video is VP8 (ffmpeg's) opens with its Opus audio; the
// track catalogue and `ogmread info` name the video and why it is not read.
// A file of VP8 alone is refused as "File format error.", and ogmread says
// what it found.
TEST(NativeAudioFiles, SkippedStreamsAreNamed) {
  Component file;
  ASSERT_TRUE(file.Open(MediaPath("vp8_opus.ogv"))) << std::hex << file.hr;
  ComPtr<component::ITrackCatalogue> catalogue;
  ASSERT_EQ(file->QueryInterface(component::IID_ITrackCatalogue, catalogue.PutVoid()), S_OK);
  int32_t count = -1;
  ASSERT_EQ(catalogue->GetSkippedCount(&count), S_OK);
  ASSERT_EQ(count, 1);
  int32_t serial = 0;
  int32_t size = 0;
  ASSERT_EQ(catalogue->GetSkipped(0, &serial, nullptr, 0, &size), S_OK);
  std::string text(static_cast<size_t>(size), '\0');
  ASSERT_EQ(catalogue->GetSkipped(0, &serial, reinterpret_cast<uint8_t*>(text.data()), size, &size), S_OK);
  EXPECT_EQ(text, "VP8 video is not supported");
  EXPECT_EQ(catalogue->GetSkipped(1, &serial, nullptr, 0, &size), platform::E_INVALIDARG);
  int32_t tracks = 0;
  ASSERT_EQ(file->get_audioTracksCount(&tracks), S_OK);
  EXPECT_EQ(tracks, 1);

  const media::CommandResult info = media::Run({OGMREAD_PATH, "info", MediaPath("vp8_opus.ogv")});
  EXPECT_EQ(info.exitCode, 0);
  EXPECT_NE(info.out.find("Skipped: VP8 video is not supported (serial " + std::to_string(serial) + ")"),
            std::string::npos)
      << info.out;

  Component alone;
  EXPECT_FALSE(alone.Open(MediaPath("vp8.ogv")));
  EXPECT_EQ(alone.hr, component::NORV_E_FILE_FORMAT);
  const media::CommandResult refused = media::Run({OGMREAD_PATH, "info", MediaPath("vp8.ogv")}, true);
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.out.find("File format error. VP8 video is not supported."), std::string::npos) << refused.out;
}

}  // namespace
