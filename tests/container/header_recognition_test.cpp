// Stream header recognition: which first packets make a stream the reader
// uses, and what the catalogue learns from OGM, Vorbis and Theora headers.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "container/stream_reader.h"
#include "tests/container/scan_helpers.h"

namespace norvtest {
namespace {

using norvtest::PrintTo;

using testsupport::MakeVorbisHeaders;
using testsupport::OggFileBuilder;
using testsupport::OgmAudio;
using testsupport::OgmDataPacket;
using testsupport::OgmHeaderPacket;
using testsupport::OgmStreamHeader;
using testsupport::OgmText;
using testsupport::OgmVideo;
using testsupport::TheoraIdentPacket;
using testsupport::TheoraInfo;

// The codec code packs four letters with the first in the low byte: 0x54, 0x48, 0x45, 0x4F from
// low to high are T, H, E, O. A constant written in reading order would not match.
constexpr uint32_t kFourCcTheo = 0x4F454854;

// Works on its own copy, so the caller's packet stays whole. A smaller n cuts the tail off, a
// larger one pads with zeros: the 57-byte OGM header becomes one byte short at 56, or long enough
// to span pages at 300.
Bytes Resized(Bytes b, size_t n) {
  b.resize(n, 0);
  return b;
}

// Overwrites bytes in place and leaves the length alone. The bounds-checked at() throws if the
// text does not fit, so a wrong offset fails the test instead of writing past the packet.
Bytes WithText(Bytes b, size_t at, const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) b.at(at + i) = static_cast<uint8_t>(text[i]);
  return b;
}

// ---------------------------------------------------------------- classification

enum class Kind { kUnused, kVideo, kAudio, kText };

struct ClassifyCase {
  const char* name;
  Bytes firstPacket;
  bool scanSucceeds;
  Kind kind;
  // Set when the first page must end in the middle of the packet. The default keeps the other
  // cases to one whole packet on the first page.
  bool firstPageCompletesNoPacket = false;
};

class FirstPacket : public testing::TestWithParam<ClassifyCase> {};

// Builds a two-page file around the packet under test and checks each place where a stream in use
// would show: video serial, track counts, page index and packet index. The second page is there so
// that an unused stream is also seen to have its later pages ignored.
TEST_P(FirstPacket, DecidesWhetherTheStreamIsUsed) {
  const ClassifyCase& k = GetParam();
  constexpr uint32_t kSerial = 100;
  OggFileBuilder b;
  if (k.firstPageCompletesNoPacket) {
    // Ogg ends a packet with a lacing value below 255, so a packet has to be at least 255 bytes
    // long to be left open at the end of a page. That is why this case pads its header to 300
    // bytes.
    b.SplitPacket(kSerial, k.firstPacket, 0);
  } else {
    b.Page(kSerial, 0, {k.firstPacket});
  }
  b.Page(kSerial, 1, {OgmDataPacket(10, true)});

  ScannedFile f(b.File());
  // A failed open or an unexpected scan result ends the test here, since the checks below would
  // say nothing about classification.
  ASSERT_TRUE(f.opened);
  ASSERT_EQ(f.scanned, k.scanSucceeds);
  if (!k.scanSucceeds) return;
  // The reader reports serials as signed 32-bit numbers, with -1 for no video. The braces compile
  // because kSerial is a constant that fits; a run-time uint32_t would be a narrowing error.
  EXPECT_EQ(f.ogm.VideoSerial(), k.kind == Kind::kVideo ? int32_t{kSerial} : -1);
  EXPECT_EQ(f.catalogue.AudioCount(), k.kind == Kind::kAudio ? 1u : 0u);
  EXPECT_EQ(f.catalogue.TextCount(), k.kind == Kind::kText ? 1u : 0u);
  // A used stream has its first page and the later one indexed; an unused
  // one leaves no trace.
  EXPECT_EQ(f.PagesOf(kSerial).size(), k.kind == Kind::kUnused ? 0u : 2u);
  EXPECT_EQ(f.ogm.Packets().count(kSerial), k.kind == Kind::kUnused ? 0u : 1u);
}

Bytes VideoHeader() { return OgmHeaderPacket(OgmVideo("XVID", 400000, 320, 240)); }
Bytes AudioHeader() { return OgmHeaderPacket(OgmAudio("0055", 44100, 2, 16000)); }

// Starts from a valid video header and changes the type text alone, so the stream type is what
// decides the outcome of these cases.
OgmStreamHeader TypedHeader(const std::string& type) {
  OgmStreamHeader h = OgmVideo("XVID", 400000, 320, 240);
  h.streamType = type;
  return h;
}

// The OGM type byte cases turn on its lowest bit: 0x09 has it set and is taken as a header, 0x02
// has it clear and is not. The size cases sit one byte under the limit, 56 of 57 for OGM and 41 of
// 42 for Theora. The final true of the last case selects the split first page.
INSTANTIATE_TEST_SUITE_P(
    Cases, FirstPacket,
    testing::Values(
        ClassifyCase{"OgmVideo", VideoHeader(), true, Kind::kVideo},
        ClassifyCase{"OgmTypeByteWithHigherBitsSet", OgmHeaderPacket(OgmVideo("XVID", 400000, 8, 8), 0x09),
                     true, Kind::kVideo},
        ClassifyCase{"OgmHeaderOneByteShort", Resized(VideoHeader(), 56), true, Kind::kUnused},
        ClassifyCase{"OgmTypeByteNotAHeader", OgmHeaderPacket(OgmVideo("XVID", 400000, 8, 8), 0x02), true,
                     Kind::kUnused},
        ClassifyCase{"OgmAudio", AudioHeader(), true, Kind::kAudio},
        ClassifyCase{"OgmText", OgmHeaderPacket(OgmText()), true, Kind::kText},
        ClassifyCase{"TextComparedOnFourBytes", OgmHeaderPacket(TypedHeader("textual")), true, Kind::kText},
        ClassifyCase{"UnknownStreamType", OgmHeaderPacket(TypedHeader("index")), true, Kind::kUnused},
        ClassifyCase{"VorbisIdentification", MakeVorbisHeaders(2, 44100).identification, true, Kind::kAudio},
        // "vorbis" at bytes 1-6 goes to the Vorbis parser, which refuses what
        // is really an OGM-sized header: that stream is not used, and the
        // rest of the file is read.
        ClassifyCase{"VorbisNameInsideOgmHeader", WithText(AudioHeader(), 1, "vorbis"), true, Kind::kUnused},
        ClassifyCase{"VorbisNameAfterAnyFirstByte", {0x05, 'v', 'o', 'r', 'b', 'i', 's'}, true, Kind::kUnused},
        ClassifyCase{"TheoraIdentification", TheoraIdentPacket(TheoraInfo{}), true, Kind::kVideo},
        ClassifyCase{"TheoraIdentificationOneByteShort", Resized(TheoraIdentPacket(TheoraInfo{}), 41), true,
                     Kind::kUnused},
        ClassifyCase{"TheoraNameMisspelt", WithText(TheoraIdentPacket(TheoraInfo{}), 1, "theorb"), true,
                     Kind::kUnused},
        ClassifyCase{"TheoraCommentAsFirstPacket", testsupport::TheoraCommentPacket(), true, Kind::kUnused},
        ClassifyCase{"SkeletonHead", testsupport::SkeletonHeadPacket(), true, Kind::kUnused},
        ClassifyCase{"EmptyPacket", Bytes{}, true, Kind::kUnused},
        ClassifyCase{"FirstPageCompletesNoPacket", Resized(VideoHeader(), 300), true, Kind::kUnused, true}),
    CaseName<ClassifyCase>);

// The audio headers come as serial 40 and then 7, so track 0 must be 40. Numbering by serial would
// give 7 first, and the assertions on tracks 0 and 1 would fail.
TEST(StreamOrder, TracksFollowTheOrderOfTheirFirstPages) {
  // Serial numbers deliberately out of order.
  OggFileBuilder b;
  b.Page(9, 0, {VideoHeader()});
  b.Page(40, 0, {OgmHeaderPacket(OgmAudio("0055", 44100, 2, 16000))});
  b.Page(30, 0, {OgmHeaderPacket(OgmText())});
  b.Page(7, 0, {OgmHeaderPacket(OgmAudio("2000", 48000, 6, 48000))});
  b.Page(9, 1, {OgmDataPacket(100, true)});
  // Serial 7 gets its data before serial 40, the reverse of their headers. Numbering the tracks by
  // their first data page would therefore be caught too.
  b.Page(7, 1536, {OgmDataPacket(100)});
  b.Page(40, 1152, {OgmDataPacket(100)});
  b.Page(30, 500, {OgmDataPacket(10)});
  ScannedFile f(b.File());
  ASSERT_TRUE(f.scanned);
  EXPECT_EQ(f.ogm.VideoSerial(), 9);
  ASSERT_EQ(f.catalogue.AudioCount(), 2u);
  EXPECT_EQ(f.ogm.AudioSerial(0), 40);
  EXPECT_EQ(f.ogm.AudioSerial(1), 7);
  EXPECT_EQ(f.catalogue.AudioFormatTag(0), 0x55u);
  EXPECT_EQ(f.catalogue.AudioFormatTag(1), 0x2000u);
  EXPECT_EQ(f.catalogue.AudioChannels(1), 6);
  ASSERT_EQ(f.catalogue.TextCount(), 1u);
  EXPECT_EQ(f.ogm.TextSerial(0), 30);
  // One past the last track of each kind: with two audio tracks and one text track, audio 2 and
  // text 1 give -1 instead of another stream's serial.
  EXPECT_EQ(f.ogm.AudioSerial(2), -1);
  EXPECT_EQ(f.ogm.TextSerial(1), -1);
}

// 0xFFFFFFF0 is 4294967280 unsigned but -16 as a signed 32-bit serial. Signed order is -16, 5,
// 100; unsigned order would put that stream last. Pages, packets and readers must agree on the one
// order.
TEST(StreamOrder, IndexesAndReadersFollowSignedSerialNumbers) {
  OggFileBuilder b;
  b.Page(100, 0, {OgmHeaderPacket(OgmAudio("0055", 44100, 2, 16000))});
  b.Page(0xFFFFFFF0u, 0, {OgmHeaderPacket(OgmAudio("0055", 44100, 2, 16000))});  // -16
  b.Page(5, 0, {OgmHeaderPacket(OgmText())});
  // An unused stream whose serial would sort between 5 and 100, so a leak into any of the three
  // lists shows up as an extra element.
  b.Page(77, 0, {testsupport::SkeletonHeadPacket()});
  ScannedFile f(b.File());
  ASSERT_TRUE(f.scanned);
  std::vector<int32_t> pageSerials;
  for (const auto& entry : f.ogm.Pages()) pageSerials.push_back(entry.first);
  std::vector<int32_t> packetSerials;
  for (const auto& entry : f.ogm.Packets()) packetSerials.push_back(entry.first);
  std::vector<int32_t> readerSerials;
  // Readers are reached by position, not by serial, so this loop checks that position i follows
  // the same signed order as the two indexes.
  for (size_t i = 0; i < f.ogm.ReaderCount(); ++i) readerSerials.push_back(f.ogm.ReaderAt(i)->Serial());
  const std::vector<int32_t> expected = {-16, 5, 100};
  EXPECT_EQ(pageSerials, expected);
  EXPECT_EQ(packetSerials, expected);
  EXPECT_EQ(readerSerials, expected);
  // The catalogue keeps the order of the first pages.
  EXPECT_EQ(f.ogm.AudioSerial(0), 100);
  EXPECT_EQ(f.ogm.AudioSerial(1), -16);
}

// ---------------------------------------------------------------- second video

enum class Video { kOgm, kTheora };

struct SecondVideoCase {
  const char* name;
  Video first;
  Video second;
};

class SecondVideo : public testing::TestWithParam<SecondVideoCase> {};

// The width marks which stream the catalogue was filled from, whatever the codec. For Theora the
// other fields keep the TheoraInfo defaults.
Bytes VideoHeaderOf(Video kind, int32_t width) {
  if (kind == Video::kOgm) return OgmHeaderPacket(OgmVideo("XVID", 400000, width, 240));
  TheoraInfo info;
  info.picW = static_cast<uint32_t>(width);
  return TheoraIdentPacket(info);
}

// Two video streams start one after the other, 320 and 640 wide. The first must win and the second
// must leave nothing behind: no pages, no packets, no reader, and no change to codec, width or
// byte count.
TEST_P(SecondVideo, IsNotUsed) {
  const SecondVideoCase& k = GetParam();
  const Bytes firstHeader = VideoHeaderOf(k.first, 320);
  OggFileBuilder b;
  b.Page(1, 0, {firstHeader});
  b.Page(2, 0, {VideoHeaderOf(k.second, 640)});
  b.Page(1, 1, {OgmDataPacket(100, true)});
  // The second stream carries more and larger packets than the first, so counting any of them
  // would upset the byte total checked below.
  b.Page(2, 1, {OgmDataPacket(200, true)});
  b.Page(2, 2, {OgmDataPacket(200, true)});
  ScannedFile f(b.File());
  ASSERT_TRUE(f.scanned);
  EXPECT_EQ(f.ogm.VideoSerial(), 1);
  EXPECT_EQ(f.ogm.VideoIsTheora(), k.first == Video::kTheora);
  // 0x44495658 holds X, V, I, D from the low byte up: 0x58, 0x56, 0x49, 0x44.
  EXPECT_EQ(f.catalogue.FourCC(), k.first == Video::kTheora ? kFourCcTheo : 0x44495658u);
  EXPECT_EQ(f.catalogue.Width(), 320);
  // The header packet counts as video bytes, and a data packet of 100 payload bytes has one
  // leading byte, hence 101. With an OGM video first the total is 57 + 101 = 158, with Theora 42 +
  // 101 = 143.
  EXPECT_EQ(f.catalogue.VideoBytes(), firstHeader.size() + 101u);
  EXPECT_EQ(f.ogm.Pages().count(2), 0u);
  EXPECT_EQ(f.ogm.Packets().count(2), 0u);
  EXPECT_EQ(f.ogm.ReaderCount(), 1u);
  EXPECT_EQ(f.ogm.FindReader(2), nullptr);
}

// Each pairing of the two codecs is tried, because the rule must depend on order and not on which
// codec comes first.
INSTANTIATE_TEST_SUITE_P(Cases, SecondVideo,
                         testing::Values(SecondVideoCase{"OgmThenOgm", Video::kOgm, Video::kOgm},
                                         SecondVideoCase{"OgmThenTheora", Video::kOgm, Video::kTheora},
                                         SecondVideoCase{"TheoraThenOgm", Video::kTheora, Video::kOgm},
                                         SecondVideoCase{"TheoraThenTheora", Video::kTheora, Video::kTheora}),
                         CaseName<SecondVideoCase>);

// ---------------------------------------------------------------- OGM video

struct OgmVideoCase {
  const char* name;
  OgmStreamHeader header;
  uint32_t fourCC;
  float frameRate;
  // Times count ten million units to the second, so 400000 units are 0.04 s, one frame at 25
  // frames a second.
  int64_t frameDuration;
};

class OgmVideoHeader : public testing::TestWithParam<OgmVideoCase> {};

// The file holds nothing but the header page, so each value checked comes from the header and not
// from measuring frames.
TEST_P(OgmVideoHeader, FillsTheVideoFormat) {
  const OgmVideoCase& k = GetParam();
  OggFileBuilder b;
  b.Page(5, 0, {OgmHeaderPacket(k.header)});
  ScannedFile f(b.File());
  ASSERT_TRUE(f.scanned);
  EXPECT_EQ(f.catalogue.FourCC(), k.fourCC);
  // Compared exactly, without a tolerance. An expected rate that is not a whole number has to be
  // computed in double and then narrowed to float, as the FilmRate case does.
  EXPECT_EQ(f.catalogue.FrameRate(), k.frameRate);
  EXPECT_EQ(f.ogm.FrameDuration(), k.frameDuration);
  EXPECT_EQ(f.catalogue.Width(), k.header.width);
  EXPECT_EQ(f.catalogue.Height(), k.header.height);
  EXPECT_EQ(f.catalogue.VideoBitCount(), k.header.bitsPerSample);
  EXPECT_EQ(f.catalogue.BufferSize(), k.header.bufferSize);
  // The OGM header fills in no aspect ratio, so both parts are expected to stay 0.
  EXPECT_EQ(f.catalogue.AspectX(), 0);
  EXPECT_EQ(f.catalogue.AspectY(), 0);
  EXPECT_EQ(f.catalogue.VideoBytes(), 57u);
  EXPECT_FALSE(f.ogm.VideoIsTheora());
}

// The frame rate follows from both numbers as 10000000 * samplesPerUnit / timeUnit: 10000000 * 2 /
// 800000 = 25.
OgmStreamHeader VideoWith(const std::string& fourCC, int64_t timeUnit, int64_t samplesPerUnit) {
  OgmStreamHeader h = OgmVideo(fourCC, timeUnit, 640, 480);
  h.samplesPerUnit = samplesPerUnit;
  return h;
}

// Negative values have to reach the catalogue with their sign. A field read as unsigned and then
// widened would come out as a large positive number instead of -1 or -5.
OgmStreamHeader NegativeFields() {
  OgmStreamHeader h = OgmVideo("DX50", 400000, 640, 480);
  h.bitsPerSample = -1;
  h.bufferSize = -5;
  return h;
}

// A time unit of 0 must give a rate of 0 and not a division by zero. TwoSamplesPerUnit has the
// same 25 frames a second as XvidAt25 but twice the frame duration, which shows that the duration
// is not divided by the samples per unit.
INSTANTIATE_TEST_SUITE_P(
    Cases, OgmVideoHeader,
    testing::Values(
        // The letters in file order, the first in the low byte.
        OgmVideoCase{"XvidAt25", VideoWith("XVID", 400000, 1), 0x44495658, 25.0f, 400000},
        OgmVideoCase{"FilmRate", VideoWith("DIVX", 417083, 1), 0x58564944,
                     static_cast<float>(10000000.0 / 417083.0), 417083},
        // The frame duration is the time unit as it stands.
        OgmVideoCase{"TwoSamplesPerUnit", VideoWith("XVID", 800000, 2), 0x44495658, 25.0f, 800000},
        OgmVideoCase{"TimeUnitZero", VideoWith("XVID", 0, 1), 0x44495658, 0.0f, 0},
        OgmVideoCase{"SignedFieldsSignExtended", NegativeFields(), 0x30355844, 25.0f, 400000}),
    CaseName<OgmVideoCase>);

// ---------------------------------------------------------------- OGM audio

struct OgmAudioCase {
  const char* name;
  OgmStreamHeader header;
  uint32_t formatTag;
  uint32_t sampleRate;
  int32_t nominalBitRate;  // kbit/s
};

class OgmAudioHeader : public testing::TestWithParam<OgmAudioCase> {};

// A scan the host cancels after the header page ends before bit rates are
// measured, so the catalogue keeps what the header said. The filler puts the
// data page in the file's second block, so that progress moves on and the
// host is asked again before that page.
struct CancelledAfterHeader {
  // Event 0 is the opening event and event 1 the first page, so cancelling at event 2 lets the
  // header page be entered and stops before the data page.
  CancelledAfterHeader(uint32_t serial, const Bytes& header) : sink(2), file(Make(serial, header), &sink) {}
  static Bytes Make(uint32_t serial, const Bytes& header) {
    OggFileBuilder b;
    b.Page(serial, 0, {header});
    // The header page takes 27 + 1 + 57 = 85 bytes, so with an OGM header the data page starts at
    // 40085, past the first 32768-byte block. Progress then goes from 81 to 100 per cent, which
    // raises the event that cancels. A filler that kept the file within one block would let the
    // scan finish.
    b.Garbage(40000);
    b.Page(serial, 100, {OgmDataPacket(10)});
    return b.File();
  }
  // Must stay declared before file. Members are built in declaration order, and building file runs
  // the scan, which already reports to this sink.
  RecordingSink sink;
  ScannedFile file;
};

TEST_P(OgmAudioHeader, FillsTheTrack) {
  const OgmAudioCase& k = GetParam();
  CancelledAfterHeader c(3, OgmHeaderPacket(k.header));
  const ScannedFile& f = c.file;
  ASSERT_TRUE(f.opened);
  ASSERT_EQ(f.outcome, container::ScanOutcome::Cancelled);
  ASSERT_EQ(f.catalogue.AudioCount(), 1u);
  EXPECT_EQ(f.catalogue.AudioFormatTag(0), k.formatTag);
  EXPECT_EQ(f.catalogue.AudioSampleRate(0), k.sampleRate);
  // Still the header's figure in kbit/s. A finished scan replaces it with a measured rate in bits
  // per second, which is why this test cancels.
  EXPECT_EQ(f.catalogue.AudioBitRate(0), k.nominalBitRate);
  EXPECT_EQ(f.catalogue.AudioChannels(0), k.header.channels);
  EXPECT_EQ(f.catalogue.AudioBitsPerSample(0), k.header.bitsPerSample);
  EXPECT_FALSE(f.catalogue.AudioIsVorbis(0));
  EXPECT_EQ(f.catalogue.AudioBytes(0), 57u);
}

// The sample rate is 10000000 * samplesPerUnit / timeUnit, rounded, so a time unit of 10000000
// makes samplesPerUnit the rate itself. The default size field of 56 is the header without its
// type byte.
OgmStreamHeader AudioWith(const std::string& subtype, int64_t timeUnit, int64_t samplesPerUnit,
                          int32_t avgBytesPerSec, int32_t sizeField = 56) {
  OgmStreamHeader h = OgmAudio(subtype, samplesPerUnit, 2, avgBytesPerSec);
  h.timeUnit = timeUnit;
  h.size = sizeField;
  return h;
}

// The size field right after the subtype, holding the characters "1111".
constexpr int32_t kHexDigitsInSize = 0x31313131;

// The subtype is read as hexadecimal text: "2000" is 0x2000, not decimal 2000. In
// SubtypeReadOnItsOwn a read that ran on into the size field would see "00551111" and give
// 0x551111. NominalRateRoundsDown works out as 128.4 + 0.5 = 128.9, truncated to 128. A time unit
// of 0 gives a sample rate of 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, OgmAudioHeader,
    testing::Values(
        // 16000 bytes a second: 16000 * 8 / 1000 = 128 kbit/s.
        OgmAudioCase{"Pcm44100", AudioWith("0055", 10000000, 44100, 16000), 0x55, 44100, 128},
        OgmAudioCase{"FormatTag2000", AudioWith("2000", 10000000, 48000, 24000), 0x2000, 48000, 192},
        OgmAudioCase{"HexReadStopsAtNonDigits", AudioWith("55zz", 10000000, 44100, 16000), 0x55, 44100, 128},
        OgmAudioCase{"NoHexDigitsGiveZero", AudioWith("zzzz", 10000000, 44100, 16000), 0, 44100, 128},
        OgmAudioCase{"ShortSubtype", AudioWith("ff", 10000000, 44100, 16000), 0xff, 44100, 128},
        // Only the four subtype bytes are read, not the digits after them.
        OgmAudioCase{"SubtypeReadOnItsOwn", AudioWith("0055", 10000000, 44100, 16000, kHexDigitsInSize),
                     0x55, 44100, 128},
        // 16100 * 8 / 1000 = 128.8, + 0.5 truncated.
        OgmAudioCase{"NominalRateRoundsUp", AudioWith("0055", 10000000, 44100, 16100), 0x55, 44100, 129},
        OgmAudioCase{"NominalRateRoundsDown", AudioWith("0055", 10000000, 44100, 16050), 0x55, 44100, 128},
        // 10000000 / 226 = 44247.79, + 0.5 truncated.
        OgmAudioCase{"SampleRateRounded", AudioWith("0055", 226, 1, 16000), 0x55, 44248, 128},
        OgmAudioCase{"TimeUnitZero", AudioWith("0055", 0, 44100, 16000), 0x55, 0, 128}),
    CaseName<OgmAudioCase>);

