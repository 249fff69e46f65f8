// Which way the video takes at open, chosen from the FourCC: the host's
// decoder with its codec id, an installed decompressor, or a plain copy;
// and what a failed set-up leaves behind.
#include <gtest/gtest.h>

#include "tests/delivery/delivery_helpers.h"

namespace deliverytest {
namespace {

using hostdoubles::DecompressorDouble;
using hostdoubles::DecompressorSettings;

// Opens generated video files through the component and checks, with doubles standing in for the
// host's decoder and for installed decompressors, which of the three routes set-up chose. Each
// test prepares the doubles first, then opens the file, then compares the doubles' call records
// and the state the component kept. Table-driven cases cover the choice of route and the failure
// codes. Single tests cover Theora's separate format object, the order in which decompressors are
// tried, and the computed output size. The settings have to be in place before the open, because
// set-up runs inside it.
enum class Path { kHostDecoder, kDecompressor, kCopy };

struct FourCCCase {
  const char* name;
  std::string fourCC;
  // The three Rgb rows differ only in this value and the colour expected from it: 16 gives 0x800,
  // 24 gives 0x200 and 32 gives 0x40.
  int16_t bits;
  Path path;
  // Compared only on the host decoder path; the other rows carry 0, which is not read.
  int32_t codec;   // host decoder path: the id the decoder is opened with
  int32_t colour;  // the VideoFormat's colour format after set-up
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FourCCCase; otherwise a failing row is printed as raw bytes.
void PrintTo(const FourCCCase& k, std::ostream* os) { *os << k.name; }

class FourCCChoice : public DeliveryTest, public testing::WithParamInterface<FourCCCase> {};

// Differs from the other colours in the table, so finding it in the format shows that the value
// came from the decoder double.
constexpr int32_t kDecoderColour = 0x1234;

TEST_P(FourCCChoice, TakesItsPathAndDescribesTheOutput) {
  const FourCCCase& k = GetParam();
  doubles.videoDecoder.outputColorFormat = kDecoderColour;
  // Installed for every row, so that a row expecting no decompressor proves it was passed over and
  // not merely absent.
  DecompressorDouble decompressor;
  ASSERT_TRUE(decompressor.Installed());
  VideoSpec v;
  v.fourCC = k.fourCC;
  v.bitsPerSample = k.bits;
  // Three frames leave one unread after the look-ahead of the first read, so reading two ahead
  // would show as 3 inputs instead of 2.
  v.frames = 3;
  OpenBytes(VideoFile(v));

  hostdoubles::VideoDecoderDouble* decoder = doubles.VideoDecoder();
  hostdoubles::VideoFormatDouble* format = doubles.VideoFormat();
  ASSERT_NE(decoder, nullptr);
  ASSERT_NE(format, nullptr);
  EXPECT_EQ(format->colorFormat, k.colour);
  // The codec id is given for the decoder only and taken back after it.
  EXPECT_EQ(format->codec, 0);
  const size_t opened = decoder->CountOf("OpenWithFormat");
  switch (k.path) {
    case Path::kHostDecoder:
      EXPECT_EQ(opened, 1u);
      EXPECT_EQ(decoder->openedCodec, k.codec);
      EXPECT_EQ(decoder->CountOf("Start"), 1u);
      EXPECT_EQ(decompressor.CountOf("Decompressor.Open(2)"), 0u);
      break;
    case Path::kDecompressor:
      EXPECT_EQ(opened, 0u);
      EXPECT_EQ(decompressor.OpenInstances(), 1);
      // The codec reads 0 after set-up on all three paths, so only the number of calls can show
      // that no id was set in between.
      EXPECT_EQ(format->CountOf("SetCodec"), 2u) << "only OpenFile's own SetCodec(0) calls";
      break;
    case Path::kCopy:
      EXPECT_EQ(opened, 0u);
      EXPECT_EQ(decoder->CountOf("Start"), 0u);
      EXPECT_EQ(decompressor.Calls().size(), 0u);
      break;
  }

  // The first frame comes the same way.
  const Frame f = Read();
  ASSERT_TRUE(f.present);
  ASSERT_NE(f.frame, nullptr);
  switch (k.path) {
    case Path::kHostDecoder:
      EXPECT_EQ(f.packetIndex, 0);
      EXPECT_EQ(f.colorFormat, kDecoderColour);
      break;
    case Path::kDecompressor:
      // The constant is above the int32_t maximum, so it is written unsigned and cast; the
      // compared value is negative, -2147483136.
      EXPECT_EQ(f.colorFormat, static_cast<int32_t>(0x80000200u));
      EXPECT_EQ(decompressor.Inputs().size(), 2u) << "one frame of look-ahead";
      break;
    case Path::kCopy:
      EXPECT_EQ(f.colorFormat, k.colour);
      EXPECT_EQ(decoder->packets.size(), 0u);
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FourCCChoice,
    testing::Values(FourCCCase{"XVID", "XVID", 24, Path::kHostDecoder, 1, kDecoderColour},
                    FourCCCase{"DIVX", "DIVX", 24, Path::kHostDecoder, 1, kDecoderColour},
                    FourCCCase{"DX50IsNotMpeg4Part2Id", "DX50", 24, Path::kHostDecoder, 262, kDecoderColour},
                    FourCCCase{"DVSDUpper", "DVSD", 24, Path::kHostDecoder, 260, kDecoderColour},
                    FourCCCase{"DvsdLower", "dvsd", 24, Path::kHostDecoder, 260, kDecoderColour},
                    // ffmpeg's spelling of MPEG-2: the host reorders its pictures.
                    FourCCCase{"Mpg2AsFfmpegWritesIt", "mpg2", 24, Path::kHostDecoder, 21, kDecoderColour},
                    FourCCCase{"XvidLowerCaseGoesToDecompressors", "xvid", 24, Path::kDecompressor, 0,
                               static_cast<int32_t>(0x80000200u)},
                    FourCCCase{"UnknownWMV2", "WMV2", 24, Path::kDecompressor, 0,
                               static_cast<int32_t>(0x80000200u)},
                    FourCCCase{"Rgb16", "", 16, Path::kCopy, 0, 0x800},
                    FourCCCase{"Rgb24", "", 24, Path::kCopy, 0, 0x200},
                    FourCCCase{"Rgb32", "", 32, Path::kCopy, 0, 0x40},
                    FourCCCase{"IYUV", "IYUV", 12, Path::kCopy, 0, 2}),
    CaseName<FourCCCase>);

// ---------------------------------------------------------------- Theora

TEST_F(DeliveryTest, TheoraFormatCarriesTheHeadersBeforeTheDecoderOpens) {
  Bytes headers;
  OpenBytes(TheoraFile(12, &headers));
  hostdoubles::TheoraVideoFormatDouble* theora = doubles.TheoraFormat();
  ASSERT_NE(theora, nullptr);
  EXPECT_EQ(theora->headers, headers);
  EXPECT_EQ(theora->inits, 1);
  // It took over the description OpenFile gave the first format.
  EXPECT_EQ(theora->width, 32);
  EXPECT_EQ(theora->height, 16);
  EXPECT_DOUBLE_EQ(theora->frameRate, 25.0);
  EXPECT_EQ(doubles.VideoDecoder()->openedCodec, 306);

  const hostdoubles::CallLog& log = doubles.Log();
  // The entry text includes the byte count, so headers of another length would not be found under
  // this key.
  const long headersAt = log.IndexOf("TheoraVideoFormat.SetHeaders(" + std::to_string(headers.size()) + ")");
  const long openAt = log.IndexOf("VideoDecoder.OpenWithFormat(TheoraVideoFormat)");
  ASSERT_GE(openAt, 0) << "the decoder is opened with the Theora format";
  // Needed beside the order check below: a negative index would count as less than openAt and pass
  // there.
  EXPECT_GE(headersAt, 0);
  EXPECT_LT(headersAt, openAt);
  // From now on the Theora object is the video format the host is given.
  EXPECT_EQ(log.Count("VideoDecoder.OpenWithFormat(VideoFormat)"), 0u);
}

// ---------------------------------------------------------------- failures

struct OpenFailureCase {
  const char* name;
  std::string fourCC;
  int32_t bufferSize;
  // Matters only to the WMV2 rows; the XVID rows fail in the host decoder.
  bool decompressorAccepts;
  HRESULT openResult;
  HRESULT startResult;
  // The component's own code, not the one injected: E_FAIL from either decoder step is expected
  // back as kVideoFormatError.
  HRESULT expected;
};

void PrintTo(const OpenFailureCase& k, std::ostream* os) { *os << k.name; }

class OpenFailure : public DeliveryTest, public testing::WithParamInterface<OpenFailureCase> {};

TEST_P(OpenFailure, ReportsItsCodeAndKeepsNothingOpen) {
  const OpenFailureCase& k = GetParam();
  doubles.videoDecoder.openResult = k.openResult;
  doubles.videoDecoder.startResult = k.startResult;
  DecompressorSettings s;
  s.acceptQuery = k.decompressorAccepts;
  DecompressorDouble decompressor(s);
  VideoSpec v;
  v.fourCC = k.fourCC;
  v.bufferSize = k.bufferSize;
  EXPECT_EQ(TryOpenBytes(VideoFile(v)), k.expected);
  EXPECT_EQ(Status(), 0);
  EXPECT_EQ(Impl()->OpenContainer(), nullptr) << "the file is closed again";
  // Also true if none was ever opened, as for XVID; StagingFailureClosesTheDecompressorItOpened
  // shows the actual closing.
  EXPECT_EQ(decompressor.OpenInstances(), 0);
  EXPECT_EQ(Impl()->Decompressor(), nullptr);
  EXPECT_EQ(Impl()->StagingView(), nullptr);
  // Nothing can be read or sought.
  EXPECT_FALSE(Read().present);
  EXPECT_EQ(c->Seek(0), kInvalidOperation);
}

// Two rows fail on the decompressor path and two on the host decoder path, in each pair once early
// and once a step later: the staging row gets past an accepted query, and the start row past a
// successful OpenWithFormat.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenFailure,
    testing::Values(
        OpenFailureCase{"NoDecompressorAccepts", "WMV2", 4096, false, platform::S_OK, platform::S_OK,
                        kVideoFormatError},
        OpenFailureCase{"StagingOfSizeZero", "WMV2", 0, true, platform::S_OK, platform::S_OK, kMemoryError},
        OpenFailureCase{"DecoderRefusesTheFormat", "XVID", 4096, true, platform::E_FAIL, platform::S_OK,
                        kVideoFormatError},
        OpenFailureCase{"DecoderDoesNotStart", "XVID", 4096, true, platform::S_OK, platform::E_FAIL,
                        kVideoFormatError}),
    CaseName<OpenFailureCase>);

TEST_F(DeliveryTest, StagingFailureClosesTheDecompressorItOpened) {
  DecompressorDouble decompressor;
  VideoSpec v;
  v.fourCC = "WMV2";
  v.bufferSize = 0;
  EXPECT_EQ(TryOpenBytes(VideoFile(v)), kMemoryError);
  // Begin was reached, so the failure came after the decompressor was fully set up and the single
  // Close below is its clean-up.
  EXPECT_EQ(decompressor.CountOf("Decompressor.Begin()"), 1u);
  EXPECT_EQ(decompressor.CountOf("Decompressor.Close()"), 1u);
}

TEST_F(DeliveryTest, DecompressorsAreTriedInOrderUntilOneQueriesAndBegins) {
  DecompressorSettings refusesQuery;
  refusesQuery.acceptQuery = false;
  DecompressorSettings refusesBegin;
  refusesBegin.acceptBegin = false;
  // The doubles are expected to be tried in the order they are constructed here, so reordering
  // these four lines changes what the test means.
  DecompressorDouble first(refusesQuery, platform::MakeFourCC('N', 'R', 'V', '1'));
  DecompressorDouble second(refusesBegin, platform::MakeFourCC('N', 'R', 'V', '2'));
  DecompressorDouble third({}, platform::MakeFourCC('N', 'R', 'V', '3'));
  DecompressorDouble fourth({}, platform::MakeFourCC('N', 'R', 'V', '4'));
  VideoSpec v;
  v.fourCC = "WMV2";
  OpenBytes(VideoFile(v));

  // The whole list is compared, so a Begin after the refused query would fail here too.
  EXPECT_EQ(first.Calls(), (std::vector<std::string>{"Decompressor.Open(2)", "Decompressor.Query()",
                                                     "Decompressor.Close()"}));
  EXPECT_EQ(second.OpenInstances(), 0) << "accepted the query, refused to begin: closed";
  EXPECT_EQ(second.CountOf("Decompressor.Begin()"), 1u);
  EXPECT_EQ(third.OpenInstances(), 1);
  EXPECT_EQ(third.CountOf("Decompressor.Begin()"), 1u);
  // The search ends at the first one that begins; a later candidate is not even opened.
  EXPECT_TRUE(fourth.Calls().empty());
  EXPECT_EQ(doubles.VideoFormat()->colorFormat, static_cast<int32_t>(0x80000200u));
  EXPECT_EQ(doubles.VideoFormat()->codec, 0);

  // Closing ends the decompression and closes it.
  EXPECT_EQ(c->CloseFile(), platform::S_OK);
  EXPECT_EQ(third.OpenInstances(), 0);
  EXPECT_EQ(third.CountOf("Decompressor.End()"), 1u);
}

TEST_F(DeliveryTest, DecompressorOutputSizeIsWorkedOutWithoutOverflow) {
  // 40000 x 40000 x 3 does not fit 32 bits; the prefilled size is its low
  // 32 bits, not whatever an overflowing signed product would give.
  DecompressorDouble decompressor;
  VideoSpec v;
  v.fourCC = "WMV2";
  v.width = 40000;
  v.height = 40000;
  v.frames = 1;
  OpenBytes(VideoFile(v));
  // 40000 * 40000 * 3 is 4800000000, and less 4294967296 that leaves 505032704. A row is 120000
  // bytes, already a multiple of four, so row padding would not alter the figure.
  EXPECT_EQ(Impl()->DecompressorOutputFormat().biSizeImage, static_cast<uint32_t>(4800000000ull & 0xFFFFFFFFull));
  // Zero is BI_RGB, uncompressed; with the 24 bits below it accounts for the factor of 3 bytes per
  // pixel in the size.
  EXPECT_EQ(Impl()->DecompressorOutputFormat().biCompression, 0u);
  EXPECT_EQ(Impl()->DecompressorOutputFormat().biBitCount, 24);
}

}  // namespace
}  // namespace deliverytest
