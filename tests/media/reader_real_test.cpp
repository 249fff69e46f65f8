// The stream readers on real files made by ffmpeg and ogmmerge: video packets
// against ffprobe's packets, OGM audio byte streams against ogmdemux, the
// re-packaged Vorbis stream against the original as ffmpeg decodes both,
// subtitle packets against ogmdemux's SRT, seeks against reading from the
// start, and the Theora setup block against a libogg walk of our own.
#include <gtest/gtest.h>
#include <unistd.h>
#include <vorbis/codec.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "container/media_catalogue.h"
#include "container/ogm.h"
#include "container/stream_reader.h"
#include "media_oracles.h"
#include "norvogmfile3/wide_string.h"
#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using container::COgm;
using container::MediaCatalogue;
using container::PageEntry;

// The audio path asks for this many bytes at a time.
constexpr uint32_t kAudioPiece = 16348;

std::string MediaPath(const std::string& file) {
  if (file == "demo.ogm") return std::string(NORV_SAMPLES_DIR) + "/demo.ogm";
  const char* v = std::getenv("NORV_MEDIA_DIR");
  return (v != nullptr ? std::string(v) : std::string()) + "/" + file;
}

const fs::path& Scratch() { return media::ScratchDir("reader_real_"); }

void WriteFile(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// A file opened and scanned, with fresh readers.
struct Opened {
  MediaCatalogue catalogue;
  COgm ogm{&catalogue};
  bool ok = false;
  explicit Opened(const std::string& path) {
    const std::u16string wide = platform::WideFromUtf8(path);
    ok = ogm.Open(wide.c_str()) && ogm.Scan(nullptr) == container::ScanOutcome::Finished;
  }
};

// --- what the readers deliver -------------------------------------------------

struct Packet {
  std::string bytes;
  bool keyframe = false;
  int64_t previousTime = 0;  // the reader's previousTime once it was taken
  int64_t length = 0;        // a text packet's length field
};

template <typename Read, typename Time>
std::vector<Packet> ReadPackets(Read read, Time previousTime) {
  std::vector<Packet> out;
  for (;;) {
    const uint8_t* data = nullptr;
    bool keyframe = false;
    bool got = false;
    const int32_t n = read(&data, &keyframe, &got);
    if (!got) break;
    Packet p;
    if (n > 0) p.bytes.assign(reinterpret_cast<const char*>(data), static_cast<size_t>(n));
    p.keyframe = keyframe;
    p.previousTime = previousTime();
    out.push_back(std::move(p));
  }
  return out;
}

std::vector<Packet> ReadVideo(COgm& ogm) {
  return ReadPackets(
      [&](const uint8_t** d, bool* k, bool* g) { return ogm.ReadVideoPacket(d, k, g); },
      [&] { return ogm.GetVideoPreviousTime(); });
}

std::vector<Packet> ReadText(COgm& ogm) {
  std::vector<int64_t> lengths;
  std::vector<Packet> out = ReadPackets(
      [&](const uint8_t** d, bool* k, bool* g) {
        const int32_t n = ogm.ReadTextPacket(d, k, g);
        if (*g) lengths.push_back(ogm.GetTextPacketDuration());
        return n;
      },
      [&] { return ogm.GetTextPreviousTime(); });
  for (size_t i = 0; i < out.size() && i < lengths.size(); ++i) out[i].length = lengths[i];
  return out;
}

// The selected audio track's byte stream in the audio path's pieces, until a
// call returns 0. (A piece can be short before the end: the call that
// fetches the last indexed page returns what is queued, and the next one
// delivers that page's packets.) Once a call has returned 0, the next does
// too.
std::string ReadAudio(COgm& ogm) {
  std::string out;
  std::vector<uint8_t> buffer(kAudioPiece);
  for (;;) {
    const uint32_t got = ogm.ReadAudioBytes(buffer.data(), kAudioPiece);
    if (got == 0) break;
    out.append(reinterpret_cast<const char*>(buffer.data()), got);
  }
  EXPECT_EQ(ogm.ReadAudioBytes(buffer.data(), kAudioPiece), 0u);
  return out;
}

// --- what the walk says ---------------------------------------------------------

int LengthBytes(const std::string& packet) {
  const auto b = static_cast<uint8_t>(packet.at(0));
  return (b >> 6) | ((b & 2) << 1);
}

// An OGM data packet without its first byte and length field.
std::string OgmPayload(const std::string& packet) {
  return packet.substr(1 + static_cast<size_t>(LengthBytes(packet)));
}

// The packet's length field (little-endian), 0 when it has none.
int64_t OgmLengthField(const std::string& packet) {
  int64_t v = 0;
  for (int i = LengthBytes(packet); i >= 1; --i)
    v = (v << 8) | static_cast<uint8_t>(packet[static_cast<size_t>(i)]);
  return v;
}

bool IsHeaderPacket(media::StreamKind kind, const std::string& packet) {
  const auto b = static_cast<uint8_t>(packet.at(0));
  // Theora headers have the top bit set; OGM and Vorbis headers are odd.
  return kind == media::StreamKind::Theora ? (b & 0x80) != 0 : (b & 1) != 0;
}

// Index in the stream's packet list of each data packet.
std::vector<size_t> DataPackets(const media::WalkStream& ws) {
  std::vector<size_t> out;
  for (size_t i = 0; i < ws.packetList.size(); ++i) {
    if (!IsHeaderPacket(ws.kind, ws.packetList[i].bytes)) out.push_back(i);
  }
  return out;
}

// The walk page at a file offset; pages.size() when none starts there.
size_t WalkPageAt(const media::OggWalk& walk, int64_t offset) {
  for (size_t i = 0; i < walk.pages.size(); ++i) {
    if (walk.pages[i].offset == offset) return i;
  }
  return walk.pages.size();
}

// The page entry a seek to t uses: the last entry whose time is not above t
// while its successor's is; the last entry when there is none.
size_t SeekEntry(const std::vector<PageEntry>& pages, int64_t t) {
  if (!pages.empty() && t < pages.front().time) t = pages.front().time;
  for (size_t e = 0; e + 1 < pages.size(); ++e) {
    if (pages[e].time <= t && t < pages[e + 1].time) return e;
  }
  return pages.size() - 1;
}

// A seek to a page entry delivers the entry's first packet whole, also when
// it starts on an earlier page (the page continues it). Returns its index in
// the stream's packet list.
size_t FirstPacketFrom(const media::OggWalk& walk, const media::WalkStream& ws,
                       const PageEntry& e) {
  const size_t page = WalkPageAt(walk, e.fileOffset);
  EXPECT_LT(page, walk.pages.size()) << "no page at " << e.fileOffset;
  if (page < walk.pages.size()) {
    EXPECT_EQ(walk.pages[page].serial, ws.serial);
  }
  const size_t k = static_cast<size_t>(e.firstPacket);
  // The packet ends on the entry's page.
  if (k < ws.packetList.size()) {
    EXPECT_EQ(ws.packetList[k].lastPage, page);
  }
  return k;
}

// The text of a subtitle payload: up to its first NUL, without CRs and
// trailing line ends.
std::string CueText(const std::string& payload) {
  std::string t;
  for (char c : payload) {
    if (c == '\0') break;
    if (c != '\r') t.push_back(c);
  }
  while (!t.empty() && t.back() == '\n') t.pop_back();
  return t;
}

// The single file `ogmdemux` wrote whose name starts with prefix. (It writes
// into the current folder whatever folder -o names, so it runs in the
// scratch folder.)
std::string OgmdemuxOutput(const std::string& path, const std::vector<std::string>& options,
                           const std::string& prefix) {
  static int run = 0;
  const fs::path base = Scratch() / ("demux_" + std::to_string(++run));
  std::vector<std::string> argv = {"env", "-C", Scratch().string(), "ogmdemux"};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.insert(argv.end(), {"-o", base.filename().string(), fs::absolute(path).string()});
  const media::CommandResult r = media::Run(argv, true);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  std::string found;
  for (const auto& entry : fs::directory_iterator(Scratch())) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(base.filename().string() + "-" + prefix, 0) == 0) {
      EXPECT_TRUE(found.empty()) << "two outputs: " << found << ", " << entry.path();
      found = entry.path().string();
    }
  }
  EXPECT_FALSE(found.empty()) << "ogmdemux wrote no " << prefix << " file\n" << r.out;
  return found;
}

