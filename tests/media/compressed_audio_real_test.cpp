// CompressedAudio on real files, driven as a host drives the component:
// reads by count cut the track's compressed bytes as if they were PCM, a
// read of 0 hands out one piece behind the track's own format record, and
// what comes out, put together, is the track's byte stream as the container
// layer reads it. Switching CompressedAudio off
// gives PCM again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "component_probe.h"
#include "container/media_catalogue.h"
#include "container/ogm.h"
#include "norvogmfile3/host_ids.h"
#include "norvogmfile3/media_samples.h"
#include "media_oracles.h"
#include "scratch_dir.h"
#include "norvogmfile3/wide_string.h"

namespace {

using media::Component;
using media::MediaPath;
using platform::ComPtr;

struct TrackCase {
  const char* name;
  const char* file;
  int track;
  uint16_t formatTag;  // of the track's record
};

std::ostream& operator<<(std::ostream& os, const TrackCase& c) { return os << c.name; }

const TrackCase kTracks[] = {
    {"Mp3Stereo", "xvid_mp3_srt.ogm", 0, 0x55},
    {"Mp3Mono", "two_audio_two_text.ogm", 0, 0x55},
    {"Ac3", "two_audio_two_text.ogm", 1, 0x2000},
    {"Ac3BesidePcm", "tl_bframes.ogm", 0, 0x2000},
    {"Pcm", "tl_bframes.ogm", 1, 1},
    {"Vorbis", "theora_vorbis.ogv", 0, 0x674F},
};

// The track's byte stream as the container layer reads it: OGM payloads
// back to back, Vorbis re-packaged behind its headers.
std::string TrackStream(const TrackCase& c) {
  container::MediaCatalogue catalogue;
  container::COgm ogm(&catalogue);
  const std::u16string path = platform::WideFromUtf8(MediaPath(c.file));
  EXPECT_TRUE(ogm.Open(path.c_str()));
  EXPECT_EQ(ogm.Scan(nullptr), container::ScanOutcome::Finished);
  EXPECT_TRUE(ogm.SelectAudioTrack(c.track));
  std::string bytes;
  uint8_t buffer[65536];
  for (;;) {
    const uint32_t got = ogm.ReadAudioBytes(buffer, sizeof buffer);
    if (got == 0) break;
    bytes.append(reinterpret_cast<const char*>(buffer), got);
  }
  return bytes;
}

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) { return U16(p) | (static_cast<uint32_t>(U16(p + 2)) << 16); }

// One buffer as the host sees it.
struct Buffer {
  bool present = false;
  std::vector<uint8_t> bytes;  // up to its length
  int32_t size = 0;
  bool hasStart = false;
  double start = 0.0;
  double duration = 0.0;
  uint16_t Tag() const { return U16(&bytes[0]); }
  uint16_t Channels() const { return U16(&bytes[2]); }
  uint32_t Rate() const { return U32(&bytes[4]); }
  uint16_t Bits() const { return U16(&bytes[14]); }
  size_t Record() const { return 18u + U16(&bytes[16]); }
};

Buffer Read(Component& file, int32_t count) {
  Buffer b;
  ComPtr<platform::IUnknown> object;
  EXPECT_EQ(file->ReadAudioSamples(count, object.Put()), platform::S_OK);
  if (!object) return b;
  b.present = true;
  ComPtr<host::AudioSample> sample;
  ComPtr<host::MediaSample> timed;
  EXPECT_EQ(object.As(host::IID_AudioSample, &sample), platform::S_OK);
  EXPECT_EQ(object.As(host::IID_MediaSample, &timed), platform::S_OK);
  if (!sample || !timed) return b;
  uint8_t* p = nullptr;
  int32_t length = 0;
  sample->GetPointer(&p);
  sample->GetLength(&length);
  sample->GetSize(&b.size);
  EXPECT_LE(length, b.size);
  if (p != nullptr && length > 0) b.bytes.assign(p, p + length);
  platform::VARIANT_BOOL has = platform::VARIANT_FALSE;
  timed->HasStartTime(&has);
  b.hasStart = has != platform::VARIANT_FALSE;
  timed->GetStartTime(&b.start);
  timed->GetDuration(&b.duration);
  return b;
}

double AudioTime(Component& file) {
  double ms = -1.0;
  EXPECT_EQ(file->get_audioCurrentTime(&ms), platform::S_OK);
  return ms;
}