// ---------------------------------------------------------------- Vorbis

TEST(VorbisHeader, FillsTheTrackAndTheScanMeasuresTheRate) {
  // The same headers are used twice: first in a cancelled scan, which shows what the
  // identification packet alone supplies, then in a full scan, which replaces the nominal rate
  // with the measured one.
  const testsupport::VorbisHeaders h = MakeVorbisHeaders(2, 44100);
  // With a nominal rate of 0 the bit rate check below would also pass if the field were never
  // filled in.
  ASSERT_GT(h.nominalBitRate, 0);
  {
    CancelledAfterHeader c(8, h.identification);
    const ScannedFile& f = c.file;
    ASSERT_EQ(f.outcome, container::ScanOutcome::Cancelled);
    ASSERT_EQ(f.catalogue.AudioCount(), 1u);
    EXPECT_TRUE(f.catalogue.AudioIsVorbis(0));
    EXPECT_EQ(f.catalogue.AudioFormatTag(0), 0x674Fu);
    EXPECT_EQ(f.catalogue.AudioChannels(0), 2);
    EXPECT_EQ(f.catalogue.AudioSampleRate(0), 44100u);
    EXPECT_EQ(f.catalogue.AudioBitsPerSample(0), 16);
    EXPECT_EQ(f.catalogue.AudioBitRate(0),
              static_cast<int32_t>(static_cast<double>(h.nominalBitRate) / 1000.0 + 0.5));
  }
  // 21 long-block packets: the first gives no sample, each later one the
  // overlap with the block before, (2048 + 2048) / 4 = 1024 samples. 20480
  // samples end the page, its granule position.
  ASSERT_EQ(VorbisBlockSize(h, 0x02), 2048);
  // The expected granule position and duration rest on the 2048-sample block size just asserted.
  // If the encoder setup changes, that assertion fails first and points at the cause.
  OggFileBuilder b;
  b.Page(8, 0, {h.identification});
  b.Page(8, 0, {h.comment, h.setup});
  const std::vector<Bytes> audio(21, VorbisAudioPacket(0x02, 400));
  b.Page(8, 20480, audio);
  ScannedFile f(b.File());
  ASSERT_TRUE(f.scanned);
  // All three header packets count towards the track's bytes, as does each of the 21 audio packets
  // of 400 bytes.
  const uint64_t bytes = h.identification.size() + h.comment.size() + h.setup.size() + 21 * 400;
  EXPECT_EQ(f.catalogue.AudioBytes(0), bytes);
  // 20480 / 44100 s = 4643990.93 units, truncated.
  EXPECT_EQ(f.catalogue.AudioDuration(0), 4643990);
  // 4643990 units are 0.464399 s. The 8400 bytes of audio packets alone would give about 144700
  // bit/s, so leaving the headers out of the sum would show.
  EXPECT_EQ(f.catalogue.AudioBitRate(0),
            static_cast<int32_t>(static_cast<double>(bytes) * 8.0 / 0.464399 + 0.5));
}

