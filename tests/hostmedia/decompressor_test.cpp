// Our installed libavcodec decompressor, found and driven through the
// platform's decompressor manager as the component does it, writing into
// frames of colour format 0x80000200; pictures compared with ffmpeg's
// decoding converted to BGR24.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "clip_util.h"
#include "norvogmfile3/host_ids.h"
#include "norvogmfile3/media_samples.h"
#include "hostmedia/video/decoder_threads.h"
#include "hostmedia/video/lavc_decompressor.h"
#include "hostmedia/module/register_direct.h"
#include "norvogmfile3/class_registry.h"
#include "platform/video_compression.h"

namespace {

using platform::BITMAPINFOHEADER;
using platform::ComPtr;
using platform::ICERR_OK;
using platform::MakeFourCC;

// Reads exactly four characters and needs no terminator, so the literal of four zero bytes in the
// query cases gives the code 0. A shorter string would be read past its end.
uint32_t FourCC(const char* s) { return MakeFourCC(s[0], s[1], s[2], s[3]); }

// Opens the decompressor as the component finds one: the first installed
// video codec that opens for decompression and answers our handler.
platform::HIC OpenLavc() {
  // Has to come before the ICInfo loop, which finds only codecs already installed. It runs for
  // every handle opened, so registering again in the same process must do no harm.
  hostmedia::RegisterVideoClasses();
  platform::ICINFO info{};
  // ICInfo returns zero for the first index past the last installed codec, which ends the loop. No
  // count is needed beforehand.
  for (uint32_t i = 0; platform::ICInfo(platform::ICTYPE_VIDEO, i, &info); ++i) {
    if (info.fccHandler == hostmedia::kLavcHandler) {
      return platform::ICOpen(platform::ICTYPE_VIDEO, info.fccHandler, platform::ICMODE_DECOMPRESS);
    }
  }
  // No codec answered with our handler. The tests assert on the handle before they send it
  // anything.
  return nullptr;
}

// Owns one open decompressor for the length of a test. The destructor also runs when a failed
// ASSERT returns early. Keep it a plain local: a copy would close the same handle a second time.
struct CodecHandle {
  platform::HIC h = OpenLavc();
  ~CodecHandle() {
    if (h != nullptr) platform::ICClose(h);
  }
};

// Threads of this process.
int Threads() {
  int n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// A header for a packet of a 24-bit source. biSize covers the fixed structure alone, so a caller
// that puts set-up bytes behind it must raise biSize itself. biSizeImage is only a non-zero filler
// here; before each ICDecompress call the tests set it to the real packet length.
BITMAPINFOHEADER Header(const char* fourCC, int32_t w, int32_t h) {
  BITMAPINFOHEADER b{};
  b.biSize = sizeof(BITMAPINFOHEADER);
  b.biWidth = w;
  b.biHeight = h;
  b.biPlanes = 1;
  b.biBitCount = 24;
  b.biCompression = FourCC(fourCC);
  b.biSizeImage = 100000;
  return b;
}

TEST(LavcDecompressor, QueryTakesWhatLibavcodecDecodes) {
  CodecHandle c;
  ASSERT_NE(c.h, nullptr);
  struct QueryCase {
    const char* fourCC;
    int32_t w;
    int32_t h;
    bool accepted;
  };
  // A negative height marks a top-down picture and is accepted, as with ZMBV. A negative width has
  // no such meaning and is refused, like a zero side or a width of 40000.
  const QueryCase cases[] = {
      {"WMV2", 320, 240, true},    {"WMV1", 320, 240, true},    {"FMP4", 320, 240, true},
      {"VP80", 320, 240, true},    {"ZMBV", 320, -240, true},   {"MSVC", 160, 120, true},
      {"ABCD", 320, 240, false},   {"\0\0\0\0", 320, 240, false}, {"WMV2", 0, 240, false},
      {"WMV2", 320, 0, false},     {"WMV2", 40000, 240, false}, {"WMV2", -320, 240, false},
  };
  for (const QueryCase& q : cases) {
    BITMAPINFOHEADER in = Header(q.fourCC, q.w, q.h);
    // The last argument of 0 passes no output format, so the answer depends on the input header
    // alone.
    const intptr_t r =
        platform::ICSendMessage(c.h, platform::ICM_DECOMPRESS_QUERY, reinterpret_cast<intptr_t>(&in), 0);
    // Any code other than ICERR_OK counts as a refusal; which error comes back is not fixed by
    // this test.
    EXPECT_EQ(r == ICERR_OK, q.accepted) << q.fourCC << " " << q.w << "x" << q.h;
  }
  // An output other than 24-bit BGR of the same size is refused.
  BITMAPINFOHEADER in = Header("WMV2", 320, 240);
  // Starting from the input keeps the size at 320x240. With compression 0, which is plain RGB, the
  // depth of 32 bits is what remains to be refused.
  BITMAPINFOHEADER out = in;
  out.biCompression = 0;
  out.biBitCount = 32;
  EXPECT_NE(platform::ICSendMessage(c.h, platform::ICM_DECOMPRESS_QUERY, reinterpret_cast<intptr_t>(&in),
                                    reinterpret_cast<intptr_t>(&out)),
            ICERR_OK);
}

TEST(LavcDecompressor, GetFormatIsABottomUpBgr24Dib) {
  CodecHandle c;
  ASSERT_NE(c.h, nullptr);
  // Both signs must give the same positive height of 102, since a positive height is what marks a
  // DIB as bottom-up.
  for (int32_t height : {102, -102}) {
    BITMAPINFOHEADER in = Header("WMV2", 178, height);
    // What the component prefills; the decompressor writes over it.
    BITMAPINFOHEADER out = in;
    out.biCompression = 0;
    // A wrong value going in, so the size check below passes only if the decompressor writes the
    // field itself.
    out.biSizeImage = 1;
    ASSERT_EQ(platform::ICSendMessage(c.h, platform::ICM_DECOMPRESS_GET_FORMAT, reinterpret_cast<intptr_t>(&in),
                                      reinterpret_cast<intptr_t>(&out)),
              ICERR_OK);
    EXPECT_EQ(out.biSize, 40u);
    EXPECT_EQ(out.biWidth, 178);
    EXPECT_EQ(out.biHeight, 102);
    EXPECT_EQ(out.biPlanes, 1);
    EXPECT_EQ(out.biBitCount, 24);
    EXPECT_EQ(out.biCompression, 0u);
    EXPECT_EQ(out.biSizeImage, 536u * 102u) << "178*3 = 534 bytes a row, padded to 536";
  }
}

// One codec to try: encode holds the ffmpeg options, fourCC goes into the input header, and size
// goes to ffmpeg's test source. The name becomes part of the gtest name, so it must be unique and
// use only letters, digits and underscores.
struct DecompressCase {
  const char* name;
  const char* encode;
  const char* file;
  const char* fourCC;
  const char* size;
};

// Each case has its own file name, so no case overwrites another's clip. A width of 178 gives 534
// picture bytes in a row of 536, which covers row padding; 176 gives 528, already a multiple of 4.
const DecompressCase kDecompress[] = {
    {"wmv2_with_setup_bytes", "-c:v wmv2 -q:v 4", "wmv2.avi", "WMV2", "178x102"},
    {"wmv1", "-c:v wmv1 -q:v 4", "wmv1.avi", "WMV1", "178x102"},
    {"mpeg4_fmp4", "-c:v mpeg4 -vtag FMP4 -q:v 4", "fmp4.avi", "FMP4", "178x102"},
    {"msvideo1_rgb555", "-c:v msvideo1", "msvc.avi", "MSVC", "176x144"},
};

class DecompressesLikeFfmpeg : public testing::TestWithParam<DecompressCase> {};

TEST_P(DecompressesLikeFfmpeg, EveryPictureUprightInBgr24) {
  const DecompressCase& d = GetParam();
  const std::string path = hostmedia_test::WorkDir() + "/" + d.file;
  ASSERT_TRUE(hostmedia_test::RunFfmpeg(std::string("-f lavfi -i testsrc2=size=") + d.size + ":rate=25:duration=1 " +
                                        d.encode + " '" + path + "'"));
  hostmedia_test::Clip clip;
  ASSERT_TRUE(hostmedia_test::ReadClip(path, &clip));
  // Hashes come in presentation order and packets in decode order. Comparing them index by index
  // works only while the two orders agree, and none of the encode strings asks for B-frames. The
  // size check guards the count, not the order.
  const std::vector<std::string> expected = hostmedia_test::FrameMd5s(path, "bgr24");
  ASSERT_EQ(expected.size(), clip.packets.size());

  // The input header with the codec's set-up bytes behind it.
  std::vector<uint32_t> storage((sizeof(BITMAPINFOHEADER) + clip.extradata.size() + 3) / 4);
  // The words of the vector give the header its 4-byte alignment, and the size is rounded up: 40 +
  // 5 bytes would take 12 words. The pointer looks into storage, so storage must not be resized
  // from here on.
  auto* in = reinterpret_cast<BITMAPINFOHEADER*>(storage.data());
  *in = Header(d.fourCC, clip.width, clip.height);
  // Must follow the assignment above, which set biSize to the bare structure. The larger value
  // tells the codec that set-up bytes follow and where they end.
  in->biSize = static_cast<uint32_t>(sizeof(BITMAPINFOHEADER) + clip.extradata.size());
  // An empty vector may return a null data pointer, which memcpy must not be given even for a
  // length of 0.
  if (!clip.extradata.empty()) {
    std::memcpy(reinterpret_cast<uint8_t*>(in) + sizeof(BITMAPINFOHEADER), clip.extradata.data(),
                clip.extradata.size());
  }

  CodecHandle c;
  ASSERT_NE(c.h, nullptr);
  const intptr_t input = reinterpret_cast<intptr_t>(in);
  ASSERT_EQ(platform::ICSendMessage(c.h, platform::ICM_DECOMPRESS_QUERY, input, 0), ICERR_OK);
  BITMAPINFOHEADER out{};
  platform::ICSendMessage(c.h, platform::ICM_DECOMPRESS_GET_FORMAT, input, reinterpret_cast<intptr_t>(&out));
  ASSERT_EQ(platform::ICSendMessage(c.h, platform::ICM_DECOMPRESS_BEGIN, input, reinterpret_cast<intptr_t>(&out)),
            ICERR_OK);

  // Rows are padded to 4 bytes: for a width of 178, 534 + 3 = 537, and clearing the two low bits
  // gives 536.
  const int64_t stride = (clip.width * 3 + 3) & ~3;
  std::vector<uint8_t> packet;
  // All packets go through one handle in file order, because a picture that is not a key frame
  // builds on those decoded before it.
  for (size_t i = 0; i < clip.packets.size(); ++i) {
    ComPtr<host::VideoFrame> f;
    ASSERT_EQ(platform::CoCreateInstance(host::CLSID_VideoFrame, nullptr, platform::CLSCTX_INPROC_SERVER,
                                         host::IID_VideoFrame, f.PutVoid()),
              platform::S_OK);
    f->SetColorFormat(static_cast<int32_t>(0x80000200u));
    f->SetWidth(clip.width);
    f->SetHeight(clip.height);
    f->Prepare();
    ASSERT_EQ(f->Allocate(-1), platform::S_OK);
    uint8_t* p = nullptr;
    int32_t size = 0;
    f->GetPlanePointer(0, &p);
    f->GetSize(&size);
    // The decompressor writes a whole DIB through p, so the frame must be exactly that large: 536
    // * 102 = 54672 bytes for the 178x102 clips.
    ASSERT_EQ(size, out.biSizeImage);
    packet = clip.packets[i].data;
    // ICDecompress has no length argument; this field is where the codec learns how many bytes the
    // packet holds.
    in->biSizeImage = static_cast<uint32_t>(packet.size());
    ASSERT_EQ(platform::ICDecompress(c.h, clip.packets[i].key ? 0 : platform::ICDECOMPRESS_NOTKEYFRAME, in,
                                     packet.data(), &out, p),
              ICERR_OK)
        << "packet " << i;
    // Bottom-up: hash from the last row up, as ffmpeg hashes top-down rows.
    EXPECT_EQ(hostmedia_test::Md5Rows(p + stride * (clip.height - 1), -stride, clip.width * 3, clip.height),
              expected[i])
        << "frame " << i;
  }
  EXPECT_EQ(platform::ICSendMessage(c.h, platform::ICM_DECOMPRESS_END, 0, 0), ICERR_OK);
}

// The set-up is made when a file opens: it starts no decoder threads, the
// first picture does (MPEG-2 is decoded with slice threads), and the end
// gives them back.
TEST(LavcDecompressor, ThreadsComeWithTheFirstPicture) {
  if (hostmedia::WantedDecoderThreads() <= 1) GTEST_SKIP() << "decoders get no threads here";
  const std::string path = hostmedia_test::WorkDir() + "/mpg2.avi";
  ASSERT_TRUE(hostmedia_test::RunFfmpeg("-f lavfi -i testsrc2=size=176x144:rate=25:duration=1 -c:v mpeg2video '" +
                                        path + "'"));
  hostmedia_test::Clip clip;
  ASSERT_TRUE(hostmedia_test::ReadClip(path, &clip));
  ASSERT_FALSE(clip.packets.empty());
  BITMAPINFOHEADER in = Header("MPG2", clip.width, clip.height);
  CodecHandle c;
  ASSERT_NE(c.h, nullptr);
  BITMAPINFOHEADER out{};
  const intptr_t input = reinterpret_cast<intptr_t>(&in);
  platform::ICSendMessage(c.h, platform::ICM_DECOMPRESS_GET_FORMAT, input, reinterpret_cast<intptr_t>(&out));
  const int before = Threads();
  ASSERT_EQ(platform::ICSendMessage(c.h, platform::ICM_DECOMPRESS_BEGIN, input, reinterpret_cast<intptr_t>(&out)),
            ICERR_OK);
  EXPECT_EQ(Threads(), before) << "threads made by the set-up";
  std::vector<uint8_t> picture(out.biSizeImage);
  std::vector<uint8_t> packet = clip.packets[0].data;
  in.biSizeImage = static_cast<uint32_t>(packet.size());
  // The first packet may give no picture yet (the decoder holds one back).
  platform::ICDecompress(c.h, 0, &in, packet.data(), &out, picture.data());
  EXPECT_GT(Threads(), before) << "threads of the first picture";
  EXPECT_EQ(platform::ICSendMessage(c.h, platform::ICM_DECOMPRESS_END, 0, 0), ICERR_OK);
}

INSTANTIATE_TEST_SUITE_P(Codecs, DecompressesLikeFfmpeg, testing::ValuesIn(kDecompress),
                         [](const testing::TestParamInfo<DecompressCase>& i) { return std::string(i.param.name); });

TEST(LavcDecompressor, RefusesBadCallsWithoutWriting) {
  CodecHandle c;
  ASSERT_NE(c.h, nullptr);
  BITMAPINFOHEADER in = Header("WMV1", 32, 32);
  BITMAPINFOHEADER out{};
  platform::ICSendMessage(c.h, platform::ICM_DECOMPRESS_GET_FORMAT, reinterpret_cast<intptr_t>(&in),
                          reinterpret_cast<intptr_t>(&out));
  // Every byte starts as 0x5A, so a write by any of the refused calls below shows up in the last
  // check. At 32x32 the picture is 96 * 32 = 3072 bytes.
  std::vector<uint8_t> picture(out.biSizeImage, 0x5A);
  uint8_t garbage[64];
  std::memset(garbage, 0xFF, sizeof garbage);
  in.biSizeImage = sizeof garbage;
  EXPECT_NE(platform::ICDecompress(c.h, 0, &in, garbage, &out, picture.data()), ICERR_OK) << "before BEGIN";
  ASSERT_EQ(platform::ICSendMessage(c.h, platform::ICM_DECOMPRESS_BEGIN, reinterpret_cast<intptr_t>(&in),
                                    reinterpret_cast<intptr_t>(&out)),
            ICERR_OK);
  EXPECT_NE(platform::ICDecompress(c.h, 0, &in, garbage, &out, picture.data()), ICERR_OK) << "garbage";
  in.biSizeImage = 0;
  EXPECT_NE(platform::ICDecompress(c.h, 0, &in, garbage, &out, picture.data()), ICERR_OK) << "empty";
  // Rows of 64 pixels take 192 bytes, so 32 of them would need 6144 bytes, twice what picture
  // holds.
  BITMAPINFOHEADER bigger = out;
  bigger.biWidth = 64;
  in.biSizeImage = sizeof garbage;
  EXPECT_NE(platform::ICDecompress(c.h, 0, &in, garbage, &bigger, picture.data()), ICERR_OK)
      << "an output other than the one begun";
  // One pass covers all the calls above. ASSERT stops at the first changed byte instead of
  // reporting thousands.
  for (uint8_t b : picture) ASSERT_EQ(b, 0x5A);
}

}  // namespace
