// The per-call objects and formats of our host media library, reached as
// the component reaches them: by class id through the class registry.
#include <gtest/gtest.h>

#include <cstring>

#include "norvogmfile3/host_ids.h"
#include "norvogmfile3/media_samples.h"
#include "norvogmfile3/media_info.h"
#include "hostmedia/module/register_direct.h"
#include "hostmedia/common/sample_base.h"
#include "norvogmfile3/class_registry.h"
#include "norvogmfile3/safearray.h"

namespace {

using platform::ComPtr;
using platform::E_INVALIDARG;
using platform::E_OUTOFMEMORY;
using platform::HRESULT;
using platform::S_OK;
using platform::VARIANT_BOOL;
using platform::VARIANT_FALSE;
using platform::VARIANT_TRUE;

// Registers the classes before each creation, so a test needs no setup of its own. A failed
// creation is recorded with EXPECT rather than ASSERT, because a gtest ASSERT can only return from
// a void function; callers therefore check the returned pointer before they use it.
template <class T>
ComPtr<T> Make(const platform::GUID& clsid, const platform::GUID& iid) {
  hostmedia::RegisterVideoClasses();
  ComPtr<T> object;
  EXPECT_EQ(platform::CoCreateInstance(clsid, nullptr, platform::CLSCTX_INPROC_SERVER, iid, object.PutVoid()),
            S_OK);
  return object;
}

// Drops the result code of the query, so the returned pointer is the only sign of success.
// InterfacesAndIdentity depends on this: an interface the object must not answer shows up as an
// empty pointer.
template <class T, class U>
ComPtr<T> As(const ComPtr<U>& from, const platform::GUID& iid) {
  ComPtr<T> to;
  from.As(iid, &to);
  return to;
}

// One picture description and the memory layout expected for it. RGB rows are rounded up to a
// multiple of four bytes: five BGR24 pixels take 15 bytes, so the pitch is 16 and two rows make
// 32. I420 rows are not padded and chroma sizes round up: 7x5 has 4x3 chroma planes, giving 35 +
// 12 + 12 = 59 bytes with planes at 0, 35 and 47.
struct LayoutCase {
  const char* name;
  int32_t color;
  int32_t width;
  int32_t height;
  int32_t size;
  int32_t planes;
  // Bytes from one row to the next. Just the first "planes" entries of this array and of the
  // offsets are compared; the rest are filler zeros.
  int32_t pitch[3];
  int32_t offset[3];
  bool topDown;
};

// Sizes, pitches and plane offsets of Allocate(-1) per colour format.
const LayoutCase kLayouts[] = {
    {"I420_even", 2, 178, 100, 178 * 100 + 2 * 89 * 50, 3, {178, 89, 89}, {0, 17800, 17800 + 4450}, true},
    {"I420_odd", 2, 7, 5, 35 + 2 * 4 * 3, 3, {7, 4, 4}, {0, 35, 47}, true},
    {"I420_negative_height_still_top_down", 2, 8, -4, 32 + 2 * 4 * 2, 3, {8, 4, 4}, {0, 32, 40}, true},
    {"RGB565_padded_bottom_up", 0x800, 5, 3, 12 * 3, 1, {12, 0, 0}, {0, 0, 0}, false},
    {"RGB565_top_down", 0x800, 5, -3, 12 * 3, 1, {12, 0, 0}, {0, 0, 0}, true},
    {"BGR24_padded", 0x200, 5, 2, 16 * 2, 1, {16, 0, 0}, {0, 0, 0}, false},
    {"BGR24_top_down", 0x200, 4, -2, 12 * 2, 1, {12, 0, 0}, {0, 0, 0}, true},
    {"BGRX32", 0x40, 5, 2, 20 * 2, 1, {20, 0, 0}, {0, 0, 0}, false},
    {"decompressor_BGR24_always_bottom_up", static_cast<int32_t>(0x80000200u), 5, -2, 16 * 2, 1, {16, 0, 0},
     {0, 0, 0}, false},
    {"empty", 0x200, 0, 0, 0, 1, {0, 0, 0}, {0, 0, 0}, false},
};

class FrameLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(FrameLayout, AllocateSizesAndPlacesPlanes) {
  const LayoutCase& c = GetParam();
  ComPtr<host::VideoFrame> f = Make<host::VideoFrame>(host::CLSID_VideoFrame, host::IID_VideoFrame);
  ASSERT_TRUE(f);
  ASSERT_EQ(f->SetColorFormat(c.color), S_OK);
  f->SetWidth(c.width);
  f->SetHeight(c.height);
  ASSERT_EQ(f->Prepare(), S_OK);
  ASSERT_EQ(f->Allocate(-1), S_OK);
  int32_t size = -1;
  f->GetSize(&size);
  EXPECT_EQ(size, c.size);