// Interleaved float samples as ffmpeg decodes the first audio stream.
std::string DecodeWithFfmpeg(const std::string& path) {
  const media::CommandResult r = media::Run({"ffmpeg", "-nostdin", "-v", "error", "-threads", "1",
                                             "-i", path, "-map", "0:a:0", "-f", "f32le", "-"});
  EXPECT_EQ(r.exitCode, 0) << path;
  return r.out;
}

// --- cases ----------------------------------------------------------------------

struct FileCase {
  const char* name;
  const char* file;
};
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.file; }
std::string FileCaseName(const ::testing::TestParamInfo<FileCase>& p) { return p.param.name; }

struct TrackCase {
  const char* name;
  const char* file;
  int32_t track;
};
void PrintTo(const TrackCase& c, std::ostream* os) { *os << c.file << " track " << c.track; }
std::string TrackCaseName(const ::testing::TestParamInfo<TrackCase>& p) { return p.param.name; }

class ReaderTest {
 protected:
  void Load(const std::string& file) {
    path = MediaPath(file);
    ASSERT_TRUE(fs::exists(path)) << path << " (is NORV_MEDIA_DIR set?)";
    opened = std::make_unique<Opened>(path);
    ASSERT_TRUE(opened->ok) << path;
    walk = media::WalkOgg(path);
    ASSERT_TRUE(walk.ok) << path;
  }
  COgm& Ogm() { return opened->ogm; }
  const media::WalkStream& Stream(int32_t serial) const { return walk.streams.at(serial); }

