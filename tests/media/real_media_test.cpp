// The catalogue of real files made by ffmpeg and ogmmerge, against what
// ffprobe, ogminfo, a libogg page walk and the SRT sources say about them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include "container/media_catalogue.h"
#include "container/ogm.h"
#include "media_oracles.h"
#include "norvogmfile3/wide_string.h"

namespace {

using container::COgm;
using container::MediaCatalogue;

constexpr double kUnitsPerSecond = 10000000.0;
constexpr int64_t kUnitsPerMs = 10000;

enum class Dir { Made, Samples };

struct MediaCase {
  const char* name;
  Dir dir;
  const char* file;
  const char* videoCodec;  // ffprobe's codec_name, or nullptr for no video
  std::vector<const char*> audioCodecs;  // in the order of their first pages
  std::vector<const char*> srts;         // the sources of the text tracks
};

// Test names and messages show the file, not the bytes of the case.
void PrintTo(const MediaCase& c, std::ostream* os) { *os << c.file; }

const std::vector<MediaCase>& Cases() {
  static const std::vector<MediaCase> cases = {
      {"XvidMp3Srt", Dir::Made, "xvid_mp3_srt.ogm", "mpeg4", {"mp3"}, {"xvid_mp3_srt.srt"}},
      {"TwoAudioTwoText", Dir::Made, "two_audio_two_text.ogm", "mpeg4", {"mp3", "ac3"},
       {"two_audio_two_text.1.srt", "two_audio_two_text.2.srt"}},
      {"TheoraVorbis", Dir::Made, "theora_vorbis.ogv", "theora", {"vorbis"}, {}},
      {"VorbisOnly", Dir::Made, "vorbis.ogg", nullptr, {"vorbis"}, {}},
      {"Demo", Dir::Samples, "demo.ogm", "mpeg4", {"mp3", "ac3"}, {"demo.srt"}},
  };
  return cases;
}

// The made files are in the folder the fixture wrote them to; the demo is
// in the source tree.
std::string DirOf(Dir d) {
  if (d == Dir::Samples) return NORV_SAMPLES_DIR;
  const char* v = std::getenv("NORV_MEDIA_DIR");
  return v != nullptr ? std::string(v) : std::string();
}

uint32_t FormatTagOf(const std::string& codec) {
  if (codec == "mp3") return 0x0055;
  if (codec == "ac3") return 0x2000;
  if (codec == "vorbis") return 0x674F;
  return 0;
}

// Everything known about one file, gathered once per process.
struct Observed {
  std::string path;
  MediaCatalogue catalogue;
  std::unique_ptr<COgm> ogm;
  bool opened = false;
  bool scanned = false;
  media::FfprobeInfo ffprobe;
  media::OgminfoInfo ogminfo;
  media::OggWalk walk;
  std::vector<int32_t> audioSerials;  // from the walk, in first-page order
  std::vector<int32_t> textSerials;
  int32_t videoSerial = -1;
};

const Observed& Observe(const MediaCase& c) {
  static std::map<std::string, std::unique_ptr<Observed>> cache;
  auto it = cache.find(c.name);
  if (it != cache.end()) return *it->second;
  auto o = std::make_unique<Observed>();
  o->path = DirOf(c.dir) + "/" + c.file;
  o->ogm = std::make_unique<COgm>(&o->catalogue);
  const std::u16string wide = platform::WideFromUtf8(o->path);
  o->opened = o->ogm->Open(wide.c_str());
  o->scanned = o->opened && o->ogm->Scan(nullptr) == container::ScanOutcome::Finished;
  o->ffprobe = media::RunFfprobe(o->path);
  o->ogminfo = media::RunOgminfo(o->path);
  o->walk = media::WalkOgg(o->path);
  o->audioSerials = o->walk.SerialsOf(media::IsAudioKind);
  o->textSerials = o->walk.SerialsOf(media::IsTextKind);
  const std::vector<int32_t> videos = o->walk.SerialsOf(media::IsVideoKind);
  if (!videos.empty()) o->videoSerial = videos.front();

  return *(cache[c.name] = std::move(o));
}

class RealMedia : public ::testing::TestWithParam<MediaCase> {
 protected:
  void SetUp() override {
    ASSERT_FALSE(DirOf(GetParam().dir).empty())
        << "NORV_MEDIA_DIR must name the folder of the made media";
    o = &Observe(GetParam());
    ASSERT_TRUE(o->opened) << o->path;
    ASSERT_TRUE(o->scanned) << o->path;
    ASSERT_TRUE(o->walk.ok) << o->path;
    // Every stream of these files is one that ffprobe and our scan both know.
    ASSERT_EQ(o->ffprobe.streams.size(), o->walk.bosOrder.size());
  }
  const MediaCatalogue& Cat() const { return o->catalogue; }
  const COgm& Ogm() const { return *o->ogm; }
  const Observed* o = nullptr;
};

TEST_P(RealMedia, TracksMatchFfprobe) {
  const MediaCase& c = GetParam();
  const media::FfprobeInfo& ff = o->ffprobe;

  ASSERT_EQ(ff.Count("video"), c.videoCodec != nullptr ? 1 : 0);
  ASSERT_EQ(ff.Count("audio"), static_cast<int>(c.audioCodecs.size()));
  ASSERT_EQ(ff.Count("subtitle"), static_cast<int>(c.srts.size()));
  EXPECT_EQ(Ogm().VideoSerial() != -1, c.videoCodec != nullptr);
  ASSERT_EQ(Cat().AudioCount(), c.audioCodecs.size());
  ASSERT_EQ(Cat().TextCount(), c.srts.size());

  if (c.videoCodec != nullptr) {
    const media::FfprobeStream& v = *ff.OfType("video").front();
    EXPECT_EQ(v.codecName, c.videoCodec);
    EXPECT_EQ(Ogm().VideoSerial(), o->videoSerial);
    // OGM video carries its FourCC, which ffprobe reports as the codec tag;
    // Theora has none in the file, and the catalogue names it THEO.
    const std::string fourcc = v.codecName == "theora" ? "THEO" : v.codecTag;
    EXPECT_EQ(fourcc.size(), 4u);
    uint32_t expected = 0;
    for (int i = 3; i >= 0; --i) {
      expected = (expected << 8) | static_cast<unsigned char>(fourcc[static_cast<size_t>(i)]);
    }
    EXPECT_EQ(Cat().FourCC(), expected) << "ffprobe tag " << fourcc;
    EXPECT_EQ(Cat().Width(), v.width);
    EXPECT_EQ(Cat().Height(), v.height);
    if (v.codecName == "theora") {
      // The display aspect ratio of the Theora header, reduced.
      EXPECT_EQ(Cat().AspectX(), v.aspectX);
      EXPECT_EQ(Cat().AspectY(), v.aspectY);
    } else {
      // An OGM video header has no aspect ratio: the catalogue keeps 0:0
      // where ffprobe derives one from the picture size and square pixels.
      EXPECT_EQ(Cat().AspectX(), 0);
      EXPECT_EQ(Cat().AspectY(), 0);
    }
    ASSERT_GT(v.frameRateDen, 0);
    EXPECT_EQ(Cat().FrameRate(), static_cast<float>(static_cast<double>(v.frameRateNum) /
                                                    static_cast<double>(v.frameRateDen)));
  }

  const auto audio = ff.OfType("audio");
  for (uint32_t i = 0; i < Cat().AudioCount(); ++i) {
    SCOPED_TRACE("audio track " + std::to_string(i));
    const media::FfprobeStream& a = *audio[i];
    EXPECT_EQ(a.codecName, c.audioCodecs[i]);
    // Tracks come in the order of their first pages.
    EXPECT_EQ(Ogm().AudioSerial(i), o->audioSerials[i]);
    EXPECT_EQ(Cat().AudioFormatTag(i), FormatTagOf(a.codecName));
    EXPECT_EQ(Cat().AudioIsVorbis(i), a.codecName == "vorbis");
    EXPECT_EQ(Cat().AudioSampleRate(i), a.sampleRate);
    EXPECT_EQ(Cat().AudioChannels(i), a.channels);
  }
  for (uint32_t i = 0; i < Cat().TextCount(); ++i) {
    EXPECT_EQ(Ogm().TextSerial(i), o->textSerials[i]) << "text track " << i;
  }
}

TEST_P(RealMedia, TracksMatchOgminfo) {
  const media::OgminfoInfo& og = o->ogminfo;
  size_t matched = 0;
  if (Ogm().VideoSerial() != -1) {
    auto it = og.streams.find(Ogm().VideoSerial());
    if (Ogm().VideoIsTheora()) {
      // ogminfo knows OGM and Vorbis streams only: Theora is "of an unknown
      // type" to it. Its byte count is checked against the page walk.
      EXPECT_TRUE(it == og.streams.end());
      EXPECT_EQ(og.unknownStreams, 1) << og.raw;
    } else {
      ASSERT_TRUE(it != og.streams.end()) << og.raw;
      const media::OgminfoStream& v = it->second;
      ++matched;
      EXPECT_EQ(v.kind, 'v');
      EXPECT_EQ(v.fourcc.size(), 4u);
      uint32_t fourcc = 0;
      for (int i = 3; i >= 0; --i) {
        fourcc = (fourcc << 8) | static_cast<unsigned char>(v.fourcc[static_cast<size_t>(i)]);
      }
      EXPECT_EQ(Cat().FourCC(), fourcc) << v.fourcc;
      EXPECT_EQ(Cat().Width(), v.width);
      EXPECT_EQ(Cat().Height(), v.height);
      EXPECT_NEAR(Cat().FrameRate(), v.fps, 0.0005);
      ASSERT_TRUE(v.hasSize) << og.raw;
      // "stream size" counts every packet of the stream, headers included.
      EXPECT_EQ(Cat().VideoBytes(), v.bytes);
    }
  }
  for (uint32_t i = 0; i < Cat().AudioCount(); ++i) {
    SCOPED_TRACE("audio track " + std::to_string(i));
    auto it = og.streams.find(Ogm().AudioSerial(i));
    ASSERT_TRUE(it != og.streams.end()) << og.raw;
    const media::OgminfoStream& a = it->second;
    ++matched;
    EXPECT_EQ(a.kind, 'a');
    EXPECT_EQ(Cat().AudioIsVorbis(i), a.vorbis);
    if (!a.vorbis) {
      EXPECT_EQ(Cat().AudioFormatTag(i), a.formatTag);
      EXPECT_EQ(Cat().AudioBitsPerSample(i), a.bitsPerSample);
    }
    EXPECT_EQ(Cat().AudioChannels(i), a.channels);
    EXPECT_EQ(Cat().AudioSampleRate(i), a.sampleRate);
    ASSERT_TRUE(a.hasSize) << og.raw;
    EXPECT_EQ(Cat().AudioBytes(i), a.bytes);
  }
  for (uint32_t i = 0; i < Cat().TextCount(); ++i) {
    auto it = og.streams.find(Ogm().TextSerial(i));
    ASSERT_TRUE(it != og.streams.end()) << "text track " << i << "\n" << og.raw;
    EXPECT_EQ(it->second.kind, 't');
    ++matched;
  }
  // ogminfo saw no track that the catalogue lacks.
  EXPECT_EQ(og.streams.size(), matched) << og.raw;
}

TEST_P(RealMedia, ByteCountsAndBitRates) {
  // Byte counts: the sum of the packet lengths our page walk reassembled.
  if (Ogm().VideoSerial() != -1) {
    const media::WalkStream& v = o->walk.streams.at(Ogm().VideoSerial());
    EXPECT_EQ(Cat().VideoBytes(), v.packetBytes);
  }
  for (uint32_t i = 0; i < Cat().AudioCount(); ++i) {
    const media::WalkStream& a = o->walk.streams.at(Ogm().AudioSerial(i));
    EXPECT_EQ(Cat().AudioBytes(i), a.packetBytes) << "audio track " << i;
  }

  // Bit rates are measured over the catalogue's durations: bytes × 8 / seconds,
  // rounded. Where the duration agrees with ogminfo's length to the
  // millisecond, its kbit/s (three decimals) must agree too.
  auto rate = [](uint64_t bytes, int64_t duration) {
    if (duration == 0) return int64_t{0};
    return static_cast<int64_t>(static_cast<double>(bytes) * 8.0 /
                                    (static_cast<double>(duration) / kUnitsPerSecond) +
                                0.5);
  };
  auto agreesWithOgminfo = [&](int32_t serial, int64_t duration, int32_t bitRate) {
    auto it = o->ogminfo.streams.find(serial);
    if (it == o->ogminfo.streams.end() || !it->second.hasSize) return;
    if (std::llabs(duration - std::llround(it->second.lengthSeconds * kUnitsPerSecond)) >
        kUnitsPerMs)
      return;
    EXPECT_NEAR(bitRate, it->second.kbitPerSecond * 1000.0, 1.0) << "serial " << serial;
  };
  if (Ogm().VideoSerial() != -1) {
    EXPECT_EQ(Cat().BitRate(),
              rate(o->walk.streams.at(Ogm().VideoSerial()).packetBytes, Cat().Duration()));
    agreesWithOgminfo(Ogm().VideoSerial(), Cat().Duration(), Cat().BitRate());
  } else {
    EXPECT_EQ(Cat().BitRate(), 0);
  }
  for (uint32_t i = 0; i < Cat().AudioCount(); ++i) {
    const int32_t serial = Ogm().AudioSerial(i);
    EXPECT_EQ(Cat().AudioBitRate(i),
              rate(o->walk.streams.at(serial).packetBytes, Cat().AudioDuration(i)))
        << "audio track " << i;
    agreesWithOgminfo(serial, Cat().AudioDuration(i), Cat().AudioBitRate(i));
  }
}

// The number of frames a video stream holds: its data packets, the empty
// ones that repeat a picture included.
int64_t VideoFrames(const media::WalkStream& w) {
  int64_t n = 0;
  for (const media::WalkPacket& p : w.packetList) {
    const uint8_t first = p.bytes.empty() ? 0 : static_cast<uint8_t>(p.bytes[0]);
    const bool header = w.kind == media::StreamKind::Theora ? (first & 0x80) != 0 : (first & 7) != 0;
    if (p.bytes.empty() || !header) ++n;
  }
  return n;
}

TEST_P(RealMedia, VideoDurationIsItsFrames) {
  if (Ogm().VideoSerial() == -1) {
    EXPECT_EQ(Cat().Duration(), 0);
    return;
  }
  const media::FfprobeStream& v = *o->ffprobe.OfType("video").front();
  ASSERT_GT(v.frameRateNum, 0);
  const double period = kUnitsPerSecond * static_cast<double>(v.frameRateDen) / static_cast<double>(v.frameRateNum);
  // Every frame lasts one period: the video lasts as many periods as it
  // has frames, however its frames are spread over pages.
  const int64_t frames = VideoFrames(o->walk.streams.at(Ogm().VideoSerial()));
  EXPECT_NEAR(static_cast<double>(Cat().Duration()), static_cast<double>(frames) * period, 1.0);
  // The peers time the video by its last granule position, the start (or
  // for Theora the end) of its last frame: within one frame of ours.
  ASSERT_TRUE(v.duration.has_value());
  EXPECT_NEAR(static_cast<double>(Cat().Duration()), *v.duration * kUnitsPerSecond, period + 1.0);
  auto og = o->ogminfo.streams.find(Ogm().VideoSerial());
  if (og != o->ogminfo.streams.end()) {
    EXPECT_NEAR(static_cast<double>(Cat().Duration()), og->second.lengthSeconds * kUnitsPerSecond,
                period + 1.0);
  }
}

TEST_P(RealMedia, AudioDurationsMatchPeers) {
  const auto ff = o->ffprobe.OfType("audio");
  for (uint32_t i = 0; i < Cat().AudioCount(); ++i) {
    SCOPED_TRACE("audio track " + std::to_string(i));
    const int32_t serial = Ogm().AudioSerial(i);
    // A track lasts as long as its samples. The peers take the last
    // granule position, which ogmmerge puts at the start of the page's last
    // packet: within one codec frame (at most 2048 samples) of ours.
    const double frame = 2048.0 * kUnitsPerSecond / static_cast<double>(Cat().AudioSampleRate(i));
    ASSERT_TRUE(ff[i]->duration.has_value());
    EXPECT_NEAR(static_cast<double>(Cat().AudioDuration(i)), *ff[i]->duration * kUnitsPerSecond, frame);
    EXPECT_GE(static_cast<double>(Cat().AudioDuration(i)) + kUnitsPerMs, *ff[i]->duration * kUnitsPerSecond);
    auto og = o->ogminfo.streams.find(serial);
    ASSERT_TRUE(og != o->ogminfo.streams.end());
    EXPECT_NEAR(static_cast<double>(Cat().AudioDuration(i)),
                og->second.lengthSeconds * kUnitsPerSecond, frame);
  }
}

TEST_P(RealMedia, TextDurationsEndWithTheLastCue) {
  const MediaCase& c = GetParam();
  const auto ff = o->ffprobe.OfType("subtitle");
  // ogmmerge starts every text stream with a granule-0 packet; that is no
  // restart of its times, so they stay its granules, in milliseconds.
  EXPECT_EQ(Ogm().TextZeroMark(), 0);
  EXPECT_EQ(Ogm().TextTimeOffset(), 0);
  for (uint32_t i = 0; i < Cat().TextCount(); ++i) {
    SCOPED_TRACE("text track " + std::to_string(i));
    // A text track lasts until its last cue ends, as the SRT says. The last
    // granule is that cue's start (ogmmerge writes no packet for its end),
    // which ogminfo's length and ffprobe's last packet give: the duration
    // less the cue's length. (ffprobe's stream duration for OGM text is
    // the whole file's duration, so it is not used.)
    const std::vector<media::SrtCue> cues = media::ReadSrt(DirOf(c.dir) + "/" + c.srts[i]);
    ASSERT_FALSE(cues.empty());
    EXPECT_EQ(Cat().TextDuration(i), cues.back().endMs);
    const int64_t lastStart = Cat().TextDuration(i) - (cues.back().endMs - cues.back().startMs);
    auto og = o->ogminfo.streams.find(Ogm().TextSerial(i));
    ASSERT_TRUE(og != o->ogminfo.streams.end());
    EXPECT_NEAR(static_cast<double>(lastStart), og->second.lengthSeconds * 1000.0, 1.0);
    ASSERT_TRUE(ff[i]->lastPacketPts.has_value());
    ASSERT_EQ(ff[i]->timeBaseNum, 1);
    ASSERT_EQ(ff[i]->timeBaseDen, 1000);
    EXPECT_EQ(lastStart, *ff[i]->lastPacketPts);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, RealMedia, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<MediaCase>& p) {
                           return std::string(p.param.name);
                         });

}  // namespace