  ComPtr<host::FrameInfo> info = As<host::FrameInfo>(f, host::IID_FrameInfo);
  ASSERT_TRUE(info);
  int32_t planes = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t color = 0;
  VARIANT_BOOL topDown = 0;
  info->GetPlaneCount(&planes);
  info->GetWidth(&width);
  info->GetHeight(&height);
  info->GetColorFormat(&color);
  info->IsTopDown(&topDown);
  EXPECT_EQ(planes, c.planes);
  EXPECT_EQ(width, c.width);
  EXPECT_EQ(height, c.height < 0 ? -c.height : c.height);
  EXPECT_EQ(color, c.color);
  EXPECT_EQ(topDown, c.topDown ? VARIANT_TRUE : VARIANT_FALSE);

  if (c.size == 0) return;
  uint8_t* base = nullptr;
  f->GetPointer(&base);
  ASSERT_NE(base, nullptr);
  for (int32_t i = 0; i < c.planes; ++i) {
    uint8_t* p = nullptr;
    int32_t pitch = 0;
    ASSERT_EQ(f->GetPlanePointer(i, &p), S_OK);
    ASSERT_EQ(f->GetPlanePitch(i, &pitch), S_OK);
    EXPECT_EQ(p - base, c.offset[i]) << "plane " << i;
    EXPECT_EQ(pitch, c.pitch[i]) << "plane " << i;
  }
  uint8_t* none = nullptr;
  EXPECT_EQ(f->GetPlanePointer(c.planes, &none), E_INVALIDARG);
  EXPECT_EQ(f->GetPlanePointer(-1, &none), E_INVALIDARG);
  // The whole buffer is there to be written.
  std::memset(base, 0xAB, static_cast<size_t>(size));
}

// The row's name becomes part of the gtest name, which is why the names are unique and use
// letters, digits and underscores instead of spaces.
INSTANTIATE_TEST_SUITE_P(ColourFormats, FrameLayout, testing::ValuesIn(kLayouts),
                         [](const testing::TestParamInfo<LayoutCase>& i) { return std::string(i.param.name); });

// A picture size that must be refused. Prepare and Allocate(-1) have to give the same error, so
// one expected code serves both.
struct RefusedCase {
  const char* name;
  int32_t color;
  int32_t width;
  int32_t height;
  HRESULT expected;
};

// 32768 x 32768 x 4 is exactly 2^32 bytes, which would wrap to 0 in 32-bit arithmetic. The 40000x1
// picture needs only about 120000 bytes, so it is its width that is refused and not its total
// size. INT32_MIN has no positive counterpart in 32 bits, so taking its absolute value the plain
// way would overflow. A negative width is an invalid argument, whereas a negative height such as
// -4 is a legal way to describe a picture.
const RefusedCase kRefused[] = {
    {"four_gigabytes_BGRX", 0x40, 32768, 32768, E_OUTOFMEMORY},
    {"width_beyond_limit", 0x200, 40000, 1, E_OUTOFMEMORY},
    {"int32_width_would_overflow", 0x200, 0x7FFFFFFF, 0x7FFFFFFF, E_OUTOFMEMORY},
    {"int32_min_height", 2, 16, INT32_MIN, E_OUTOFMEMORY},
    {"negative_width", 0x200, -5, 10, E_INVALIDARG},
};

class FrameRefused : public testing::TestWithParam<RefusedCase> {};

// The setters' results are left unchecked because the refusal is expected later, when Prepare and
// Allocate combine the values. Allocate is called even though Prepare has failed, to show that it
// refuses by itself.
TEST_P(FrameRefused, AllocateFailsAndKeepsNoBuffer) {
  const RefusedCase& c = GetParam();
  ComPtr<host::VideoFrame> f = Make<host::VideoFrame>(host::CLSID_VideoFrame, host::IID_VideoFrame);
  ASSERT_TRUE(f);
  f->SetColorFormat(c.color);
  f->SetWidth(c.width);
  f->SetHeight(c.height);
  EXPECT_EQ(f->Prepare(), c.expected);
  EXPECT_EQ(f->Allocate(-1), c.expected);
  // Starts as a non-null value that is never dereferenced, and the size starts at -1, so the
  // checks for null and 0 pass only if the getters really write their results.
  uint8_t* p = reinterpret_cast<uint8_t*>(1);
  int32_t size = -1;
  f->GetPointer(&p);
  f->GetSize(&size);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(size, 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, FrameRefused, testing::ValuesIn(kRefused),
                         [](const testing::TestParamInfo<RefusedCase>& i) { return std::string(i.param.name); });

TEST(VideoFrame, RefusesUnknownColourFormatsAndBadExplicitSizes) {
  ComPtr<host::VideoFrame> f = Make<host::VideoFrame>(host::CLSID_VideoFrame, host::IID_VideoFrame);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->SetColorFormat(0x1234), E_INVALIDARG);
  // -1 is the one negative size with a meaning; -2 is an invalid argument. The largest positive
  // int32 is a well-formed request, so it fails as out of memory instead.
  EXPECT_EQ(f->Allocate(-2), E_INVALIDARG);
  EXPECT_EQ(f->Allocate(0x7FFFFFFF), E_OUTOFMEMORY);
  // A buffer of the caller's size too small for the picture has no planes.
  f->SetColorFormat(2);
  f->SetWidth(16);
  f->SetHeight(16);
  // An explicit size is accepted without regard to the picture. The mismatch shows only when a
  // plane is asked for.
  ASSERT_EQ(f->Allocate(100), S_OK);
  uint8_t* p = nullptr;
  EXPECT_NE(f->GetPlanePointer(0, &p), S_OK);
  // A 16x16 I420 picture needs 256 + 64 + 64 = 384 bytes. The 512 given here are enough, so even
  // the last plane, index 2, can be handed out.
  ASSERT_EQ(f->Allocate(16 * 16 * 2), S_OK);
  EXPECT_EQ(f->GetPlanePointer(2, &p), S_OK);
  EXPECT_NE(p, nullptr);
}

// A file's raw picture may claim the most negative height: such a frame has
// no picture, and the height it reports is the largest there is, never a
// negative number from negating INT32_MIN.
TEST(VideoFrame, MostNegativeHeightReadsBackAsTheLargest) {
  ComPtr<host::VideoFrame> f = Make<host::VideoFrame>(host::CLSID_VideoFrame, host::IID_VideoFrame);
  ASSERT_TRUE(f);
  f->SetColorFormat(0x200);
  f->SetWidth(INT32_MIN);
  f->SetHeight(INT32_MIN);
  EXPECT_NE(f->Prepare(), S_OK);
  ComPtr<host::FrameInfo> info = As<host::FrameInfo>(f, host::IID_FrameInfo);
  ASSERT_TRUE(info);
  int32_t height = 0;
  ASSERT_EQ(info->GetHeight(&height), S_OK);
  EXPECT_EQ(height, INT32_MAX);
  f->SetHeight(-INT32_MAX);
  info->GetHeight(&height);
  EXPECT_EQ(height, INT32_MAX);
  f->SetHeight(-576);
  info->GetHeight(&height);
  EXPECT_EQ(height, 576);
}

// Times, durations and the discontinuity mark, through every interface a
// sample answers.
TEST(Samples, TimesAndFlagsReadBackAsSet) {
  struct Kind {
    platform::GUID clsid;
    platform::GUID iid;
  };
  const Kind kinds[] = {{host::CLSID_VideoFrame, host::IID_VideoFrame},
                        {host::CLSID_VideoSample, host::IID_MediaSample},
                        {host::CLSID_AudioSample, host::IID_AudioSample}};
  for (const Kind& k : kinds) {
    ComPtr<platform::IUnknown> object = Make<platform::IUnknown>(k.clsid, k.iid);
    ASSERT_TRUE(object);
    ComPtr<host::MediaSample> s = As<host::MediaSample>(object, host::IID_MediaSample);
    ComPtr<hostmedia::SampleFlags> flags;
    ComPtr<host::FrameAccess> access = As<host::FrameAccess>(object, host::IID_FrameAccess);
    if (!access) flags = As<hostmedia::SampleFlags>(object, hostmedia::IID_SampleFlags);
    ASSERT_TRUE(s);
    ASSERT_TRUE(flags || access);
    auto discontinuity = [&] {
      VARIANT_BOOL d = 7;
      if (access) access->IsDiscontinuity(&d);
      else flags->GetDiscontinuity(&d);
      return d;
    };
    VARIANT_BOOL has = 7;
    s->HasStartTime(&has);
    EXPECT_EQ(has, VARIANT_FALSE);
    s->HasDuration(&has);
    EXPECT_EQ(has, VARIANT_FALSE);
    EXPECT_EQ(discontinuity(), VARIANT_FALSE);

    s->SetStartTime(1234.5678);
    s->SetDuration(0.0);  // a zero duration is still a duration
    s->SetDiscontinuity(VARIANT_TRUE);
    double t = 0.0;
    s->HasStartTime(&has);
    EXPECT_EQ(has, VARIANT_TRUE);
    s->GetStartTime(&t);
    EXPECT_EQ(t, 1234.5678);
    s->HasDuration(&has);
    EXPECT_EQ(has, VARIANT_TRUE);
    s->GetDuration(&t);
    EXPECT_EQ(t, 0.0);
    EXPECT_EQ(discontinuity(), VARIANT_TRUE);
    s->SetDiscontinuity(VARIANT_FALSE);
    EXPECT_EQ(discontinuity(), VARIANT_FALSE);
  }
}

TEST(Samples, InterfacesAndIdentity) {
  ComPtr<host::VideoFrame> f = Make<host::VideoFrame>(host::CLSID_VideoFrame, host::IID_VideoFrame);
  ASSERT_TRUE(f);
  ComPtr<platform::IUnknown> u1 = As<platform::IUnknown>(f, platform::IID_IUnknown);
  ComPtr<host::MediaSample> m = As<host::MediaSample>(f, host::IID_MediaSample);
  ComPtr<host::FrameInfo> info = As<host::FrameInfo>(f, host::IID_FrameInfo);
  ASSERT_TRUE(m && info);
  ComPtr<platform::IUnknown> u2 = As<platform::IUnknown>(m, platform::IID_IUnknown);
  ComPtr<platform::IUnknown> u3 = As<platform::IUnknown>(info, platform::IID_IUnknown);
  EXPECT_EQ(u1.Get(), u2.Get());
  EXPECT_EQ(u1.Get(), u3.Get());
  // The frame's start time is the same value through FrameInfo.
  m->SetStartTime(40.0);
  double t = 0.0;
  info->GetStartTime(&t);
  EXPECT_EQ(t, 40.0);

  ComPtr<host::MediaSample> v = Make<host::MediaSample>(host::CLSID_VideoSample, host::IID_MediaSample);
  ASSERT_TRUE(v);
  EXPECT_FALSE(As<host::VideoFrame>(v, host::IID_VideoFrame));
  EXPECT_EQ(v->Allocate(-1), E_INVALIDARG);  // a packet has no size of its own
  ASSERT_EQ(v->Allocate(5), S_OK);
  int32_t size = 0;
  v->GetSize(&size);
  EXPECT_EQ(size, 5);

  ComPtr<host::AudioSample> a = Make<host::AudioSample>(host::CLSID_AudioSample, host::IID_AudioSample);
  ASSERT_TRUE(a);
  ASSERT_TRUE(As<host::MediaSample>(a, host::IID_MediaSample));
  ASSERT_EQ(a->Allocate(100), S_OK);
  int32_t length = -1;
  a->GetLength(&length);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(a->SetLength(101), E_INVALIDARG);
  EXPECT_EQ(a->SetLength(-1), E_INVALIDARG);
  ASSERT_EQ(a->SetLength(60), S_OK);
  a->GetLength(&length);
  a->GetSize(&size);
  EXPECT_EQ(length, 60);
  EXPECT_EQ(size, 100);
  // A new buffer has no data yet.
  ASSERT_EQ(a->Allocate(10), S_OK);
  a->GetLength(&length);
  EXPECT_EQ(length, 0);
}

TEST(Formats, VideoFormatObjectReadsBackEveryValueAsASnapshot) {
  ComPtr<host::VideoFormat> f = Make<host::VideoFormat>(host::CLSID_VideoFormat, host::IID_VideoFormat);
  ASSERT_TRUE(f);
  EXPECT_FALSE(As<host::TheoraVideoFormat>(f, host::IID_TheoraVideoFormat));
  f->SetFourCC(0x44495658);
  f->SetBitRate(812345);
  f->SetFrameRate(29.97);
  f->SetWidth(720);
  f->SetHeight(-576);
  f->SetColorFormat(static_cast<int32_t>(0x80000200u));
  f->SetAspectX(16);
  f->SetAspectY(9);
  f->SetCodec(262);
  ComPtr<host::VideoFormatBitCount> bits = As<host::VideoFormatBitCount>(f, host::IID_VideoFormatBitCount);
  ASSERT_TRUE(bits);
  bits->SetBitCount(24);
  double fps = 0.0;
  f->GetFrameRate(&fps);
  EXPECT_EQ(fps, 29.97);

  ComPtr<platform::IUnknown> object;
  ASSERT_EQ(f->GetFormatObject(object.Put()), S_OK);
  ComPtr<host::VideoFormatInfo> info = As<host::VideoFormatInfo>(object, host::IID_VideoFormatInfo);
  ASSERT_TRUE(info);
  f->SetWidth(1);  // later changes do not reach a snapshot handed out
  uint32_t fourCC = 0;
  int32_t v[7] = {};
  info->GetFourCC(&fourCC);
  info->GetBitRate(&v[0]);
  info->GetWidth(&v[1]);
  info->GetHeight(&v[2]);
  info->GetColorFormat(&v[3]);
  info->GetAspectX(&v[4]);
  info->GetAspectY(&v[5]);
  info->GetCodec(&v[6]);
  info->GetFrameRate(&fps);
  int32_t bitCount = 0;
  info->GetBitCount(&bitCount);
  EXPECT_EQ(bitCount, 24);
  EXPECT_EQ(info->GetBitCount(nullptr), platform::E_POINTER);
  EXPECT_EQ(fourCC, 0x44495658u);
  EXPECT_EQ(v[0], 812345);
  EXPECT_EQ(v[1], 720);
  EXPECT_EQ(v[2], -576);
  EXPECT_EQ(v[3], static_cast<int32_t>(0x80000200u));
  EXPECT_EQ(v[4], 16);
  EXPECT_EQ(v[5], 9);
  EXPECT_EQ(v[6], 262);
  EXPECT_EQ(fps, 29.97);
  int32_t headers = -1;
  info->GetHeaders(nullptr, 0, &headers);
  EXPECT_EQ(headers, 0);
}

TEST(Formats, AudioFormatObjectReadsBackEveryValue) {
  ComPtr<host::AudioFormat> f = Make<host::AudioFormat>(host::CLSID_AudioFormat, host::IID_AudioFormat);
  ASSERT_TRUE(f);
  f->SetFormatTag(0x674F);
  f->SetSampleRate(44100);
  f->SetBitRate(128000);
  f->SetChannels(6);
  f->SetBitsPerSample(16);
  f->SetModeA(1);
  f->SetModeB(3);
  ComPtr<platform::IUnknown> object;
  ASSERT_EQ(f->GetFormatObject(object.Put()), S_OK);
  ComPtr<host::AudioFormatInfo> info = As<host::AudioFormatInfo>(object, host::IID_AudioFormatInfo);
  ASSERT_TRUE(info);
  uint32_t tag = 0;
  uint32_t rate = 0;
  int32_t bitRate = 0;
  int16_t channels = 0;
  int32_t bits = 0;
  int32_t a = 0;
  int32_t b = 0;
  info->GetFormatTag(&tag);
  info->GetSampleRate(&rate);
  info->GetBitRate(&bitRate);
  info->GetChannels(&channels);
  info->GetBitsPerSample(&bits);
  info->GetModeA(&a);
  info->GetModeB(&b);
  EXPECT_EQ(tag, 0x674Fu);
  EXPECT_EQ(rate, 44100u);
  EXPECT_EQ(bitRate, 128000);
  EXPECT_EQ(channels, 6);
  EXPECT_EQ(bits, 16);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 3);
}