  std::string path;
  std::unique_ptr<Opened> opened;
  media::OggWalk walk;
};

// --- video packets --------------------------------------------------------------

class VideoPackets : public ReaderTest, public ::testing::TestWithParam<FileCase> {
 protected:
  void SetUp() override { Load(GetParam().file); }
};

// ffmpeg's OGM demuxer, like our reader, hands on a data packet without its
// first byte and its length field: ffprobe's packet size is the libogg packet
// size less 1 + L, L = (b >> 6) | ((b & 2) << 1) of the first byte b, and its
// data hash is that of our payload. Theora packets are passed whole by both.
// Keyframe marks: bit 3 of the first OGM byte, and for Theora the page's
// granule split (ffmpeg's muxer starts a page at every keyframe), agree with
// ffprobe's K flag.
TEST_P(VideoPackets, MatchFfprobe) {
  ASSERT_NE(Ogm().VideoSerial(), -1);
  const media::WalkStream& ws = Stream(Ogm().VideoSerial());
  const bool theora = ws.kind == media::StreamKind::Theora;
  const std::vector<size_t> data = DataPackets(ws);
  const std::vector<media::FfprobePacket> ff = media::RunFfprobePackets(path, "v:0");
  const std::vector<Packet> ours = ReadVideo(Ogm());

  ASSERT_EQ(ours.size(), ff.size());
  ASSERT_EQ(data.size(), ff.size());
  for (size_t i = 0; i < ours.size(); ++i) {
    SCOPED_TRACE("packet " + std::to_string(i));
    const std::string& raw = ws.packetList[data[i]].bytes;
    EXPECT_EQ(static_cast<int64_t>(ours[i].bytes.size()), ff[i].size);
    if (theora) {
      EXPECT_EQ(ff[i].size, static_cast<int64_t>(raw.size()));
      EXPECT_EQ(ours[i].bytes, raw);
    } else {
      EXPECT_EQ(ff[i].size, static_cast<int64_t>(raw.size()) - 1 - LengthBytes(raw));
      EXPECT_EQ(ours[i].bytes, OgmPayload(raw));
    }
    EXPECT_EQ(media::Adler32(reinterpret_cast<const uint8_t*>(ours[i].bytes.data()),
                             ours[i].bytes.size()),
              ff[i].adler32);
    EXPECT_EQ(ours[i].keyframe, ff[i].keyframe);
  }
  // The stream is exhausted, and stays so.
  const uint8_t* d = nullptr;
  bool k = false;
  bool got = true;
  EXPECT_EQ(Ogm().ReadVideoPacket(&d, &k, &got), 0);
  EXPECT_FALSE(got);
}

