// Opening and closing as the properties see it, the track setters and what
// they tell the host's audio controls, the format getters' references, the
// durations, and the members that have no effect.
#include <gtest/gtest.h>

#include "norvogmfile3/module.h"
#include "tests/component/component_helpers.h"

namespace componenttest {
namespace {

using componenttest::PrintTo;

using hostdoubles::FormatObjectMode;
using hostdoubles::HostDoubles;

// The codes are compared exactly together with the text in the error information: "File format
// error." for the first, "Invalid operation." and "Invalid argument." for the other two. The casts
// are needed because the literals do not fit a signed 32-bit value.
constexpr HRESULT kFileFormat = static_cast<HRESULT>(0x80040304);
constexpr HRESULT kInvalidOperation = static_cast<HRESULT>(0x80040307);
constexpr HRESULT kInvalidArgument = static_cast<HRESULT>(0x80040308);

// Three PCM tracks that differ in rate and channels.
const std::vector<AudioTrackSpec> kThreeTracks = {{8000, 1, 16000}, {11025, 2, 22050}, {22050, 3, 44100}};

// A video stream with one PCM audio track.
Bytes VideoAndAudioFile() {
  testsupport::OggFileBuilder b;
  b.Page(1, 0, {testsupport::OgmHeaderPacket(testsupport::OgmVideo("XVID", 400000, 32, 24))});
  b.Page(2, 0, {testsupport::OgmHeaderPacket(testsupport::OgmAudio("0001", 1000, 1, 2000))});
  // Both streams advance in step. A video frame lasts 400000 units of 100 ns, which is 40 ms, and
  // 80 bytes of 16-bit mono at 1000 Hz are 40 samples, also 40 ms. The audio granules start at 40,
  // so the first audio packet lies one frame after the start.
  for (int f = 0; f < 10; ++f) {
    const bool last = f == 9;
    b.Page(1, f, {testsupport::OgmDataPacket(testsupport::Filler(100, static_cast<uint8_t>(f)), f == 0)},
           last ? testsupport::EndOfStream() : testsupport::PageOptions{});
    b.Page(2, 40 * (f + 1), {testsupport::OgmDataPacket(testsupport::Filler(80, static_cast<uint8_t>(f)))},
           last ? testsupport::EndOfStream() : testsupport::PageOptions{});
  }
  return b.File();
}

// Gives each test a fresh component with the class registered, since the error tests expect the
// ProgID as the error source. Tests may replace c, as long as the controls it uses still come from
// doubles.
class Component : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(DllRegisterServer(), platform::S_OK);
    c = MakeComponent();
    ASSERT_TRUE(c);
  }
  void TearDown() override {
    // The component goes before its registration is withdrawn and before the doubles member is
    // destroyed.
    c.Reset();
    DllUnregisterServer();
  }
  // Calls a getter through a member pointer, which lets one helper serve all integer properties.
  // The odd starting value shows up in the caller's comparison if the getter writes nothing. The
  // check is an EXPECT because ASSERT cannot be used in a function that returns a value.
  int32_t Int(HRESULT (IOGMFile3::*get)(int32_t*)) {
    int32_t v = -12345;
    EXPECT_EQ((c.Get()->*get)(&v), platform::S_OK);
    return v;
  }
  double Real(HRESULT (IOGMFile3::*get)(double*)) {
    double v = -12345.0;
    EXPECT_EQ((c.Get()->*get)(&v), platform::S_OK);
    return v;
  }
  HostDoubles doubles;
  ComPtr<IOGMFile3> c;
};

// ---------------------------------------------------------------- OpenFile

struct BadFileCase {
  const char* name;
  bool exists;
  Bytes contents;
};

// Each case first opens a good file with three tracks, so the zeros checked after the failed
// attempt are values that had to be reset and not those of a fresh object.
class OpenFails : public Component, public testing::WithParamInterface<BadFileCase> {};