// ---------------------------------------------------------------- Theora

struct TheoraCase {
  const char* name;
  TheoraInfo info;
  int32_t width;
  int32_t height;
  float frameRate;
  int64_t frameDuration;
  int32_t aspectX;  // -1: not looked at
  int32_t aspectY;
  int32_t granuleShift;
};

class TheoraHeader : public testing::TestWithParam<TheoraCase> {};

// As with OGM video, a file of one header page is enough. The identification packet supplies the
// format, the granule shift and the first stored header.
TEST_P(TheoraHeader, FillsTheVideoFormat) {
  const TheoraCase& k = GetParam();
  OggFileBuilder b;
  const Bytes ident = TheoraIdentPacket(k.info);
  b.Page(6, 0, {ident});
  ScannedFile f(b.File());
  ASSERT_TRUE(f.scanned);
  EXPECT_TRUE(f.ogm.VideoIsTheora());
  EXPECT_EQ(f.catalogue.FourCC(), kFourCcTheo);
  EXPECT_EQ(f.catalogue.Width(), k.width);
  EXPECT_EQ(f.catalogue.Height(), k.height);
  EXPECT_EQ(f.catalogue.FrameRate(), k.frameRate);
  EXPECT_EQ(f.ogm.FrameDuration(), k.frameDuration);
  // An empty picture has no ratio to compare, so its case passes -1 and skips both checks.
  if (k.aspectX >= 0) {
    EXPECT_EQ(f.catalogue.AspectX(), k.aspectX);
    EXPECT_EQ(f.catalogue.AspectY(), k.aspectY);
  }
  EXPECT_EQ(f.ogm.GranuleShift(), k.granuleShift);
  // No bit count or buffer size is taken from a Theora header, so both are expected to be 0.
  EXPECT_EQ(f.catalogue.VideoBitCount(), 0);
  EXPECT_EQ(f.catalogue.BufferSize(), 0);
  EXPECT_EQ(f.catalogue.VideoBytes(), 42u);
  // The packet is kept whole, byte for byte, not just the fields parsed from it.
  EXPECT_EQ(f.ogm.TheoraHeader(0), ident);
}