INSTANTIATE_TEST_SUITE_P(Files, VideoPackets,
                         ::testing::Values(FileCase{"XvidMp3Srt", "xvid_mp3_srt.ogm"},
                                           FileCase{"TwoAudioTwoText", "two_audio_two_text.ogm"},
                                           FileCase{"TheoraVorbis", "theora_vorbis.ogv"},
                                           FileCase{"Demo", "demo.ogm"}),
                         FileCaseName);

// --- OGM audio byte stream --------------------------------------------------------

class OgmAudioBytes : public ReaderTest, public ::testing::TestWithParam<TrackCase> {
 protected:
  void SetUp() override { Load(GetParam().file); }
};

// The byte stream is the data packets' payloads back to back, which is what
// ogmdemux writes as the track's .mp3 or .ac3 file.
TEST_P(OgmAudioBytes, EqualOgmdemuxExtraction) {
  const TrackCase& c = GetParam();
  ASSERT_TRUE(Ogm().SelectAudioTrack(c.track));
  const std::string ours = ReadAudio(Ogm());
  const std::string demuxed = media::ReadWholeFile(OgmdemuxOutput(
      path, {"-nv", "-nt", "-a", std::to_string(c.track + 1)}, "a" + std::to_string(c.track + 1)));
  ASSERT_FALSE(demuxed.empty());
  EXPECT_EQ(ours.size(), demuxed.size());
  EXPECT_TRUE(ours == demuxed) << "the byte streams differ";
}

INSTANTIATE_TEST_SUITE_P(Tracks, OgmAudioBytes,
                         ::testing::Values(TrackCase{"XvidMp3Srt_Mp3", "xvid_mp3_srt.ogm", 0},
                                           TrackCase{"TwoAudio_Mp3", "two_audio_two_text.ogm", 0},
                                           TrackCase{"TwoAudio_Ac3", "two_audio_two_text.ogm", 1},
                                           TrackCase{"Demo_Mp3", "demo.ogm", 0},
                                           TrackCase{"Demo_Ac3", "demo.ogm", 1}),
                         TrackCaseName);

// --- Vorbis re-packaging ------------------------------------------------------------

// Samples a Vorbis decoder makes of the packets when it trims nothing: the
// first audio packet gives none, each later one the overlap of its block
// with the block before, a quarter of each block size.
int64_t UntrimmedSamples(const media::WalkStream& ws) {
  vorbis_info vi;
  vorbis_comment vc;
  vorbis_info_init(&vi);
  vorbis_comment_init(&vc);
  int64_t total = 0;
  long previous = 0;
  for (size_t i = 0; i < ws.packetList.size(); ++i) {
    ogg_packet op;
    std::memset(&op, 0, sizeof op);
    op.packet = reinterpret_cast<unsigned char*>(const_cast<char*>(ws.packetList[i].bytes.data()));
    op.bytes = static_cast<long>(ws.packetList[i].bytes.size());
    op.b_o_s = i == 0 ? 1 : 0;
    op.packetno = static_cast<ogg_int64_t>(i);
    if (i < 3) {
      EXPECT_EQ(vorbis_synthesis_headerin(&vi, &vc, &op), 0) << "header " << i;
      continue;
    }
    const long size = vorbis_packet_blocksize(&vi, &op);
    EXPECT_GT(size, 0) << "packet " << i;
    if (previous > 0) total += previous / 4 + size / 4;
    previous = size;
  }
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return total;
}

