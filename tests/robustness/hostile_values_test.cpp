// Hostile header fields and packets, written with the fixture writer and
// read through the component with our real host media library: each file
// opens cleanly or fails with the documented error, and reading it neither
// crashes, hangs nor allocates absurdly.
#include <gtest/gtest.h>

#include <functional>

#include "tests/robustness/robust_support.h"
#include "tests/support/ogg_file_builder.h"
#include "tests/support/stream_packets.h"
#include "tests/support/temp_file.h"

namespace {

using robust::Bytes;
using testsupport::OggFileBuilder;
using testsupport::OgmStreamHeader;

constexpr uint32_t kV = 11, kA = 22, kT = 33;

// The defaults agree with one another, so a case that changes one field is wrong in that field
// alone. A picture is 8 * 8 * 3 = 192 bytes, and its 24-byte rows need no padding. 640 bytes of
// audio are 320 samples of 2 bytes, 40 ms at 8000 Hz, as long as one frame of 400000 units of 100
// ns.
struct Streams {
  OgmStreamHeader video = testsupport::OgmVideo("", 400000, 8, 8);  // raw 24-bit RGB
  OgmStreamHeader audio = testsupport::OgmAudio("0001", 8000, 1, 16000);
  size_t videoPacket = 8 * 8 * 3;
  size_t audioPacket = 640;
  size_t textPacket = 6;
  int pages = 6;
};

// Video, PCM audio and text streams with the given headers and packet sizes.
Bytes Ogm(const Streams& s) {
  // Ogg wants the first page of each stream ahead of any other page, so the three header pages go
  // in before the comment pages and the data.
  OggFileBuilder b;
  b.Page(kV, 0, {testsupport::OgmHeaderPacket(s.video)});
  b.Page(kA, 0, {testsupport::OgmHeaderPacket(s.audio)});
  b.Page(kT, 0, {testsupport::OgmHeaderPacket(testsupport::OgmText())});
  for (uint32_t serial : {kV, kA, kT}) b.Page(serial, 0, {testsupport::OgmCommentPacket()});
  // Video counts frames, audio counts samples and text is in ms. For f = 1 the pages carry 2, 640
  // and 40: the cue is stamped with the time its frame starts, the other two with where their data
  // ends.
  for (int f = 0; f < s.pages; ++f) {
    b.Page(kV, f + 1, {testsupport::OgmDataPacket(Bytes(s.videoPacket, 0x40), true)});
    b.Page(kA, (f + 1) * 320, {testsupport::OgmDataPacket(Bytes(s.audioPacket, 0x10), true)});
    Bytes text(s.textPacket, 'x');
    b.Page(kT, f * 40, {testsupport::OgmDataPacket(text, true, 2, 30)});
  }
  return b.File();
}

// Only the header changes: the packets keep their 192 bytes whatever size is claimed, so a picture
// of 65536 x 65536 comes with far too little data.
Streams WithVideo(const std::string& fourCC, int32_t w, int32_t h) {
  Streams s;
  s.video = testsupport::OgmVideo(fourCC, 400000, w, h);
  s.video.bufferSize = 0;
  return s;
}

// Both sizes must exceed 65025 to reach a second page and stay within 130050 to fit in two. 70000
// leaves 4975 bytes for the second page, 130000 leaves 64975.
Bytes TheoraFile(size_t commentSize, size_t setupSize) {
  OggFileBuilder b;
  testsupport::TheoraInfo info;
  info.picW = 64;
  info.picH = 48;
  b.Page(kV, 0, {testsupport::TheoraIdentPacket(info)});
  Bytes comment = testsupport::TheoraCommentPacket();
  // Padding goes on the end, so the packet still starts with its real header and comment fields.
  comment.resize(commentSize, 0x20);
  // Each across two pages: a page holds at most 255 * 255 bytes of packets.
  b.SplitPacket(kV, comment, 0, 255 * 255);
  b.SplitPacket(kV, testsupport::TheoraSetupPacket(setupSize), 0, 255 * 255);
  for (int f = 0; f < 4; ++f) b.Page(kV, f << 6, {Bytes{0x40, 0, 0}});
  return b.File();
}

struct Case {
  const char* name;
  // A function rather than the bytes, so a file is built when its own test runs and the table does
  // not hold them all.
  std::function<Bytes()> make;
  // The open results this case may give.
  std::vector<uint32_t> results;
};

constexpr uint32_t kOk = 0;
// Must stay above kCases: both are initialised at run time in the order they are written, and the
// table copies this vector.
const std::vector<uint32_t> kOkOrVideo{kOk, robust::kVideoFormatError};

// Each call edits a fresh copy of the defaults, so no case sees another's changes.
Streams Set(std::function<void(Streams&)> f) {
  Streams s;
  f(s);
  return s;
}

// Cases that spoil only audio fields list kOk alone: a bad audio header must not stop the file
// from opening. INT32_MIN has the bit pattern of 2^31, hence BufferSize2To31.
const Case kCases[] = {
    {"RawPictureZeroWidth", [] { return Ogm(WithVideo("", 0, 8)); }, kOkOrVideo},
    {"RawPictureZeroHeight", [] { return Ogm(WithVideo("", 8, 0)); }, kOkOrVideo},
    {"RawPictureNegativeWidth", [] { return Ogm(WithVideo("", -8, 8)); }, kOkOrVideo},
    {"RawPictureNegativeHeight", [] { return Ogm(WithVideo("", 8, -8)); }, kOkOrVideo},
    {"RawPictureHuge", [] { return Ogm(WithVideo("", 65536, 65536)); }, kOkOrVideo},
    {"RawPictureMostNegative", [] { return Ogm(WithVideo("", INT32_MIN, INT32_MIN)); }, kOkOrVideo},
    {"XvidPictureZero", [] { return Ogm(WithVideo("XVID", 0, 0)); }, kOkOrVideo},
    {"XvidPictureNegative", [] { return Ogm(WithVideo("XVID", -320, -240)); }, {robust::kVideoFormatError}},
    {"XvidPictureHuge", [] { return Ogm(WithVideo("XVID", 65536, 65536)); }, {robust::kVideoFormatError}},
    {"IyuvPictureHuge", [] { return Ogm(WithVideo("IYUV", 65536, 65536)); }, kOkOrVideo},
    {"BufferSizeZero", [] { return Ogm(Set([](Streams& s) { s.video.bufferSize = 0; s.audio.bufferSize = 0; })); }, {kOk}},
    {"BufferSize2To31", [] { return Ogm(Set([](Streams& s) { s.video.bufferSize = INT32_MIN; s.audio.bufferSize = INT32_MIN; })); }, kOkOrVideo},
    {"BufferSizeMax", [] { return Ogm(Set([](Streams& s) { s.video.bufferSize = INT32_MAX; s.audio.bufferSize = INT32_MAX; })); }, kOkOrVideo},
    {"AudioChannelsZero", [] { return Ogm(Set([](Streams& s) { s.audio.channels = 0; s.audio.blockAlign = 0; })); }, {kOk}},
    {"AudioChannels255", [] { return Ogm(Set([](Streams& s) { s.audio.channels = 255; s.audio.blockAlign = 510; })); }, {kOk}},
    {"AudioChannelsNegative", [] { return Ogm(Set([](Streams& s) { s.audio.channels = -1; })); }, {kOk}},
    {"AudioRateZero", [] { return Ogm(Set([](Streams& s) { s.audio.samplesPerUnit = 0; s.audio.avgBytesPerSec = 0; })); }, {kOk}},
    {"AudioBitsZero", [] { return Ogm(Set([](Streams& s) { s.audio.bitsPerSample = 0; })); }, {kOk}},
    {"VideoBitsOdd", [] { return Ogm(Set([](Streams& s) { s.video.bitsPerSample = 7; })); }, kOkOrVideo},
    {"VideoTimeUnitZero", [] { return Ogm(Set([](Streams& s) { s.video.timeUnit = 0; })); }, kOkOrVideo},
    {"VideoTimeUnitNegative", [] { return Ogm(Set([](Streams& s) { s.video.timeUnit = -400000; })); }, kOkOrVideo},
    {"VideoSamplesPerUnitZero", [] { return Ogm(Set([](Streams& s) { s.video.samplesPerUnit = 0; })); }, kOkOrVideo},
    {"AudioTimeUnitZero", [] { return Ogm(Set([](Streams& s) { s.audio.timeUnit = 0; })); }, {kOk}},
    {"AudioTimeUnitNegative", [] { return Ogm(Set([](Streams& s) { s.audio.timeUnit = -10000000; })); }, {kOk}},
    {"ZeroBytePackets", [] { return Ogm(Set([](Streams& s) { s.videoPacket = 0; s.audioPacket = 0; s.textPacket = 0; })); }, {kOk}},
    {"HeaderCutShort",
     [] {
       // The header packet ends inside its fields (its lacing says 30 bytes).
       OggFileBuilder b;
       Bytes h = testsupport::OgmHeaderPacket(testsupport::OgmVideo("XVID", 400000, 320, 240));
       h.resize(30);
       b.Page(kV, 0, {h});
       b.Page(kV, 1, {testsupport::OgmDataPacket(20, true)});
       return b.File();
     },
     {robust::kFileFormatError, kOk}},
    {"HeaderLacingRunsOffPage",
     [] {
       // A first page whose segment table promises more than the page holds.
       Bytes f = Ogm(Streams{});
       // A page header has 27 fixed bytes, so index 27 is the first entry of its segment table. A
       // value of 255 also says that the packet goes on in a further segment. The patch comes
       // after the file is built, so nothing else in the page is adjusted to it.
       f[27] = 0xFF;  // the first lacing value: 255 bytes, the header is 57
       return f;
     },
     {robust::kFileFormatError, kOk}},
    {"ThreeHundredTracks",
     [] {
       OggFileBuilder b;
       b.Page(kV, 0, {testsupport::OgmHeaderPacket(testsupport::OgmVideo("", 400000, 8, 8))});
       // Serials run from 1000 to 1299, clear of kV. Even i gives audio and odd i text, 150 of
       // each.
       for (uint32_t i = 0; i < 300; ++i) {
         b.Page(1000 + i, 0, {testsupport::OgmHeaderPacket(i % 2 == 0 ? testsupport::OgmAudio("0001", 8000, 1, 16000)
                                                                       : testsupport::OgmText())});
       }
       for (int f = 0; f < 3; ++f) {
         b.Page(kV, f + 1, {testsupport::OgmDataPacket(Bytes(192, 1), true)});
         for (uint32_t i = 0; i < 300; ++i) b.Page(1000 + i, (f + 1) * 320, {testsupport::OgmDataPacket(Bytes(64, 2), true)});
       }
       return b.File();
     },
     {kOk}},
    {"TheoraHeadersOver64KiB", [] { return TheoraFile(70000, 70000); }, kOkOrVideo},
    {"TheoraHeadersOf127KiB", [] { return TheoraFile(130000, 130000); }, kOkOrVideo},
};

// GoogleTest finds this by argument lookup when it prints a parameter; without it a failure would
// show the raw bytes of the struct.
void PrintTo(const Case& k, std::ostream* os) { *os << k.name; }

class HostileValues : public testing::TestWithParam<Case> {};

TEST_P(HostileValues, FailCleanlyOrReadCleanly) {
  const Case& k = GetParam();
  testsupport::TempFile file(k.make(), ".ogm");
  robust::Watchdog watchdog(std::chrono::seconds(robust::Sanitized() ? 300 : 30), k.name);
  robust::ReadLimits limits;
  // Far above the handful of video packets a case writes, so reaching 200 frames means the reading
  // does not end by itself.
  limits.maxFrames = 200;
  limits.maxPcmBytes = size_t{4} << 20;
  robust::RegisterClasses();
  // The peak covers the whole process. Without the reset an earlier case's peak would count here,
  // and the baseline is taken after the file is built and the classes are registered, so neither
  // adds to the growth.
  ASSERT_TRUE(robust::ResetPeakResident());
  const int64_t before = robust::ResidentKb();
  const robust::Reading r = robust::ReadDefaultTracks(file.Path(), limits);
  const int64_t peak = robust::PeakResidentKb() - before;
  std::printf("%s: open 0x%x, %zu frames, %zu PCM bytes, peak growth %lld KiB\n", k.name, r.openResult,
              r.video.empty() ? size_t{0} : r.video[0].size(), r.audio.empty() ? size_t{0} : r.audio[0].size(),
              static_cast<long long>(peak));
  EXPECT_NE(std::find(k.results.begin(), k.results.end(), r.openResult), k.results.end())
      << "open gave 0x" << std::hex << r.openResult;
  // Sanitizers add memory of their own, so the bound holds only for plain runs. It is 200 MiB in
  // KiB; a buffer for 65536 x 65536 pixels of 3 bytes would take 12 GiB if filled.
  if (!robust::Sanitized()) {
    EXPECT_LT(peak, 200 * 1024) << "peak resident growth " << peak << " KiB";
  }
  if (r.openResult == 0) {
    // A file that opens reads to a clean end within the limits.
    EXPECT_TRUE(r.video.empty() || r.video[0].size() < limits.maxFrames) << "video never ends";
  }
}

// GoogleTest needs these names unique and free of spaces and punctuation, so a new entry in the
// table must be named accordingly.
std::string CaseName(const testing::TestParamInfo<Case>& p) { return p.param.name; }

INSTANTIATE_TEST_SUITE_P(Table, HostileValues, testing::ValuesIn(kCases), CaseName);

}  // namespace