TEST_P(OpenFails, WithFileFormatErrorAndLeavesNothingOpen) {
  const BadFileCase& k = GetParam();
  // A file open before is closed by the failing attempt.
  testsupport::TempFile good(AudioFile(kThreeTracks));
  ASSERT_EQ(Open(c, good.Path()), platform::S_OK);
  ASSERT_EQ(Int(&IOGMFile3::get_Status), 1);

  testsupport::TempDirectory dir;
  testsupport::TempFile bad(k.contents);
  const std::string path = k.exists ? bad.Path() : dir.Path() + "/absent.ogg";
  ClearErrorInfo();
  EXPECT_EQ(Open(c, path), kFileFormat);
  const ErrorInfo e = TakeErrorInfo();
  // A file that is there and no Ogg is the plain format error; one the
  // system cannot open says why.
  EXPECT_EQ(e.description, k.exists ? "File format error."
                                    : "File format error. Cannot open \"" + path + "\": No such file or directory");
  EXPECT_EQ(e.source, "NorvOGMFile3.OGMFile3.1");
  EXPECT_EQ(e.iid, component::IID_IOGMFile3);
  EXPECT_EQ(Int(&IOGMFile3::get_Status), 0);
  EXPECT_EQ(Impl(c)->OpenContainer(), nullptr);
  // The catalogue was brought back to its initial state.
  EXPECT_EQ(Impl(c)->Catalogue().AudioCount(), 0u);
  EXPECT_EQ(Impl(c)->Catalogue().TextCount(), 0u);
  EXPECT_EQ(Impl(c)->Catalogue().Duration(), 0);
  EXPECT_EQ(Int(&IOGMFile3::get_dataTracksCount), 0);
}

// The contents range from no bytes at all to a near miss: Ogg pages begin with "OggS", and the
// last case differs from it just in the case of the fourth letter.
INSTANTIATE_TEST_SUITE_P(Cases, OpenFails,
                         testing::Values(BadFileCase{"MissingPath", false, {}},
                                         BadFileCase{"EmptyFile", true, {}},
                                         BadFileCase{"RiffFile", true, {'R', 'I', 'F', 'F', 0, 0, 0, 0}},
                                         BadFileCase{"AlmostOggS", true, {'O', 'g', 'g', 's', 0, 0}}),
                         CaseName<BadFileCase>);

TEST_F(Component, OpenFileWithAnEmptyNameFails) {
  // By convention a null BSTR stands for an empty string, so both forms are expected to fail
  // alike.
  platform::BStr empty(u"");
  EXPECT_EQ(c->OpenFile(empty.Get()), kFileFormat);
  EXPECT_EQ(c->OpenFile(nullptr), kFileFormat);
  EXPECT_EQ(Int(&IOGMFile3::get_Status), 0);
}

TEST_F(Component, CloseFileResetsStatusAndPositionsAndKeepsCountsAndDurations) {
  testsupport::TempFile file(VideoAndAudioFile());
  ASSERT_EQ(Open(c, file.Path()), platform::S_OK);
  // Several frames are read so that the current time has moved off zero; otherwise its return to
  // zero on closing would prove nothing.
  for (int i = 0; i < 3; ++i) {
    IUnknown* frame = nullptr;
    ASSERT_EQ(c->ReadVideo(&frame), platform::S_OK);
    ASSERT_NE(frame, nullptr);
    frame->Release();
  }
  IUnknown* audio = nullptr;
  ASSERT_EQ(c->ReadAudio(20.0, &audio), platform::S_OK);
  ASSERT_NE(audio, nullptr);
  audio->Release();
  ASSERT_GT(Real(&IOGMFile3::get_videoCurrentTime), 0.0);
  ASSERT_GT(Real(&IOGMFile3::get_audioCurrentTime), 0.0);
  // The durations are saved before closing so they can be compared exactly afterwards. Closing
  // keeps them and the track counts, unlike a failed open, which empties the catalogue.
  const double videoDuration = Real(&IOGMFile3::get_videoDuration);
  const double audioDuration = Real(&IOGMFile3::get_audioDuration);
  ASSERT_GT(videoDuration, 0.0);
  ASSERT_GT(audioDuration, 0.0);

  EXPECT_EQ(c->CloseFile(), platform::S_OK);
  EXPECT_EQ(Int(&IOGMFile3::get_Status), 0);
  EXPECT_EQ(Real(&IOGMFile3::get_videoCurrentTime), 0.0);
  EXPECT_EQ(Real(&IOGMFile3::get_audioCurrentTime), 0.0);
  EXPECT_EQ(Int(&IOGMFile3::get_videoTracksCount), 1);
  EXPECT_EQ(Int(&IOGMFile3::get_audioTracksCount), 1);
  EXPECT_EQ(Real(&IOGMFile3::get_videoDuration), videoDuration);
  EXPECT_EQ(Real(&IOGMFile3::get_audioDuration), audioDuration);
  // The whole log is counted, so this also shows that neither opening nor reading stopped the
  // decoder; the only stop comes from CloseFile.
  EXPECT_EQ(doubles.Log().Count("VideoDecoder.Stop()"), 1u);
  // A second close does nothing.
  EXPECT_EQ(c->CloseFile(), platform::S_OK);
  EXPECT_EQ(doubles.Log().Count("VideoDecoder.Stop()"), 1u);
  // The frames the decoder and the queue held are gone; the controls stay.
  EXPECT_EQ(hostdoubles::LiveDoubles("VideoFrame"), 0u);
  EXPECT_EQ(hostdoubles::LiveDoubles("AudioSample"), 0u);
}