class VorbisStream : public ReaderTest, public ::testing::TestWithParam<FileCase> {
 protected:
  void SetUp() override {
    Load(GetParam().file);
    ASSERT_EQ(Ogm().AudioTrackCount(), 1);
    ASSERT_TRUE(Ogm().SelectAudioTrack(0));
    vorbis = &Stream(Ogm().AudioSerial(0));
    ASSERT_EQ(vorbis->kind, media::StreamKind::Vorbis);
    ASSERT_GT(vorbis->packetList.size(), 3u);
  }
  // A re-packaged stream holds serial 0 only, starts with a beginning-of-
  // stream page that carries the identification header alone, then the
  // comment and setup headers, then the given audio packets of the original
  // in order; libogg accepted every page (checksums) and the pages are
  // numbered from 0 on.
  void ExpectRepackaged(const std::string& bytes, size_t firstAudio) const {
    const media::OggWalk out = media::WalkOggBytes(bytes);
    ASSERT_TRUE(out.ok);
    ASSERT_EQ(out.bosOrder, std::vector<int32_t>{0});
    const media::WalkStream& s = out.streams.at(0);
    ASSERT_GE(out.pages.size(), 2u);
    EXPECT_TRUE(out.pages[0].bos);
    EXPECT_EQ(out.pages[0].packetsEnded, 1);
    EXPECT_EQ(out.pages[0].offset, 0);
    for (size_t i = 0; i < out.pages.size(); ++i) {
      EXPECT_EQ(out.pages[i].sequence, static_cast<int64_t>(i));
      EXPECT_EQ(out.pages[i].bos, i == 0) << "page " << i;
    }
    ASSERT_EQ(s.packetList.size(), 3 + vorbis->packetList.size() - firstAudio);
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_TRUE(s.packetList[i].bytes == vorbis->packetList[i].bytes) << "header " << i;
    }
    EXPECT_EQ(s.packetList[0].lastPage, 0u);
    EXPECT_GT(s.packetList[1].firstPage, 0u);
    for (size_t i = 3; i < s.packetList.size(); ++i) {
      const size_t original = firstAudio + i - 3;
      ASSERT_TRUE(s.packetList[i].bytes == vorbis->packetList[original].bytes)
          << "packet " << i << " is not packet " << original << " of the original";
    }
  }
  const media::WalkStream* vorbis = nullptr;
};

// The whole re-packaged stream against the original track. Its granule
// positions come from the packets' block sizes, never go down, and the last
// page, which ends the stream, carries the original's last granule
// position: decoded by ffmpeg it gives the original's samples exactly,
// trimmed where the original is (its packets alone would make a few
// hundred samples more: 918 for the mono 44.1 kHz file, 960 for the 48 kHz
// one).
TEST_P(VorbisStream, RepackagedDecodesLikeTheOriginal) {
  const std::string bytes = ReadAudio(Ogm());
  ASSERT_NO_FATAL_FAILURE(ExpectRepackaged(bytes, 3));
  const media::OggWalk out = media::WalkOggBytes(bytes);
  int64_t before = 0;
  for (size_t i = 0; i < out.pages.size(); ++i) {
    EXPECT_GE(out.pages[i].granule, before) << "page " << i;
    before = std::max<int64_t>(before, out.pages[i].granule);
    // The last packet ends the stream.
    EXPECT_EQ(out.pages[i].eos, i + 1 == out.pages.size()) << "page " << i;
  }

  const fs::path repackaged = Scratch() / (std::string(GetParam().name) + ".ogg");
  WriteFile(repackaged, bytes);
  const std::string original = DecodeWithFfmpeg(path);
  const std::string decoded = DecodeWithFfmpeg(repackaged.string());
  const int channels = static_cast<int>(opened->catalogue.AudioChannels(0));
  ASSERT_GT(channels, 0);
  const size_t frameBytes = sizeof(float) * static_cast<size_t>(channels);
  ASSERT_EQ(original.size() % frameBytes, 0u);
  ASSERT_EQ(decoded.size() % frameBytes, 0u);
  const auto originalSamples = static_cast<int64_t>(original.size() / frameBytes);
  const auto decodedSamples = static_cast<int64_t>(decoded.size() / frameBytes);

  // The original ends at its last granule position.
  int64_t lastGranule = -1;
  for (const media::WalkPage& p : walk.pages) {
    if (p.serial == vorbis->serial && p.granule >= 0) lastGranule = p.granule;
  }
  EXPECT_EQ(originalSamples, lastGranule);
  ASSERT_FALSE(out.pages.empty());
  EXPECT_EQ(out.pages.back().granule, lastGranule);

  EXPECT_EQ(decodedSamples, originalSamples);
  EXPECT_TRUE(decoded == original) << "the decoded samples differ from the original's";
  // The end was cut: the packets make more.
  const int64_t untrimmed = UntrimmedSamples(*vorbis);
  EXPECT_GT(untrimmed - originalSamples, 0);
  EXPECT_LT(untrimmed - originalSamples, 2048);
}