// The rate is frn / frd and the pixel aspect parn : pard, so 25, 1, 16, 15 means 25 frames a
// second with pixels 16 wide to 15 high. Shift and quality have defaults because few cases depend
// on them.
TheoraInfo Theora(uint32_t w, uint32_t h, uint32_t frn, uint32_t frd, uint32_t parn, uint32_t pard,
                  uint8_t shift = 6, uint8_t quality = 32) {
  TheoraInfo t;
  t.picW = w;
  t.picH = h;
  t.frn = frn;
  t.frd = frd;
  t.parn = parn;
  t.pard = pard;
  t.kfgShift = shift;
  t.quality = quality;
  return t;
}

// The aspect is width * parn : height * pard in lowest terms, and a zero in either pixel term
// counts as square pixels. Without a usable rate the duration is 10000000 / 15 = 666666.67,
// truncated. In the masked case 0x23456 : 0x10 is 144470 : 16, halved to 72235 : 8. Quality 63
// sets all the bits next to the shift in the header, so a misplaced mask would spoil the expected
// 31 or 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, TheoraHeader,
    testing::Values(
        // 1001 / 30000 s = 333666.67 units, truncated.
        TheoraCase{"NtscFrameRate", Theora(320, 240, 30000, 1001, 1, 1), 320, 240, 29.97003f, 333666, 4, 3, 6},
        // 11520 : 8640 reduced.
        TheoraCase{"PalWithWidePixels", Theora(720, 576, 25, 1, 16, 15), 720, 576, 25.0f, 400000, 4, 3, 6},
        // 7200 : 5280 reduced.
        TheoraCase{"NtscWithNarrowPixels", Theora(720, 480, 25, 1, 10, 11), 720, 480, 25.0f, 400000, 15, 11, 6},
        TheoraCase{"NoPixelAspect", Theora(640, 480, 25, 1, 0, 0), 640, 480, 25.0f, 400000, 4, 3, 6},
        TheoraCase{"PixelAspectDenominatorZero", Theora(640, 480, 25, 1, 1, 0), 640, 480, 25.0f, 400000, 4, 3,
                   6},
        TheoraCase{"PixelAspectNumeratorZero", Theora(640, 480, 25, 1, 0, 7), 640, 480, 25.0f, 400000, 4, 3, 6},
        // Products far beyond 32 bits: the picture's own ratio.
        TheoraCase{"HugePixelAspectNumerator", Theora(0xFFFFF, 1, 25, 1, 0xFFFFFF, 1), 0xFFFFF, 1, 25.0f,
                   400000, 0xFFFFF, 1, 6},
        TheoraCase{"HugePixelAspectDenominator", Theora(1, 0xFFFFF, 25, 1, 1, 0xFFFFFF), 1, 0xFFFFF, 25.0f,
                   400000, 1, 0xFFFFF, 6},
        // Without a frame rate: 15 frames a second for the frame duration,
        // the frame rate left as it was.
        TheoraCase{"RateNumeratorZero", Theora(320, 240, 0, 1, 1, 1), 320, 240, 0.0f, 666666, 4, 3, 6},
        TheoraCase{"RateDenominatorZero", Theora(320, 240, 25, 0, 1, 1), 320, 240, 0.0f, 666666, 4, 3, 6},
        // Width and height keep 20 of their 24 bits: 0x23456 : 0x10 reduced.
        TheoraCase{"PictureSizeMaskedTo20Bits", Theora(0x123456, 0xF00010, 25, 1, 1, 1), 0x23456, 0x10, 25.0f,
                   400000, 72235, 8, 6},
        TheoraCase{"ShiftNextToFullQuality", Theora(320, 240, 25, 1, 1, 1, 31, 63), 320, 240, 25.0f, 400000, 4,
                   3, 31},
        TheoraCase{"ShiftZero", Theora(320, 240, 25, 1, 1, 1, 0, 63), 320, 240, 25.0f, 400000, 4, 3, 0},
        TheoraCase{"EmptyPicture", Theora(0, 0, 25, 1, 1, 1), 0, 0, 25.0f, 400000, -1, -1, 6}),
    CaseName<TheoraCase>);