TEST_F(Component, OpenFileDescribesTheVideoToTheFormatInOrder) {
  testsupport::TempFile file(VideoFile(5));
  ASSERT_EQ(Open(c, file.Path()), platform::S_OK);
  const std::vector<std::string> setters = doubles.Log().Matching("VideoFormat.Set");
  const std::vector<std::string> expected = {
      "VideoFormat.SetCodec(0)",      "VideoFormat.SetFourCC(0x44495658)", "VideoFormat.SetColorFormat(0x2)",
      "VideoFormat.SetWidth(32)",     "VideoFormat.SetHeight(24)",
  };
  // This must be an ASSERT, as the next line forms an iterator five places in and would run past
  // the end of a shorter list.
  ASSERT_GE(setters.size(), expected.size());
  // The order is checked as well as the values. The FourCC is stored with its first letter in the
  // lowest byte: X is 0x58, V 0x56, I 0x49 and D 0x44, which gives 0x44495658.
  EXPECT_EQ(std::vector<std::string>(setters.begin(), setters.begin() + 5), expected);
  // After the decoder is set up (codec 1 for XVID), the codec goes back to 0.
  EXPECT_EQ(setters.back(), "VideoFormat.SetCodec(0)");
  // The rate follows from the frame length in units of 100 ns: 10000000 / 400000 is 25 frames per
  // second.
  EXPECT_EQ(doubles.VideoFormat()->frameRate, 25.0);
  EXPECT_EQ(doubles.VideoDecoder()->openedCodec, 1);
}

// The stored bit count reaches a format control that takes it, as the
// file's header gives it; a control that does not take it is not asked.
struct BitCountCase {
  const char* name;
  bool answers;
  int16_t bits;
  const char* logged;  // nullptr: no SetBitCount
};

class BitCount : public Component, public testing::WithParamInterface<BitCountCase> {};

// Builds a one-frame file whose header carries the bit count of the case, then looks for that
// number in the format control's log.
TEST_P(BitCount, ReachesAFormatThatTakesIt) {
  const BitCountCase& k = GetParam();
  // The fixture's component already holds a format control made under the default setting, so it
  // is dropped and a new one is built once the setting has changed.
  c.Reset();
  doubles.videoFormat.answersBitCount = k.answers;
  c = MakeComponent();
  ASSERT_TRUE(c);
  testsupport::OggFileBuilder b;
  testsupport::OgmStreamHeader v = testsupport::OgmVideo("XVID", 400000, 32, 24);
  v.bitsPerSample = k.bits;
  b.Page(1, 0, {testsupport::OgmHeaderPacket(v)});
  b.Page(1, 0, {testsupport::OgmDataPacket(testsupport::Filler(100, 1), true)}, testsupport::EndOfStream());
  testsupport::TempFile file(b.File());
  ASSERT_EQ(Open(c, file.Path()), platform::S_OK);
  const std::vector<std::string> set = doubles.Log().Matching("VideoFormat.SetBitCount");
  if (k.logged == nullptr) {
    EXPECT_TRUE(set.empty());
  } else {
    // Comparing with a list of one string also requires that the bit count is set exactly once.
    EXPECT_EQ(set, std::vector<std::string>{k.logged});
  }
}

// A header value of 0 is still passed on and not taken as absent. Only the control that does not
// answer for the bit count is left out.
INSTANTIATE_TEST_SUITE_P(Cases, BitCount,
                         testing::Values(BitCountCase{"TwentyFour", true, 24, "VideoFormat.SetBitCount(24)"},
                                         BitCountCase{"Twelve", true, 12, "VideoFormat.SetBitCount(12)"},
                                         BitCountCase{"None", true, 0, "VideoFormat.SetBitCount(0)"},
                                         BitCountCase{"NotTaken", false, 24, nullptr}),
                         CaseName<BitCountCase>);

// ---------------------------------------------------------------- decompressors

// A FourCC the host's decoder does not know goes to an installed
// decompressor; without one that accepts the format and begins, the open
// fails with "Video format unsupported." and nothing stays open.
struct DecompressorCase {
  const char* name;
  bool acceptQuery;
  bool acceptBegin;
  HRESULT result;
};

class UnknownFourCC : public Component, public testing::WithParamInterface<DecompressorCase> {};