// After a seek the byte stream starts afresh: the three headers, then the
// audio packets from the first one that starts on the sought page.
TEST_P(VorbisStream, SeekStartsAFreshStream) {
  const std::vector<PageEntry>& pages = Ogm().Pages().at(vorbis->serial);
  ASSERT_GE(pages.size(), 3u);
  const int64_t last = pages.back().time;
  // At or beyond the last page's time the seek goes to the last page; before
  // the first, to the first.
  for (const int64_t t : {int64_t{-1}, int64_t{0}, last / 3, last / 2, pages[pages.size() - 2].time, last - 1,
                          last, last + 10000000}) {
    SCOPED_TRACE("seek to " + std::to_string(t));
    const PageEntry& e = pages[SeekEntry(pages, t)];
    ASSERT_TRUE(Ogm().SeekAudioTo(t));
    EXPECT_EQ(Ogm().GetAudioTime(), e.time);
    size_t first = FirstPacketFrom(walk, *vorbis, e);
    // From the headers' pages, reading resumes with the first audio packet.
    if (first < 3) first = 3;
    ExpectRepackaged(ReadAudio(Ogm()), first);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, VorbisStream,
                         ::testing::Values(FileCase{"TheoraVorbis", "theora_vorbis.ogv"},
                                           FileCase{"VorbisOnly", "vorbis.ogg"}),
                         FileCaseName);

// --- OGM audio seeks ----------------------------------------------------------------

// After SeekAudioTo(t) the bytes are the tail of the whole byte stream: the
// payloads from the first packet that starts on the page the seek picked.
TEST_P(OgmAudioBytes, SeekGivesTheTailFromTheSoughtPage) {
  const TrackCase& c = GetParam();
  ASSERT_TRUE(Ogm().SelectAudioTrack(c.track));
  const int32_t serial = Ogm().AudioSerial(static_cast<uint32_t>(c.track));
  const media::WalkStream& ws = Stream(serial);
  const std::vector<PageEntry>& pages = Ogm().Pages().at(serial);
  ASSERT_GE(pages.size(), 4u);
  const int64_t last = pages.back().time;
  // At or beyond the last page's time the seek goes to the last page; before
  // the first, to the first.
  std::vector<int64_t> times = {-1, 0, last / 7, last / 2, (last * 9) / 10, last - 1, last, last + 10000000};
  for (size_t e = 1; e < pages.size(); e += std::max<size_t>(1, pages.size() / 5)) {
    times.push_back(pages[e].time);
  }
  for (const int64_t t : times) {
    SCOPED_TRACE("seek to " + std::to_string(t));
    const PageEntry& e = pages[SeekEntry(pages, t)];
    ASSERT_TRUE(Ogm().SeekAudioTo(t));
    EXPECT_EQ(Ogm().GetAudioTime(), e.time);
    std::string expected;
    for (size_t k = FirstPacketFrom(walk, ws, e); k < ws.packetList.size(); ++k) {
      if (!IsHeaderPacket(ws.kind, ws.packetList[k].bytes))
        expected += OgmPayload(ws.packetList[k].bytes);
    }
    const std::string got = ReadAudio(Ogm());
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected) << "the bytes after the seek differ";
  }
}

// --- subtitles ------------------------------------------------------------------------

class Subtitles : public ReaderTest, public ::testing::TestWithParam<TrackCase> {
 protected:
  void SetUp() override {
    Load(GetParam().file);
    ASSERT_TRUE(Ogm().SelectTextTrack(GetParam().track));
    ws = &Stream(Ogm().TextSerial(static_cast<uint32_t>(GetParam().track)));
    data = DataPackets(*ws);
  }
  int64_t Granule(size_t packet) const {
    return walk.pages[ws->packetList[packet].lastPage].granule;
  }

  const media::WalkStream* ws = nullptr;
  std::vector<size_t> data;
};