// The wave format record the audio format object gives for what was set on
// the format.
TEST(Formats, AudioFormatObjectGivesAWaveFormatRecord) {
  struct Case {
    const char* name;
    uint32_t tag;
    uint32_t rate;
    int32_t bitRate;
    int16_t channels;
    int32_t bits;
    // Filled in the record's own order: tag, channels, sample rate, average bytes per second,
    // block align, bits per sample, extra size.
    platform::WAVEFORMATEX expected;
  };
  // The average byte rate is the bit rate divided by 8 (1411200 / 8 = 176400) and the block align
  // is channels times bits divided by 8 (6 x 16 / 8 = 12). A missing factor makes the result 0, as
  // in the MP3 row with its 0 bits. A negative bit rate gives 0 and does not wrap into a huge
  // unsigned number.
  const Case cases[] = {
      {"PCM stereo 16-bit", 1, 44100, 1411200, 2, 16, {1, 2, 44100, 176400, 4, 16, 0}},
      {"Vorbis 5.1", 0x674F, 48000, 192000, 6, 16, {0x674F, 6, 48000, 24000, 12, 16, 0}},
      {"MP3 without bits per sample", 0x55, 44100, 128000, 2, 0, {0x55, 2, 44100, 16000, 0, 0, 0}},
      {"no bit rate, no channels", 0x2000, 48000, 0, 0, 16, {0x2000, 0, 48000, 0, 0, 16, 0}},
      {"negative bit rate", 0x2000, 48000, -8, 1, 16, {0x2000, 1, 48000, 0, 2, 16, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ComPtr<host::AudioFormat> f = Make<host::AudioFormat>(host::CLSID_AudioFormat, host::IID_AudioFormat);
    ASSERT_TRUE(f);
    f->SetFormatTag(c.tag);
    f->SetSampleRate(c.rate);
    f->SetBitRate(c.bitRate);
    f->SetChannels(c.channels);
    f->SetBitsPerSample(c.bits);
    ComPtr<platform::IUnknown> object;
    ASSERT_EQ(f->GetFormatObject(object.Put()), S_OK);
    ComPtr<host::AudioFormatInfo> info = As<host::AudioFormatInfo>(object, host::IID_AudioFormatInfo);
    ASSERT_TRUE(info);
    platform::WAVEFORMATEX w;
    // Filled with a non-zero pattern so that a field GetWaveFormat forgets to write, such as the
    // expected zeros, does not match by luck.
    std::memset(&w, 0xAB, sizeof w);
    ASSERT_EQ(info->GetWaveFormat(&w), S_OK);
    EXPECT_EQ(w.wFormatTag, c.expected.wFormatTag);
    EXPECT_EQ(w.nChannels, c.expected.nChannels);
    EXPECT_EQ(w.nSamplesPerSec, c.expected.nSamplesPerSec);
    EXPECT_EQ(w.nAvgBytesPerSec, c.expected.nAvgBytesPerSec);
    EXPECT_EQ(w.nBlockAlign, c.expected.nBlockAlign);
    EXPECT_EQ(w.wBitsPerSample, c.expected.wBitsPerSample);
    EXPECT_EQ(w.cbSize, 0);
    EXPECT_EQ(info->GetWaveFormat(nullptr), platform::E_POINTER);
  }
}

// A PCM buffer read back through PcmSampleInfo: its record and its
// samples, or E_FAIL when the data holds no whole record.
TEST(Samples, PcmSampleInfoSplitsRecordAndSamples) {
  // Builds an 18-byte wave format header followed by cbSize extra bytes. With two channels the
  // block align is 4 and the byte rate 48000 x 2 x 2 = 192000. The extra bytes get a pattern of
  // their own, so they can be told from the samples, which count up from 0.
  auto record = [](uint16_t tag, uint16_t channels, uint16_t cbSize) {
    std::vector<uint8_t> r(18 + cbSize, 0);
    platform::WAVEFORMATEX w{tag, channels, 48000, 48000u * channels * 2u, static_cast<uint16_t>(channels * 2), 16,
                             cbSize};
    std::memcpy(r.data(), &w, sizeof w);
    for (size_t i = 18; i < r.size(); ++i) r[i] = static_cast<uint8_t>(0xE0 + i);
    return r;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> record;
    int32_t samples;  // bytes after the record
    int32_t length;   // the sample's length; -1: record + samples
    HRESULT expected;
  };
  // A record is whole when the sample's length covers the 18 bytes plus cbSize. 17 bytes are one
  // short of the header, and 30 bytes hold the header but not all of the 18 + 22 = 40 that it
  // claims. A record with no samples after it is still valid and yields 0 bytes of data.
  const Case cases[] = {
      {"stereo PCM", record(1, 2, 0), 16, -1, S_OK},
      {"six channels behind an extensible record", record(0xFFFE, 6, 22), 24, -1, S_OK},
      {"a record and no samples", record(1, 2, 0), 0, -1, S_OK},
      {"data shorter than a record", record(1, 2, 0), 0, 17, platform::E_FAIL},
      {"extra bytes beyond the data", record(0xFFFE, 6, 22), 0, 30, platform::E_FAIL},
      {"no data", record(1, 2, 0), 0, 0, platform::E_FAIL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ComPtr<host::AudioSample> a = Make<host::AudioSample>(host::CLSID_AudioSample, host::IID_AudioSample);
    ASSERT_TRUE(a);
    const int32_t length = c.length >= 0 ? c.length : static_cast<int32_t>(c.record.size()) + c.samples;
    // The buffer is sized for the full record even in the failing rows, where just the length is
    // shorter. The bytes beyond the length are therefore really there, and the reader must go by
    // the length and not by the buffer size.
    ASSERT_EQ(a->Allocate(static_cast<int32_t>(c.record.size()) + c.samples), S_OK);
    uint8_t* p = nullptr;
    ASSERT_EQ(a->GetPointer(&p), S_OK);
    std::memcpy(p, c.record.data(), c.record.size());
    for (int32_t i = 0; i < c.samples; ++i) p[c.record.size() + static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    ASSERT_EQ(a->SetLength(length), S_OK);
    a->SetStartTime(250.0);
    a->SetDuration(20.0);

    ComPtr<host::PcmSampleInfo> info = As<host::PcmSampleInfo>(a, host::IID_PcmSampleInfo);
    ASSERT_TRUE(info);
    platform::WAVEFORMATEX w{};
    const uint8_t* bytes = nullptr;
    int32_t n = -1;
    EXPECT_EQ(info->GetWaveFormat(&w), c.expected);
    EXPECT_EQ(info->GetFormatRecord(&bytes, &n), c.expected);
    if (c.expected == S_OK) {
      EXPECT_EQ(std::memcmp(&w, c.record.data(), sizeof w), 0);
      // The record is handed out as a pointer into the sample's own buffer, not as a copy. The
      // same holds for the samples, which start right behind it at byte 18 or 40.
      EXPECT_EQ(bytes, p);
      EXPECT_EQ(n, static_cast<int32_t>(c.record.size()));
    }
    EXPECT_EQ(info->GetData(&bytes, &n), c.expected);
    if (c.expected == S_OK) {
      EXPECT_EQ(bytes, p + c.record.size());
      // Stops here on a wrong count, because the loop below reads n bytes through the returned
      // pointer.
      ASSERT_EQ(n, c.samples);
      for (int32_t i = 0; i < n; ++i) EXPECT_EQ(bytes[i], static_cast<uint8_t>(i));
    }
    double t = 0.0;
    // The times do not depend on the record, so they are readable in the failing rows too.
    info->GetStartTime(&t);
    EXPECT_EQ(t, 250.0);
    info->GetDuration(&t);
    EXPECT_EQ(t, 20.0);
    // A null output pointer gives E_POINTER in each row, so this check has to win over the E_FAIL
    // for data without a whole record.
    EXPECT_EQ(info->GetWaveFormat(nullptr), platform::E_POINTER);
    EXPECT_EQ(info->GetData(nullptr, &n), platform::E_POINTER);
  }
}

// The caller owns the returned array and must release it with SafeArrayDestroy. The access calls
// have to stay paired, because an array left locked cannot be destroyed.
platform::SAFEARRAY* ByteArray(const std::vector<uint8_t>& bytes) {
  platform::SAFEARRAY* array =
      platform::SafeArrayCreateVector(platform::VT_UI1, 0, static_cast<uint32_t>(bytes.size()));
  void* data = nullptr;
  platform::SafeArrayAccessData(array, &data);
  // An empty vector may have a null data pointer, which memcpy must not be given even for 0 bytes.
  if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
  platform::SafeArrayUnaccessData(array);
  return array;
}

// Three headers with types 0x80, 0x81, 0x82 and the given body lengths.
std::vector<uint8_t> TheoraHeaders(std::initializer_list<int> lengths) {
  std::vector<uint8_t> out;
  uint8_t type = 0x80;
  for (int n : lengths) {
    // Each body is preceded by its length as two bytes, high byte first: 300 is stored as 0x01
    // 0x2C.
    out.push_back(static_cast<uint8_t>(n >> 8));
    out.push_back(static_cast<uint8_t>(n));
    // The first body byte carries the header type. A length of 0 writes no body and so no type,
    // yet the type still counts up for the next header.
    for (int i = 0; i < n; ++i) out.push_back(i == 0 ? type : static_cast<uint8_t>(i));
    ++type;
  }
  return out;
}

TEST(Formats, TheoraFormatTakesOverADescriptionAndChecksHeaders) {
  ComPtr<host::VideoFormat> plain = Make<host::VideoFormat>(host::CLSID_VideoFormat, host::IID_VideoFormat);
  ComPtr<host::TheoraVideoFormat> theora =
      Make<host::TheoraVideoFormat>(host::CLSID_TheoraVideoFormat, host::IID_TheoraVideoFormat);
  ASSERT_TRUE(plain && theora);
  plain->SetFourCC(0x4F454854);
  plain->SetWidth(320);
  plain->SetHeight(240);
  plain->SetFrameRate(25.0);
  plain->SetBitRate(400000);
  plain->SetAspectX(4);
  plain->SetAspectY(3);
  plain->SetColorFormat(2);
  ComPtr<host::VideoFormatBitCount> plainBits =
      As<host::VideoFormatBitCount>(plain, host::IID_VideoFormatBitCount);
  ASSERT_TRUE(plainBits);
  plainBits->SetBitCount(12);
  ASSERT_EQ(theora->Init(), S_OK);
  ASSERT_EQ(theora->CopyFrom(plain.Get()), S_OK);

  struct HeaderCase {
    const char* name;
    std::vector<uint8_t> bytes;
    HRESULT expected;
    size_t kept;
  };
  std::vector<uint8_t> good = TheoraHeaders({42, 10, 300});
  std::vector<uint8_t> trailing = good;
  trailing.push_back(0);
  const std::vector<uint8_t> overrun(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() - 1));
  std::vector<uint8_t> wrongType = good;
  wrongType[2] = 0x81;
  const HeaderCase cases[] = {
      {"three headers", good, S_OK, good.size()},
      {"bytes after the third are not kept", trailing, S_OK, good.size()},
      {"last header runs past the end", overrun, E_INVALIDARG, good.size()},
      {"first header is not an identification header", wrongType, E_INVALIDARG, good.size()},
      {"only two headers", TheoraHeaders({42, 10}), E_INVALIDARG, good.size()},
      {"a zero length", TheoraHeaders({42, 0, 5}), E_INVALIDARG, good.size()},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    platform::SAFEARRAY* array = ByteArray(c.bytes);
    EXPECT_EQ(theora->SetHeaders(array), c.expected);
    platform::SafeArrayDestroy(array);
    ComPtr<host::VideoFormat> format = As<host::VideoFormat>(theora, host::IID_VideoFormat);
    ASSERT_TRUE(format);
    ComPtr<platform::IUnknown> object;
    format->GetFormatObject(object.Put());
    ComPtr<host::VideoFormatInfo> info =
        As<host::VideoFormatInfo>(object, host::IID_VideoFormatInfo);
    ASSERT_TRUE(info);
    int32_t size = 0;
    info->GetHeaders(nullptr, 0, &size);
    ASSERT_EQ(static_cast<size_t>(size), c.kept);
    std::vector<uint8_t> read(static_cast<size_t>(size));
    info->GetHeaders(read.data(), size, &size);
    EXPECT_EQ(read, good);
    // The description taken over from the plain format.
    uint32_t fourCC = 0;
    int32_t w = 0;
    int32_t h = 0;
    int32_t bitRate = 0;
    int32_t ax = 0;
    double fps = 0;
    info->GetFourCC(&fourCC);
    info->GetWidth(&w);
    info->GetHeight(&h);
    info->GetBitRate(&bitRate);
    info->GetAspectX(&ax);
    info->GetFrameRate(&fps);
    int32_t bitCount = 0;
    info->GetBitCount(&bitCount);
    EXPECT_EQ(bitCount, 12);
    EXPECT_EQ(fourCC, 0x4F454854u);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    EXPECT_EQ(bitRate, 400000);
    EXPECT_EQ(ax, 4);
    EXPECT_EQ(fps, 25.0);
  }
}

TEST(Registration, EveryVideoClassIsMadeByItsClassId) {
  struct Row {
    platform::GUID clsid;
    platform::GUID iid;
  };
  // The requested interface need not be the class's most specific one: the Theora format is
  // created as a VideoFormat, and frames and samples as MediaSample.
  const Row rows[] = {
      {host::CLSID_VideoDecoder, host::IID_VideoDecoder},   {host::CLSID_VideoFormat, host::IID_VideoFormat},
      {host::CLSID_TheoraVideoFormat, host::IID_VideoFormat}, {host::CLSID_AudioFormat, host::IID_AudioFormat},
      {host::CLSID_VideoFrame, host::IID_MediaSample},      {host::CLSID_VideoSample, host::IID_MediaSample},
      {host::CLSID_AudioSample, host::IID_MediaSample},
  };
  hostmedia::RegisterVideoClasses();
  hostmedia::RegisterVideoClasses();  // a second call is harmless
  for (const Row& r : rows) {
    ComPtr<platform::IUnknown> object;
    EXPECT_EQ(platform::CoCreateInstance(r.clsid, nullptr, platform::CLSCTX_INPROC_SERVER, r.iid, object.PutVoid()),
              S_OK);
    EXPECT_TRUE(object);
  }
  ComPtr<host::VideoDecoder> decoder = Make<host::VideoDecoder>(host::CLSID_VideoDecoder, host::IID_VideoDecoder);
  ComPtr<platform::IUnknown> filter;
  // The decoder hands out its filter as a plain IUnknown, so the interface that is needed has to
  // be asked for separately.
  ASSERT_EQ(decoder->GetTransformFilter(filter.Put()), S_OK);
  EXPECT_TRUE(As<host::FrameTransformFilter>(filter, host::IID_FrameTransformFilter));
}

}  // namespace