class CompressedTrack : public testing::TestWithParam<TrackCase> {
 protected:
  void SetUp() override {
    const TrackCase& c = GetParam();
    const media::FfprobeInfo info = media::RunFfprobe(MediaPath(c.file));
    const auto audio = info.OfType("audio");
    ASSERT_LT(static_cast<size_t>(c.track), audio.size()) << c.file;
    channels = audio[static_cast<size_t>(c.track)]->channels;
    rate = audio[static_cast<size_t>(c.track)]->sampleRate;
    ASSERT_GT(channels, 0);
    ASSERT_LE(channels, 2) << "the cases expect the 18-byte PCM record";
    ASSERT_GT(rate, 0u);
    stream = TrackStream(c);
    ASSERT_FALSE(stream.empty());
  }
  void OpenCompressed(Component& file) {
    ASSERT_TRUE(file.Open(MediaPath(GetParam().file))) << std::hex << file.hr;
    if (GetParam().track != 0) {
      ASSERT_EQ(file->put_audioTrackNumber(GetParam().track), platform::S_OK);
    }
    ASSERT_EQ(file->put_CompressedAudio(platform::VARIANT_TRUE), platform::S_OK);
  }

  int channels = 0;
  uint32_t rate = 0;
  std::string stream;
};

// Every buffer starts with the PCM record and holds at most the bytes of
// the samples asked for, timed as that much PCM; together they are the
// track's bytes, and then nothing more comes.
TEST_P(CompressedTrack, ReadsByCountPutTogetherAreTheTrack) {
  const size_t frame = static_cast<size_t>(channels) * 2;
  for (const int32_t count : {100, 1001}) {
    SCOPED_TRACE("ReadAudioSamples(" + std::to_string(count) + ")");
    Component file;
    ASSERT_NO_FATAL_FAILURE(OpenCompressed(file));
    std::string got;
    double time = 0.0;
    for (int reads = 0;; ++reads) {
      ASSERT_LT(reads, 100000);
      const Buffer b = Read(file, count);
      if (!b.present) break;
      ASSERT_GE(b.bytes.size(), 18u);
      EXPECT_EQ(b.Tag(), 1);
      EXPECT_EQ(b.Channels(), channels);
      EXPECT_EQ(b.Rate(), rate);
      EXPECT_EQ(b.Bits(), 16);
      ASSERT_EQ(b.Record(), 18u);
      const size_t data = b.bytes.size() - 18;
      ASSERT_GT(data, 0u);
      EXPECT_LE(data, static_cast<size_t>(count) * frame);
      EXPECT_DOUBLE_EQ(b.start, time);
      EXPECT_DOUBLE_EQ(b.duration, static_cast<double>((data + frame - 1) / frame) * 1000.0 / rate);
      time += b.duration;
      got.append(reinterpret_cast<const char*>(b.bytes.data()) + 18, data);
    }
    EXPECT_EQ(got.size(), stream.size());
    EXPECT_TRUE(got == stream) << "the bytes handed out differ from the track's";
    EXPECT_DOUBLE_EQ(AudioTime(file), time);
    EXPECT_FALSE(Read(file, count).present);
    EXPECT_DOUBLE_EQ(AudioTime(file), time);
  }
}

// A read of 0 hands out one piece, whole (its length is its size), behind
// the track's own record, untimed; the pieces together are the track.
TEST_P(CompressedTrack, PiecesCarryTheTrackRecord) {
  const TrackCase& c = GetParam();
  Component file;
  ASSERT_NO_FATAL_FAILURE(OpenCompressed(file));
  std::string got;
  for (int reads = 0;; ++reads) {
    ASSERT_LT(reads, 100000);
    const Buffer b = Read(file, 0);
    if (!b.present) break;
    ASSERT_GE(b.bytes.size(), 18u);
    EXPECT_EQ(static_cast<size_t>(b.size), b.bytes.size());
    EXPECT_EQ(b.Tag(), c.formatTag);
    EXPECT_EQ(b.Channels(), channels);
    EXPECT_EQ(b.Rate(), rate);
    ASSERT_LT(b.Record(), b.bytes.size());
    EXPECT_LE(b.bytes.size() - b.Record(), 16348u);
    EXPECT_FALSE(b.hasStart);
    got.append(reinterpret_cast<const char*>(b.bytes.data()) + b.Record(), b.bytes.size() - b.Record());
  }
  EXPECT_EQ(got.size(), stream.size());
  EXPECT_TRUE(got == stream) << "the pieces differ from the track";
  EXPECT_DOUBLE_EQ(AudioTime(file), 0.0);
}