// Opens the same small file against a decompressor that accepts, refuses the query or refuses to
// begin, then reads frames just in the accepting case.
TEST_P(UnknownFourCC, OpensOnlyWithADecompressorThatAcceptsAndBegins) {
  const DecompressorCase& k = GetParam();
  hostdoubles::DecompressorSettings settings;
  settings.acceptQuery = k.acceptQuery;
  settings.acceptBegin = k.acceptBegin;
  // The double is installed before the file is opened, because opening is when a decompressor is
  // looked for.
  hostdoubles::DecompressorDouble decompressor(settings);
  ASSERT_TRUE(decompressor.Installed());
  testsupport::OggFileBuilder b;
  b.Page(1, 0, {testsupport::OgmHeaderPacket(testsupport::OgmVideo("NRVX", 400000, 8, 4))});
  for (int f = 0; f < 4; ++f) {
    // Every packet is marked as a key frame, so decoding does not depend on an earlier one.
    b.Page(1, f, {testsupport::OgmDataPacket(testsupport::Filler(30), true)},
           f == 3 ? testsupport::EndOfStream() : testsupport::PageOptions{});
  }
  testsupport::TempFile file(b.File());
  ClearErrorInfo();
  EXPECT_EQ(Open(c, file.Path()), k.result);
  if (platform::FAILED(k.result)) {
    EXPECT_EQ(TakeErrorInfo().description, "Video format unsupported.");
    EXPECT_EQ(Int(&IOGMFile3::get_Status), 0);
    // A refusal after the decompressor was opened must close it again, so no instance may remain
    // in either failing case.
    EXPECT_EQ(decompressor.OpenInstances(), 0);
    return;
  }
  EXPECT_EQ(decompressor.LastInputFormat().biCompression, platform::MakeFourCC('N', 'R', 'V', 'X'));
  for (int i = 0; i < 2; ++i) {
    IUnknown* frame = nullptr;
    ASSERT_EQ(c->ReadVideo(&frame), platform::S_OK);
    ASSERT_NE(frame, nullptr);
    // This second reference is released at the end of each pass, so the buffer can still be read
    // through v until then.
    ComPtr<host::VideoFrame> v;
    ASSERT_EQ(frame->QueryInterface(host::IID_VideoFrame, v.PutVoid()), platform::S_OK);
    uint8_t* p = nullptr;
    int32_t size = 0;
    v->GetPointer(&p);
    v->GetSize(&size);
    ASSERT_NE(p, nullptr);
    // The picture is 8 by 4 pixels with 3 bytes each, which makes 96 bytes. A row takes 24 bytes,
    // already a multiple of 4, so no row padding is added.
    EXPECT_EQ(size, 8 * 4 * 3);
    // Checking the first and the last byte shows that the output reaches both ends of the buffer.
    EXPECT_EQ(p[0], settings.pattern);
    EXPECT_EQ(p[size - 1], settings.pattern);
    frame->Release();
  }
  EXPECT_FALSE(decompressor.Inputs().empty());
  EXPECT_EQ(c->CloseFile(), platform::S_OK);
  // Closing the file must end the decompression once and also close the instance, which the next
  // line checks.
  EXPECT_EQ(decompressor.CountOf("Decompressor.End()"), 1u);
  EXPECT_EQ(decompressor.OpenInstances(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, UnknownFourCC,
                         testing::Values(DecompressorCase{"Accepted", true, true, platform::S_OK},
                                         DecompressorCase{"QueryRefused", false, true,
                                                          static_cast<HRESULT>(0x80040305)},
                                         DecompressorCase{"BeginRefused", true, false,
                                                          static_cast<HRESULT>(0x80040305)}),
                         CaseName<DecompressorCase>);

// ---------------------------------------------------------------- durations

TEST_F(Component, DurationsKeepTheFractionOfAMillisecond) {
  // 4 frames of 416667 units (1666668 units, 166.6668 ms) and 29999 PCM
  // samples at 30 kHz from the track's start (9999666.7 units, kept as
  // 9999666): both durations end more than half a millisecond past a whole
  // one, and the properties give them to the 100-ns unit, neither truncated
  // nor rounded to whole milliseconds.
  testsupport::OggFileBuilder b;
  b.Page(1, 0, {testsupport::OgmHeaderPacket(testsupport::OgmVideo("XVID", 416667, 16, 16))});
  b.Page(2, 0, {testsupport::OgmHeaderPacket(testsupport::OgmAudio("0001", 30000, 1, 60000))});
  for (int f = 0; f < 4; ++f) {
    b.Page(1, f, {testsupport::OgmDataPacket(testsupport::Filler(50), f == 0)},
           f == 3 ? testsupport::EndOfStream() : testsupport::PageOptions{});
  }
  // One packet of 29999 mono 16-bit samples; the granule is its first sample.
  b.Page(2, 0, {testsupport::OgmDataPacket(testsupport::Filler(2 * 29999))}, testsupport::EndOfStream());
  testsupport::TempFile file(b.File());
  ASSERT_EQ(Open(c, file.Path()), platform::S_OK);

  // The unit counts are read from the catalogue first. They may differ by one unit from the
  // computed lengths, while the properties must match the catalogue's own values exactly.
  const int64_t video = Impl(c)->Catalogue().Duration();
  ASSERT_NE(Impl(c)->Catalogue().AudioTrack(0), nullptr);
  const int64_t audio = Impl(c)->Catalogue().AudioTrack(0)->duration;
  ASSERT_NEAR(static_cast<double>(video), 1666668.0, 1.0);
  ASSERT_NEAR(static_cast<double>(audio), 9999666.0, 1.0);
  EXPECT_EQ(Real(&IOGMFile3::get_videoDuration), static_cast<double>(video) / 10000.0);
  // Division is done in floating point: 9999666 / 10000.0 is 999.9666 ms, where an integer
  // division would give 999.
  EXPECT_EQ(Real(&IOGMFile3::get_audioDuration), static_cast<double>(audio) / 10000.0);
}

// ---------------------------------------------------------------- track setters

struct AudioTrackCase {
  const char* name;
  int32_t put;
  int32_t track;        // audioTrackNumber afterwards
  uint32_t sampleRate;  // what the format and the decoder are told
  int16_t channels;
};

class AudioTrackSetter : public Component, public testing::WithParamInterface<AudioTrackCase> {};

// Computes the calls that the track in force should cause, then compares them with what the format
// and the decoder received. A refused number still applies a track, namely the one that was
// already selected.
TEST_P(AudioTrackSetter, StoresAcceptedNumbersAndAppliesTheTrackEitherWay) {
  const AudioTrackCase& k = GetParam();
  testsupport::TempFile file(AudioFile(kThreeTracks));
  ASSERT_EQ(Open(c, file.Path()), platform::S_OK);
  ASSERT_EQ(Int(&IOGMFile3::get_audioTracksCount), 3);
  // Start from the second track, so that a refused number shows.
  ASSERT_EQ(c->put_audioTrackNumber(1), platform::S_OK);
  ASSERT_EQ(Int(&IOGMFile3::get_audioTrackNumber), 1);
  // Opening the file and choosing the second track have already described formats, so both call
  // lists are emptied to leave only the effect of the put under test.
  doubles.AudioFormat()->ClearCalls();
  doubles.AudioDecoder()->ClearCalls();

  // The setter reports success for a refused number too; only reading the property back tells the
  // two apart.
  EXPECT_EQ(c->put_audioTrackNumber(k.put), platform::S_OK);
  EXPECT_EQ(Int(&IOGMFile3::get_audioTrackNumber), k.track);

  // A negative number selects no track and so has no catalogue entry. The expected tag, bit rate,
  // sample rate and channel count are then all 0.
  const container::AudioTrackInfo* info =
      k.track >= 0 ? Impl(c)->Catalogue().AudioTrack(static_cast<uint32_t>(k.track)) : nullptr;
  const int32_t bitRate = info != nullptr ? info->bitRate : 0;
  // The whole list is compared in order. The sample size stays 16 and the two modes keep their
  // values even when no track is selected.
  const std::vector<std::string> expectedFormat = {
      std::string("AudioFormat.SetFormatTag(") + (info != nullptr ? "0x1" : "0x0") + ")",
      "AudioFormat.SetSampleRate(" + std::to_string(k.sampleRate) + ")",
      "AudioFormat.SetBitRate(" + std::to_string(bitRate) + ")",
      "AudioFormat.SetChannels(" + std::to_string(k.channels) + ")",
      "AudioFormat.SetBitsPerSample(16)",
      "AudioFormat.SetModeA(1)",
      "AudioFormat.SetModeB(3)",
  };
  EXPECT_EQ(doubles.AudioFormat()->Calls(), expectedFormat);
  const std::vector<std::string> decoder = doubles.AudioDecoder()->Calls();
  // The two entries read next must exist, so a shorter list has to end the test here.
  ASSERT_GE(decoder.size(), 2u);
  EXPECT_EQ(decoder[0], "AudioDecoder.SetOutputFormat(" + std::to_string(k.sampleRate) + ", " +
                            std::to_string(k.channels) + ", 16, 0)");
  EXPECT_EQ(decoder[1], "AudioDecoder.Restart(20)");
  // The format is described before the decoder is told its output.
  const long tag = doubles.Log().IndexOf(expectedFormat.front());
  // The search begins at the format tag's position, so it cannot match an entry that was logged
  // before it.
  const long modeB = doubles.Log().IndexOf("AudioFormat.SetModeB(3)", static_cast<size_t>(tag));
  EXPECT_GE(tag, 0);
  EXPECT_LT(modeB, doubles.Log().IndexOf(decoder[0], static_cast<size_t>(tag)));
  EXPECT_EQ(Impl(c)->AudioSampleRate(), k.sampleRate);
  EXPECT_EQ(Impl(c)->AudioChannels(), static_cast<uint16_t>(k.channels));
  EXPECT_EQ(Impl(c)->AudioBitsPerSample(), 16u);
}

// The file has three tracks, so 2 is the highest number accepted. Putting 3 or 1000 leaves track 1
// in force, whose 11025 Hz and 2 channels are applied again. Negative numbers are accepted and
// stored unchanged, so -1000 reads back as -1000 and not as -1.
INSTANTIATE_TEST_SUITE_P(Cases, AudioTrackSetter,
                         testing::Values(AudioTrackCase{"ThirdTrack", 2, 2, 22050, 3},
                                         AudioTrackCase{"FirstTrack", 0, 0, 8000, 1},
                                         AudioTrackCase{"EqualToCountRefused", 3, 1, 11025, 2},
                                         AudioTrackCase{"LargeRefused", 1000, 1, 11025, 2},
                                         AudioTrackCase{"MinusOneStored", -1, -1, 0, 0},
                                         AudioTrackCase{"VeryNegativeStored", -1000, -1000, 0, 0}),
                         CaseName<AudioTrackCase>);

TEST_F(Component, AudioTrackSetterWithoutAnOpenFileStoresAndAppliesNothing) {
  // A negative number is accepted although there are no tracks at all, and it gives the property a
  // value that a refused put can be seen to leave alone.
  EXPECT_EQ(c->put_audioTrackNumber(-3), platform::S_OK);
  EXPECT_EQ(Int(&IOGMFile3::get_audioTrackNumber), -3);
  EXPECT_EQ(c->put_audioTrackNumber(0), platform::S_OK);  // not below a count of 0
  EXPECT_EQ(Int(&IOGMFile3::get_audioTrackNumber), -3);
  // Without an open file there is no track to describe, so even the accepted number must reach
  // neither audio control.
  EXPECT_TRUE(doubles.AudioFormat()->Calls().empty());
  EXPECT_TRUE(doubles.AudioDecoder()->Calls().empty());
}

TEST_F(Component, TextTrackSetterTurnsSubtitlesOffAndOnAndRefusesTheCount) {
  // The last argument asks for two subtitle tracks, so 0 and 1 are the numbers that can be
  // selected.
  testsupport::TempFile file(VideoFile(8, 400000, 2));
  ASSERT_EQ(Open(c, file.Path()), platform::S_OK);
  ASSERT_EQ(Int(&IOGMFile3::get_dataTracksCount), 2);
  EXPECT_TRUE(Impl(c)->HasTextTrack());

  EXPECT_EQ(c->put_dataTrackNumber(-1), platform::S_OK);
  EXPECT_EQ(Int(&IOGMFile3::get_dataTrackNumber), -1);
  EXPECT_FALSE(Impl(c)->HasTextTrack());
  // Turning subtitles off only changes the selection; the count still describes the file.
  EXPECT_EQ(Int(&IOGMFile3::get_dataTracksCount), 2);

  EXPECT_EQ(c->put_dataTrackNumber(2), platform::S_OK);  // equal to the count: refused
  EXPECT_EQ(Int(&IOGMFile3::get_dataTrackNumber), -1);
  EXPECT_FALSE(Impl(c)->HasTextTrack());

  // Selecting a valid number after -1 has to bring the subtitles back without reopening the file.
  EXPECT_EQ(c->put_dataTrackNumber(1), platform::S_OK);
  EXPECT_EQ(Int(&IOGMFile3::get_dataTrackNumber), 1);
  EXPECT_TRUE(Impl(c)->HasTextTrack());
}

// ---------------------------------------------------------------- format getters

struct FormatGetterCase {
  const char* name;
  bool video;
};

// Runs the same tests for both formats. Get and Kept pick the video or the audio side by the
// parameter, so the pointer a test receives can be compared with the object that the matching
// control holds.
class FormatGetter : public Component, public testing::WithParamInterface<FormatGetterCase> {
 protected:
  HRESULT Get(IUnknown** out) {
    return GetParam().video ? c->get_videoFormat(out) : c->get_audioFormat(out);
  }
  hostdoubles::FormatObjectDouble* Kept() {
    return GetParam().video ? doubles.VideoFormat()->FormatObject() : doubles.AudioFormat()->FormatObject();
  }
};

// Each call must add exactly one reference. The count runs 2 and 3 for the two calls and returns
// to 1, the format control's own reference, when the caller has released both.
TEST_P(FormatGetter, HandsOutOneReferenceTheCallerOwns) {
  IUnknown* first = nullptr;
  ASSERT_EQ(Get(&first), platform::S_OK);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(Kept(), nullptr);
  EXPECT_EQ(first, static_cast<IUnknown*>(Kept()));
  EXPECT_EQ(Kept()->owner, GetParam().video ? "VideoFormat" : "AudioFormat");
  EXPECT_EQ(Kept()->References(), 2u);  // the format's own and the caller's
  IUnknown* second = nullptr;
  ASSERT_EQ(Get(&second), platform::S_OK);
  EXPECT_EQ(Kept()->References(), 3u);
  second->Release();
  first->Release();
  EXPECT_EQ(Kept()->References(), 1u);
}

TEST_P(FormatGetter, MissingOutPointerIsAnInvalidArgument) {
  ClearErrorInfo();
  EXPECT_EQ(Get(nullptr), kInvalidArgument);
  EXPECT_EQ(TakeErrorInfo().description, "Invalid argument.");
}

TEST_P(FormatGetter, NoObjectFromTheFormatGivesNone) {
  if (GetParam().video) {
    // The setting is changed on the control that the component already holds, so the getter must
    // ask the control at the time of the call for this to take effect.
    doubles.VideoFormat()->settings.formatObject = FormatObjectMode::kNone;
  } else {
    doubles.AudioFormat()->settings.formatObject = FormatObjectMode::kNone;
  }
  // The dummy value proves that the getter writes null when there is no object; a caller testing
  // only the pointer would otherwise use garbage.
  IUnknown* out = reinterpret_cast<IUnknown*>(0x1);
  EXPECT_EQ(Get(&out), platform::S_OK);
  EXPECT_EQ(out, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, FormatGetter,
                         testing::Values(FormatGetterCase{"Video", true}, FormatGetterCase{"Audio", false}),
                         CaseName<FormatGetterCase>);

TEST_F(Component, TransformFilterGetterAddsOneReference) {
  hostdoubles::DoubleObject* filter = nullptr;
  // The filter is found by its kind in the list of live doubles, which gives access to its count
  // without going through the getter under test.
  for (hostdoubles::DoubleObject* o : hostdoubles::LiveDoubleList()) {
    if (o->Kind() == "FrameTransformFilter") filter = o;
  }
  ASSERT_NE(filter, nullptr);
  // The references the component already holds are taken as the baseline, so only the getter's own
  // effect is measured.
  const uint32_t held = filter->References();
  IUnknown* out = nullptr;
  ASSERT_EQ(c->get_VideoFrameTrasformFilter(&out), platform::S_OK);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(filter->References(), held + 1);
  // The result is queried for the filter interface to show that the pointer handed out belongs to
  // the filter and not to some other object.
  IUnknown* filterInterface = nullptr;
  EXPECT_EQ(out->QueryInterface(host::IID_FrameTransformFilter, reinterpret_cast<void**>(&filterInterface)),
            platform::S_OK);
  filterInterface->Release();
  out->Release();
  EXPECT_EQ(filter->References(), held);

  ClearErrorInfo();
  EXPECT_EQ(c->get_VideoFrameTrasformFilter(nullptr), kInvalidArgument);
  EXPECT_EQ(TakeErrorInfo().description, "Invalid argument.");
}

// ---------------------------------------------------------------- no effect

TEST_F(Component, CreateVideoFileFailsInEveryState) {
  // The call is made once with nothing open and once with a file open, as both states must refuse
  // it with the same code.
  platform::BStr name(u"out.ogm");
  EXPECT_EQ(c->CreateVideoFile(name.Get()), kInvalidOperation);
  EXPECT_EQ(Int(&IOGMFile3::get_Status), 0);
  testsupport::TempFile file(AudioFile(kThreeTracks));
  ASSERT_EQ(Open(c, file.Path()), platform::S_OK);
  ClearErrorInfo();
  EXPECT_EQ(c->CreateVideoFile(name.Get()), kInvalidOperation);
  EXPECT_EQ(TakeErrorInfo().description, "Invalid operation.");
  // The refused call leaves the open file open, in contrast to a failing OpenFile, which closes it
  // first.
  EXPECT_EQ(Int(&IOGMFile3::get_Status), 1);
}

TEST_F(Component, MembersWithoutEffectAnswerAsDocumented) {
  platform::BStr name(u"anything");
  // The variant is filled beforehand, since GetAddParam reports success without touching it; the
  // type and the number must come back unchanged.
  platform::VARIANT preset = platform::MakeVariantI4(1234);
  EXPECT_EQ(c->GetAddParam(name.Get(), &preset), platform::S_OK);
  EXPECT_EQ(preset.vt, platform::VT_I4);
  EXPECT_EQ(preset.lVal, 1234);
  EXPECT_EQ(c->SetAddParam(name.Get(), platform::MakeVariantI4(7)), platform::S_OK);

  using IndexedGetter = HRESULT (IOGMFile3::*)(int32_t, IUnknown**);
  for (IndexedGetter get : {&IOGMFile3::get_availableVideoFormat, &IOGMFile3::get_availableAudioFormat,
                            &IOGMFile3::get_availableDataFormat}) {
    // An index below the range, one at its start and one far above are tried with each of the
    // three getters. All nine calls succeed and overwrite the dummy pointer with null.
    for (int32_t index : {-1, 0, 1000}) {
      IUnknown* out = reinterpret_cast<IUnknown*>(0x1);
      EXPECT_EQ((c.Get()->*get)(index, &out), platform::S_OK);
      EXPECT_EQ(out, nullptr) << index;
    }
  }
  IUnknown* data = reinterpret_cast<IUnknown*>(0x1);
  EXPECT_EQ(c->get_dataFormat(&data), platform::S_OK);
  EXPECT_EQ(data, nullptr);
  ClearErrorInfo();
  EXPECT_EQ(c->get_dataFormat(nullptr), kInvalidArgument);
  EXPECT_EQ(TakeErrorInfo().description, "Invalid argument.");

  // The write members leave the object they are given alone.
  hostdoubles::AudioFormatDouble* probe = doubles.AudioFormat();
  // The count is compared before and after both writes, so a reference kept by either call would
  // show. The empty call list further shows that the object was not used.
  const uint32_t refs = probe->References();
  EXPECT_EQ(c->WriteVideo(static_cast<host::AudioFormat*>(probe)), platform::S_OK);
  EXPECT_EQ(c->WriteAudio(static_cast<host::AudioFormat*>(probe)), platform::S_OK);
  EXPECT_EQ(probe->References(), refs);
  EXPECT_TRUE(probe->Calls().empty());

  // put SeekMode keeps 1 and 2 and stores 0 for anything else.
  for (const auto& [put, stored] : std::vector<std::pair<int32_t, int32_t>>{{2, 2}, {3, 0}, {1, 1}, {-1, 0}}) {
    // The order of the pairs matters: 3 follows 2 and -1 follows 1, so a setter that merely
    // ignored a bad value would still report the earlier mode and fail here.
    EXPECT_EQ(c->put_SeekMode(put), platform::S_OK);
    EXPECT_EQ(Int(&IOGMFile3::get_SeekMode), stored) << put;
  }
}

TEST_F(Component, SeekEnabledInEveryState) {
  // The variable is set to 0 before each of the three calls, so a result left from the state
  // before cannot pass for a new one.
  VARIANT_BOOL enabled = 0;
  EXPECT_EQ(c->get_SeekEnabled(&enabled), platform::S_OK);
  EXPECT_EQ(enabled, platform::VARIANT_TRUE);
  testsupport::TempFile file(VideoFile(4));
  ASSERT_EQ(Open(c, file.Path()), platform::S_OK);
  enabled = 0;
  EXPECT_EQ(c->get_SeekEnabled(&enabled), platform::S_OK);
  EXPECT_EQ(enabled, platform::VARIANT_TRUE);
  // The last check covers the state after closing, which differs from a fresh object in that
  // counts and durations are kept.
  c->CloseFile();
  enabled = 0;
  EXPECT_EQ(c->get_SeekEnabled(&enabled), platform::S_OK);
  EXPECT_EQ(enabled, platform::VARIANT_TRUE);
}

// Both helpers start from a value other than zero, so these checks show that the getters write
// zeros before any file has been opened.
TEST_F(Component, FreshObjectReportsNothing) {
  EXPECT_EQ(Int(&IOGMFile3::get_Status), 0);
  EXPECT_EQ(Int(&IOGMFile3::get_videoTracksCount), 0);
  EXPECT_EQ(Int(&IOGMFile3::get_audioTracksCount), 0);
  EXPECT_EQ(Int(&IOGMFile3::get_dataTracksCount), 0);
  EXPECT_EQ(Real(&IOGMFile3::get_videoDuration), 0.0);
}

}  // namespace
}  // namespace componenttest