// ogmmerge writes two packets per cue: an empty one (a NUL) that starts where
// the cue before ended (at 0 for the first cue) and lasts until the cue
// starts, then the cue's text, whose granule position is its start and whose
// length field its duration. No packet marks the end of the last cue.
// ogmdemux turns the text packets into SRT entries and skips the empty ones.
//
// The reader delivers every one of those packets, the empty ones included,
// with the payload after the first byte and the length field, stamped with its
// page's granule position: the time of the cue (ogmmerge's leading granule-0
// packet is no restart of the track's times), and its length field.
TEST_P(Subtitles, MatchOgmdemuxSrt) {
  const TrackCase& c = GetParam();
  const std::vector<media::SrtCue> cues = media::ReadSrt(OgmdemuxOutput(
      path, {"-na", "-nv", "-t", std::to_string(c.track + 1)}, "t" + std::to_string(c.track + 1)));
  ASSERT_FALSE(cues.empty());
  const std::vector<Packet> ours = ReadText(Ogm());
  ASSERT_EQ(data.size(), 2 * cues.size());
  ASSERT_EQ(ours.size(), data.size());

  for (size_t j = 0; j < ours.size(); ++j) {
    SCOPED_TRACE("packet " + std::to_string(j));
    EXPECT_EQ(ours[j].bytes, OgmPayload(ws->packetList[data[j]].bytes));
    EXPECT_EQ(ours[j].previousTime, Granule(data[j]));
    EXPECT_EQ(ours[j].length, OgmLengthField(ws->packetList[data[j]].bytes));
  }
  for (size_t i = 0; i < cues.size(); ++i) {
    SCOPED_TRACE("cue " + std::to_string(i));
    const size_t gap = data[2 * i];
    const size_t cue = data[2 * i + 1];
    EXPECT_EQ(CueText(ours[2 * i].bytes), "");
    EXPECT_EQ(Granule(gap), i == 0 ? 0 : cues[i - 1].endMs);
    EXPECT_EQ(CueText(ours[2 * i + 1].bytes), cues[i].text);
    EXPECT_EQ(Granule(cue), cues[i].startMs);
    EXPECT_EQ(OgmLengthField(ws->packetList[cue].bytes), cues[i].endMs - cues[i].startMs);
  }
}