// A seek with CompressedAudio on: compressed bytes cannot be cut at a
// sample, so the track's bytes start again with the packet (the page) that
// holds the target, and the audio time is that packet's own. PCM is cut at
// the target sample; Vorbis starts again with its headers.
TEST_P(CompressedTrack, SeekStartsAtThePacketOfTheTarget) {
  const TrackCase& c = GetParam();
  const std::vector<media::FfprobePacket> packets =
      media::RunFfprobePackets(MediaPath(c.file), "a:" + std::to_string(c.track));
  ASSERT_FALSE(packets.empty());
  for (const double target : {0.0, 1500.0, 4321.0}) {
    SCOPED_TRACE("Seek(" + std::to_string(target) + ")");
    if (target > packets.back().ptsMs) continue;  // past the track's end
    Component file;
    ASSERT_NO_FATAL_FAILURE(OpenCompressed(file));
    ASSERT_EQ(file->Seek(target), platform::S_OK);
    const double time = AudioTime(file);
    const Buffer b = Read(file, 0);
    ASSERT_TRUE(b.present);
    ASSERT_LT(b.Record(), b.bytes.size());
    const std::string piece(reinterpret_cast<const char*>(b.bytes.data()) + b.Record(), b.bytes.size() - b.Record());
    if (c.formatTag == 0x674F) {
      EXPECT_EQ(piece.substr(0, 4), "OggS");
      EXPECT_LE(time, target);
      continue;
    }
    const size_t at = stream.find(piece);
    ASSERT_NE(at, std::string::npos) << "the piece is no run of the track's bytes";
    if (c.formatTag == 1) {
      const size_t frame = static_cast<size_t>(channels) * 2;
      EXPECT_EQ(at, static_cast<size_t>(std::llround(target * rate / 1000.0)) * frame);
      EXPECT_DOUBLE_EQ(time, target);
      continue;
    }
    // The packet the bytes start with, and its time.
    size_t offset = 0;
    const media::FfprobePacket* first = nullptr;
    for (const media::FfprobePacket& p : packets) {
      if (offset == at) first = &p;
      if (offset >= at) break;
      offset += static_cast<size_t>(p.size);
    }
    ASSERT_NE(first, nullptr) << "the bytes start inside a packet, at byte " << at;
    ASSERT_GE(first->ptsMs, 0.0);
    EXPECT_NEAR(time, first->ptsMs, 0.5);
    EXPECT_LE(time, target + 0.5);
    // ogmmerge's audio pages here hold up to about a second and a half.
    EXPECT_GT(time, target - 2000.0) << "the bytes start more than a page before the target";
  }
}

// With CompressedAudio off again while compressed bytes are held over, PCM
// comes at once (Vorbis, whose decoder needs its headers, too), and after a
// seek to 0 it is the PCM of a file never read compressed.
TEST_P(CompressedTrack, PcmAgainWhenSwitchedOff) {
  const TrackCase& c = GetParam();
  std::vector<int16_t> expected;
  {
    Component fresh;
    ASSERT_TRUE(fresh.Open(MediaPath(c.file)));
    if (c.track != 0) fresh->put_audioTrackNumber(c.track);
    int ch = 0;
    uint32_t r = 0;
    expected = fresh.AllAudio(1001, &ch, &r);
    ASSERT_FALSE(expected.empty());
  }
  Component file;
  ASSERT_NO_FATAL_FAILURE(OpenCompressed(file));
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(Read(file, 1001).present);
  ASSERT_EQ(file->put_CompressedAudio(platform::VARIANT_FALSE), platform::S_OK);
  {
    int ch = 0;
    EXPECT_EQ(file.Samples(1000, &ch).size(), 1000u * static_cast<size_t>(channels));
    EXPECT_EQ(ch, channels);
  }
  ASSERT_EQ(file->Seek(0), platform::S_OK);
  int ch = 0;
  uint32_t r = 0;
  const std::vector<int16_t> got = file.AllAudio(1001, &ch, &r);
  EXPECT_EQ(ch, channels);
  EXPECT_EQ(r, rate);
  EXPECT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected) << "the PCM after the seek differs from a fresh decode";
}