struct LaterHeaderCase {
  const char* name;
  std::vector<std::vector<Bytes>> laterPages;  // packets of each page after the first
  // The expected content of slots 1 and 2, comment and setup. Empty means that no packet was
  // stored there.
  Bytes slot1;
  Bytes slot2;
};

class LaterTheoraHeaders : public testing::TestWithParam<LaterHeaderCase> {};

// Each inner list becomes one page after the identification page, so a case can place headers
// together on a page or spread them over several. Slot 0 must keep the identification packet
// whatever follows.
TEST_P(LaterTheoraHeaders, AreStoredInTheirSlots) {
  const LaterHeaderCase& k = GetParam();
  const Bytes ident = TheoraIdentPacket(TheoraInfo{});
  OggFileBuilder b;
  b.Page(6, 0, {ident});
  for (const auto& packets : k.laterPages) b.Page(6, 0, packets);
  ScannedFile f(b.File());
  ASSERT_TRUE(f.scanned);
  EXPECT_EQ(f.ogm.TheoraHeader(0), ident);
  EXPECT_EQ(f.ogm.TheoraHeader(1), k.slot1);
  EXPECT_EQ(f.ogm.TheoraHeader(2), k.slot2);
}

const Bytes kComment = testsupport::TheoraCommentPacket();
const Bytes kSetup = testsupport::TheoraSetupPacket(64);
// Differs from kSetup in length as well as content, so the test can tell which copy the slot
// holds.
const Bytes kOtherSetup = testsupport::TheoraSetupPacket(80, 0x33);
// Four bytes, three short of the seven needed for a type byte and the name "theora".
const Bytes kCommentStart = {0x81, 't', 'h', 'e'};
// Packed right after kCommentStart in the page body, these bytes would make
// "theora" for a read past the end of the short packet.
const Bytes kCommentEnd = {'o', 'r', 'a', 0, 0, 0, 0, 0};