// After SeekTextTo(t) (milliseconds) the packets and their times are those of
// the whole read from the first packet that starts on the sought page on.
TEST_P(Subtitles, SeekGivesTheTailFromTheSoughtPage) {
  const std::vector<Packet> full = ReadText(Ogm());
  const std::vector<PageEntry>& pages = Ogm().Pages().at(ws->serial);
  const int64_t last = pages.back().time;
  std::vector<int64_t> times = {-1, 0, 1, last / 2, last - 1, last, last + 1000};
  for (const PageEntry& e : pages) times.push_back(e.time);
  for (const int64_t t : times) {
    SCOPED_TRACE("seek to " + std::to_string(t) + " ms");
    const PageEntry& e = pages[SeekEntry(pages, t)];
    ASSERT_TRUE(Ogm().SeekTextTo(t));
    EXPECT_EQ(Ogm().GetTextPreviousTime(), e.time);
    const size_t k = FirstPacketFrom(walk, *ws, e);
    size_t from = 0;  // the first data packet at or after k
    while (from < data.size() && data[from] < k) ++from;
    const std::vector<Packet> tail = ReadText(Ogm());
    ASSERT_EQ(tail.size(), full.size() - from);
    for (size_t j = 0; j < tail.size(); ++j) {
      EXPECT_EQ(tail[j].bytes, full[from + j].bytes) << "packet " << from + j;
      EXPECT_EQ(tail[j].previousTime, full[from + j].previousTime) << "packet " << from + j;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Tracks, Subtitles,
    ::testing::Values(TrackCase{"XvidMp3Srt", "xvid_mp3_srt.ogm", 0},
                      TrackCase{"TwoAudioTwoText_1", "two_audio_two_text.ogm", 0},
                      TrackCase{"TwoAudioTwoText_2", "two_audio_two_text.ogm", 1},
                      TrackCase{"Demo", "demo.ogm", 0}),
    TrackCaseName);

// --- video seeks ------------------------------------------------------------------------

// After SeekVideoTo(t) the next packet is the keyframe at or before the first
// packet completed on the page the seek picked, its time is not after t, and
// reading on gives the packets of the whole read from that keyframe on. The
// keyframe marks are ffprobe's.
TEST_P(VideoPackets, SeekLandsOnTheKeyframeBefore) {
  const media::WalkStream& ws = Stream(Ogm().VideoSerial());
  const size_t headers = ws.packetList.size() - DataPackets(ws).size();
  const std::vector<media::FfprobePacket> ff = media::RunFfprobePackets(path, "v:0");
  const std::vector<Packet> full = ReadVideo(Ogm());
  ASSERT_EQ(full.size(), ff.size());
  const std::vector<PageEntry>& pages = Ogm().Pages().at(Ogm().VideoSerial());
  const int64_t last = pages.back().time;
  const bool theora = ws.kind == media::StreamKind::Theora;
  std::vector<int64_t> times = {0, last / 10, last / 3, last / 2, (last * 3) / 4, last - 1};
  for (size_t e = 1; e + 1 < pages.size(); e += std::max<size_t>(1, pages.size() / 6)) {
    times.push_back(pages[e].time);
  }

  for (const int64_t t : times) {
    SCOPED_TRACE("seek to " + std::to_string(t));
    const PageEntry& e = pages[SeekEntry(pages, t)];
    ASSERT_GE(static_cast<size_t>(e.firstPacket), headers);
    size_t s = static_cast<size_t>(e.firstPacket) - headers;
    ASSERT_LT(s, ff.size());
    while (s > 0 && !ff[s].keyframe) --s;
    ASSERT_TRUE(ff[s].keyframe);

    ASSERT_TRUE(Ogm().SeekVideoTo(t));
    EXPECT_EQ(Ogm().GetVideoTime(), Ogm().GetVideoPreviousTime());
    const std::vector<Packet> tail = ReadVideo(Ogm());
    ASSERT_EQ(tail.size(), full.size() - s) << "expected to resume at packet " << s;
    EXPECT_TRUE(tail[0].keyframe);
    EXPECT_LE(tail[0].previousTime, t);
    for (size_t j = 0; j < tail.size(); ++j) {
      ASSERT_EQ(tail[j].bytes, full[s + j].bytes) << "packet " << s + j;
      EXPECT_EQ(tail[j].keyframe, full[s + j].keyframe) << "packet " << s + j;
      // OGM packets are stamped from the page index, the same way whether
      // the read started at the beginning or at a seek.
      if (!theora && j > 0) {
        EXPECT_EQ(tail[j].previousTime, full[s + j].previousTime) << "packet " << s + j;
      }
    }
  }
}

// --- Theora setup block -------------------------------------------------------------------

class TheoraSetupBlock : public ReaderTest, public ::testing::TestWithParam<FileCase> {
 protected:
  void SetUp() override { Load(GetParam().file); }
};

// Three headers, each behind its size in two bytes, high byte first: the
// first three packets of the Theora stream, or three empty ones without it.
TEST_P(TheoraSetupBlock, HoldsTheThreeHeaders) {
  std::vector<std::string> expected(3);
  if (Ogm().VideoIsTheora()) {
    const media::WalkStream& ws = Stream(Ogm().VideoSerial());
    ASSERT_EQ(ws.kind, media::StreamKind::Theora);
    for (size_t i = 0; i < 3; ++i) expected[i] = ws.packetList.at(i).bytes;
  }
  size_t total = 0;
  for (const std::string& h : expected) total += h.size();

  EXPECT_EQ(Ogm().TheoraHeaderBytes(), total);
  const std::vector<uint8_t> bytes = Ogm().TheoraHeaderBlock();
  const std::string block(bytes.begin(), bytes.end());
  ASSERT_EQ(block.size(), total + 6);

  size_t at = 0;
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE("header " + std::to_string(i));
    ASSERT_LE(at + 2, block.size());
    const size_t size = (static_cast<size_t>(static_cast<uint8_t>(block[at])) << 8) |
                        static_cast<uint8_t>(block[at + 1]);
    at += 2;
    ASSERT_EQ(size, expected[i].size());
    EXPECT_TRUE(block.compare(at, size, expected[i]) == 0);
    at += size;
  }
  EXPECT_EQ(at, block.size());
}

INSTANTIATE_TEST_SUITE_P(Files, TheoraSetupBlock,
                         ::testing::Values(FileCase{"TheoraVorbis", "theora_vorbis.ogv"},
                                           FileCase{"XvidWithoutTheora", "xvid_mp3_srt.ogm"}),
                         FileCaseName);

}  // namespace