// The Vorbis tracks' compressed bytes are a stream the format's own tools
// accept: granule positions from the packets' block sizes, the end of
// stream marked at the source's last granule position. ogginfo finds
// nothing wrong and gives the track's length; oggdec decodes from it the
// PCM the component decodes from the file.
struct VorbisStreamCase {
  const char* name;
  const char* file;
  int track;
};

class CompressedVorbis : public testing::TestWithParam<VorbisStreamCase> {};

TEST_P(CompressedVorbis, IsAnOggVorbisStreamOtherToolsAccept) {
  const VorbisStreamCase& c = GetParam();
  std::vector<int16_t> pcm;
  {
    Component decoded;
    ASSERT_TRUE(decoded.Open(MediaPath(c.file)));
    if (c.track != 0) {
      ASSERT_EQ(decoded->put_audioTrackNumber(c.track), platform::S_OK);
    }
    int channels = 0;
    uint32_t rate = 0;
    pcm = decoded.AllAudio(4096, &channels, &rate);
    ASSERT_FALSE(pcm.empty());
  }
  Component file;
  ASSERT_TRUE(file.Open(MediaPath(c.file)));
  if (c.track != 0) {
    ASSERT_EQ(file->put_audioTrackNumber(c.track), platform::S_OK);
  }
  ASSERT_EQ(file->put_CompressedAudio(platform::VARIANT_TRUE), platform::S_OK);
  std::string stream;
  for (int reads = 0;; ++reads) {
    ASSERT_LT(reads, 100000);
    const Buffer b = Read(file, 0);
    if (!b.present) break;
    ASSERT_LT(b.Record(), b.bytes.size());
    stream.append(reinterpret_cast<const char*>(b.bytes.data()) + b.Record(), b.bytes.size() - b.Record());
  }
  const std::string out = (media::ScratchDir("norv-compressed-") / (std::string(c.name) + ".ogg")).string();
  {
    std::ofstream f(out, std::ios::binary);
    f.write(stream.data(), static_cast<std::streamsize>(stream.size()));
  }
  const media::CommandResult info = media::Run({"ogginfo", out}, true);
  EXPECT_EQ(info.out.find("WARNING"), std::string::npos) << info.out;
  EXPECT_EQ(info.out.find("buggy"), std::string::npos) << info.out;
  // "Playback length: 0m:03.000s"
  const size_t at = info.out.find("Playback length: ");
  ASSERT_NE(at, std::string::npos) << info.out;
  int minutes = 0;
  double seconds = 0.0;
  ASSERT_EQ(std::sscanf(info.out.c_str() + at, "Playback length: %dm:%lfs", &minutes, &seconds), 2);
  double duration = 0.0;
  ASSERT_EQ(file->get_audioDuration(&duration), platform::S_OK);
  EXPECT_NEAR((minutes * 60 + seconds) * 1000.0, duration, 2.0);
  // libvorbisfile's decode (it cuts the end at the last granule position)
  // is the PCM the component decodes from the file.
  const media::CommandResult raw = media::Run({"oggdec", "-Q", "-R", "-b", "16", "-e", "0", "-s", "1", "-o", "-", out});
  ASSERT_EQ(raw.exitCode, 0);
  std::vector<int16_t> got(raw.out.size() / 2);
  std::memcpy(got.data(), raw.out.data(), got.size() * 2);
  EXPECT_EQ(got.size(), pcm.size());
  int worst = 0;
  size_t first = got.size();
  for (size_t i = 0; i < std::min(got.size(), pcm.size()); ++i) {
    const int d = std::abs(got[i] - pcm[i]);
    if (d > worst) worst = d;
    if (d > 1 && first == got.size()) first = i;
  }
  EXPECT_LE(worst, 1) << "oggdec decodes other PCM from the stream than the component from the file, from sample "
                      << first;
}

INSTANTIATE_TEST_SUITE_P(RealFiles, CompressedVorbis,
                         testing::Values(VorbisStreamCase{"Ogv", "theora_vorbis.ogv", 0},
                                         VorbisStreamCase{"VorbisInOgm", "tl_vorbis_in_ogm.ogm", 1},
                                         VorbisStreamCase{"Theora25", "tl_theora25.ogv", 0}),
                         [](const testing::TestParamInfo<VorbisStreamCase>& i) { return std::string(i.param.name); });

INSTANTIATE_TEST_SUITE_P(RealFiles, CompressedTrack, testing::ValuesIn(kTracks),
                         [](const testing::TestParamInfo<TrackCase>& i) {
                           return std::string(i.param.name);
                         });

}  // namespace