// Type byte 0x81 fills slot 1 and the setup header's 0x82 fills slot 2. The last case changes only
// that byte to 0x83, so an otherwise valid packet must land in neither. In the short packet case
// the second packet starts with 'o' and is no header either, so both slots stay empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, LaterTheoraHeaders,
    testing::Values(
        LaterHeaderCase{"CommentAndSetup", {{kComment, kSetup}}, kComment, kSetup},
        LaterHeaderCase{"LaterCopyReplacesEarlier", {{kComment, kSetup}, {kOtherSetup}}, kComment, kOtherSetup},
        LaterHeaderCase{"SevenBytesAreEnough", {{Bytes{0x81, 't', 'h', 'e', 'o', 'r', 'a'}}},
                        Bytes{0x81, 't', 'h', 'e', 'o', 'r', 'a'}, {}},
        LaterHeaderCase{"ShortPacketNotReadPastItsEnd", {{kCommentStart, kCommentEnd}}, {}, {}},
        LaterHeaderCase{"OtherHeaderTypeIgnored", {{WithText(kSetup, 0, "\x83")}}, {}, {}}),
    CaseName<LaterHeaderCase>);

// A chained file whose second link's Theora video has the first one's
// picture format but headers of its own (another quality and setup
// header, as another encoder writes them): the video goes on into it, the
// first link's headers stay the decoder's first, the second link's are
// kept for it, and each packet read says its link.
TEST(LaterLinkTheoraHeaders, AreTheLinksOwn) {
  TheoraInfo other;
  other.quality = 10;
  const Bytes ident = TheoraIdentPacket(TheoraInfo{});
  const Bytes ident2 = TheoraIdentPacket(other);
  const Bytes comment2 = testsupport::TheoraCommentPacket("another encoder");
  OggFileBuilder b;
  b.Page(6, 0, {ident});
  b.Page(6, 0, {kComment, kSetup});
  b.Page(6, 1 << 6, {Bytes(20, 0x40), Bytes(10, 0x00)}, testsupport::EndOfStream());
  b.Page(7, 0, {ident2});
  b.Page(7, 0, {comment2, kOtherSetup});
  b.Page(7, 2 << 6, {Bytes(30, 0x40), Bytes(12, 0x00), Bytes(14, 0x00)}, testsupport::EndOfStream());
  ScannedFile f(b.File());
  ASSERT_TRUE(f.scanned);
  ASSERT_NE(f.ogm.LinksOf(f.ogm.VideoSerial()), nullptr);
  EXPECT_EQ(f.ogm.LinksOf(f.ogm.VideoSerial())->size(), 2u);
  EXPECT_TRUE(f.ogm.SkippedStreams().empty());
  EXPECT_EQ(f.ogm.TheoraHeader(0), ident);
  EXPECT_EQ(f.ogm.TheoraHeader(2), kSetup);
  EXPECT_EQ(f.ogm.TheoraLinkHeader(1, 0), ident2);
  EXPECT_EQ(f.ogm.TheoraLinkHeader(1, 1), comment2);
  EXPECT_EQ(f.ogm.TheoraLinkHeader(1, 2), kOtherSetup);
  EXPECT_TRUE(f.ogm.TheoraLinkHeader(2, 0).empty());
  Bytes block;
  for (const Bytes* h : {&ident2, &comment2, &kOtherSetup}) {
    block.push_back(static_cast<uint8_t>(h->size() >> 8));
    block.push_back(static_cast<uint8_t>(h->size()));
    block.insert(block.end(), h->begin(), h->end());
  }
  EXPECT_EQ(f.ogm.TheoraHeaderBlock(1), block);

  // The data packets of both links, in order, each with its link.
  std::vector<std::pair<int32_t, size_t>> read;
  for (;;) {
    const uint8_t* data = nullptr;
    bool keyframe = false;
    bool got = false;
    const int32_t n = f.ogm.ReadVideoPacket(&data, &keyframe, &got);
    if (!got) break;
    read.emplace_back(n, f.ogm.VideoPacketLink());
  }
  const std::vector<std::pair<int32_t, size_t>> expected = {{20, 0}, {10, 0}, {30, 1}, {12, 1}, {14, 1}};
  EXPECT_EQ(read, expected);
}

}  // namespace
}  // namespace norvtest
