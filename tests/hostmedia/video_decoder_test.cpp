// Our VideoDecoder driven as the component drives it (one VideoSample per
// packet, Decode, GetFrame, then Drain after the last packet), on clips
// made with the ffmpeg CLI and compared picture by picture with ffmpeg's
// own decoding (framemd5 of yuv420p).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

#include "clip_util.h"
#include "norvogmfile3/host_ids.h"
#include "norvogmfile3/media_samples.h"
#include "norvogmfile3/media_info.h"
#include "hostmedia/module/register_direct.h"
#include "hostmedia/video/video_decoder.h"
#include "norvogmfile3/class_registry.h"
#include "norvogmfile3/media_records.h"
#include "norvogmfile3/safearray.h"

namespace {

using hostmedia_test::Clip;
using hostmedia_test::Packet;
using platform::ComPtr;
using platform::S_OK;

template <class T>
ComPtr<T> Make(const platform::GUID& clsid, const platform::GUID& iid) {
  hostmedia::RegisterVideoClasses();
  ComPtr<T> object;
  platform::CoCreateInstance(clsid, nullptr, platform::CLSCTX_INPROC_SERVER, iid, object.PutVoid());
  return object;
}

struct CodecCase {
  const char* name;
  const char* encode;  // ffmpeg output options
  const char* size;
  const char* file;
  int32_t hostId;
  const char* fourCC;
  // What ffmpeg's hashes cover: "yuv420p" all three planes; "luma" the
  // luma plane only, where ffmpeg's scale filter resamples chroma in a way of its
  // own (4:1:0 to 4:2:0).
  const char* oracle = "yuv420p";
};

const CodecCase kCodecs[] = {
    {"mpeg4_bframes", "-c:v mpeg4 -bf 2 -g 12 -q:v 4", "178x102", "mpeg4.ts", 1, "XVID"},
    {"mpeg4_dx50", "-c:v mpeg4 -vtag DX50 -q:v 4", "178x102", "dx50.avi", 262, "DX50"},
    {"h264_bframes", "-c:v libx264 -preset veryfast -x264-params bframes=3:keyint=10 -pix_fmt yuv420p",
     "178x102", "h264.ts", 257, "H264"},
    {"h264_422_converted", "-c:v libx264 -preset veryfast -pix_fmt yuv422p", "178x102", "h264_422.ts", 257, "H264"},
    {"mpeg2_bframes", "-c:v mpeg2video -bf 2 -g 12 -q:v 4", "178x102", "mpeg2.ts", 21, "MPG2"},
    {"mpeg1", "-c:v mpeg1video -bf 1 -q:v 4", "178x102", "mpeg1.ts", 21, "MPG1"},
    {"mjpeg_full_range_converted", "-c:v mjpeg -pix_fmt yuvj420p -q:v 5", "178x102", "mjpeg.avi", 261, "MJPG"},
    {"msmpeg4v3", "-c:v msmpeg4 -q:v 4", "178x102", "div3.avi", 265, "DIV3"},
    {"msmpeg4v2", "-c:v msmpeg4v2 -q:v 4", "178x102", "mp42.avi", 264, "MP42"},
    {"h263", "-c:v h263 -q:v 4", "176x144", "h263.avi", 256, "H263"},
    {"h261", "-c:v h261 -q:v 4", "176x144", "h261.avi", 283, "H261"},
    {"flv1", "-c:v flv -q:v 4", "178x102", "flv1.flv", 270, "FLV1"},
    {"svq1_yuv410_converted", "-c:v svq1", "176x144", "svq1.mov", 258, "SVQ1", "luma"},
    {"cinepak_rgb_converted", "-c:v cinepak", "176x144", "cvid.avi", 266, "cvid"},
    {"dv_pal", "-c:v dvvideo -pix_fmt yuv420p", "720x576", "dv.avi", 260, "dvsd"},
    {"theora", "-c:v libtheora -q:v 6 -g 10", "178x102", "theora.ogg", 306, "THEO"},
};

uint32_t FourCC(const char* s) { return platform::MakeFourCC(s[0], s[1], s[2], s[3]); }

// A clip made once per test run, with its packets and ffmpeg's hashes.
struct MadeClip {
  bool ok = false;
  std::string path;
  Clip clip;
  std::vector<std::string> md5;
  bool lumaOnly = false;
};

const MadeClip& Made(const CodecCase& c) {
  static std::map<std::string, MadeClip> made;
  auto it = made.find(c.name);
  if (it != made.end()) return it->second;
  MadeClip m;
  m.path = hostmedia_test::WorkDir() + "/" + c.file;
  const bool dv = std::string(c.size) == "720x576";
  const std::string args = std::string("-f lavfi -i testsrc2=size=") + c.size + ":rate=25:duration=" +
                           (dv ? "0.4" : "1") + " " + c.encode + " '" + m.path + "'";
  m.ok = hostmedia_test::RunFfmpeg(args) && hostmedia_test::ReadClip(m.path, &m.clip);
  if (m.ok) m.md5 = hostmedia_test::FrameMd5s(m.path, c.oracle);
  m.lumaOnly = std::string(c.oracle) == "luma";
  return made.emplace(c.name, std::move(m)).first->second;
}

struct Decoded {
  std::string md5;
  std::string lumaMd5;
  double ms = 0.0;
  bool hasTime = false;
  int width = 0;
  int height = 0;
  bool shared = false;
};

class Harness {
 public:
  // Opens a decoder for the clip; the format as the component describes it.
  bool Open(const CodecCase& c, const Clip& clip) {
    decoder_ = Make<host::VideoDecoder>(host::CLSID_VideoDecoder, host::IID_VideoDecoder);
    if (!decoder_) return false;
    ComPtr<host::VideoFormat> format = Make<host::VideoFormat>(host::CLSID_VideoFormat, host::IID_VideoFormat);
    if (!format) return false;
    format->SetFourCC(FourCC(c.fourCC));
    format->SetWidth(clip.width);
    format->SetHeight(clip.height);
    format->SetFrameRate(25.0);
    format->SetColorFormat(2);
    if (c.hostId == 306) {
      ComPtr<host::TheoraVideoFormat> theora =
          Make<host::TheoraVideoFormat>(host::CLSID_TheoraVideoFormat, host::IID_TheoraVideoFormat);
      theora->Init();
      theora->CopyFrom(format.Get());
      platform::SAFEARRAY* headers =
          platform::SafeArrayCreateVector(platform::VT_UI1, 0, static_cast<uint32_t>(clip.extradata.size()));
      void* data = nullptr;
      platform::SafeArrayAccessData(headers, &data);
      std::memcpy(data, clip.extradata.data(), clip.extradata.size());
      platform::SafeArrayUnaccessData(headers);
      const bool set = theora->SetHeaders(headers) == S_OK;
      platform::SafeArrayDestroy(headers);
      if (!set) return false;
      format.Reset();
      theora.As(host::IID_VideoFormat, &format);
    }
    format->SetCodec(c.hostId);
    if (decoder_->OpenWithFormat(format.Get()) != S_OK) return false;
    int32_t code = 0;
    decoder_->GetOutputFormat(&code);
    EXPECT_EQ(code, 2);
    return decoder_->Start() == S_OK;
  }

  void Feed(const Packet& p, bool discontinuity, std::vector<Decoded>* out) {
    ComPtr<host::MediaSample> s = Make<host::MediaSample>(host::CLSID_VideoSample, host::IID_MediaSample);
    ASSERT_TRUE(s);
    if (p.hasTime) s->SetStartTime(p.ms);
    ASSERT_EQ(s->Allocate(static_cast<int32_t>(p.data.size())), S_OK);
    uint8_t* to = nullptr;
    s->GetPointer(&to);
    std::memcpy(to, p.data.data(), p.data.size());
    if (discontinuity) s->SetDiscontinuity(platform::VARIANT_TRUE);
    decoder_->Decode(0, s.Get());
    ComPtr<platform::IUnknown> frame;
    decoder_->GetFrame(frame.Put());
    if (frame) out->push_back(Describe(frame));
  }

  void Drain(std::vector<Decoded>* out) {
    for (int guard = 0; guard < 1000; ++guard) {
      ComPtr<platform::IUnknown> frame;
      decoder_->Drain(frame.Put());
      if (!frame) return;
      out->push_back(Describe(frame));
    }
    ADD_FAILURE() << "Drain never ran dry";
  }

  // Every packet, then Drain.
  std::vector<Decoded> DecodeAll(const Clip& clip) {
    std::vector<Decoded> out;
    for (const Packet& p : clip.packets) Feed(p, false, &out);
    Drain(&out);
    return out;
  }

  // Called on each frame as it comes out, before it is described.
  std::function<void(platform::IUnknown*)> onFrame;
  ComPtr<host::VideoDecoder> decoder_;

 private:
  Decoded Describe(const ComPtr<platform::IUnknown>& frame) {
    Decoded d;
    ComPtr<host::FrameInfo> info;
    ComPtr<host::FrameAccess> access;
    frame.As(host::IID_FrameInfo, &info);
    frame.As(host::IID_FrameAccess, &access);
    EXPECT_TRUE(info && access);
    if (!info || !access) return d;
    int32_t w = 0;
    int32_t h = 0;
    int32_t color = 0;
    platform::VARIANT_BOOL has = 0;
    platform::VARIANT_BOOL shared = 0;
    info->GetWidth(&w);
    info->GetHeight(&h);
    info->GetColorFormat(&color);
    EXPECT_EQ(color, 2);
    access->IsShared(&shared);
    ComPtr<host::MediaSample> sample;
    frame.As(host::IID_MediaSample, &sample);
    sample->HasStartTime(&has);
    sample->GetStartTime(&d.ms);
    d.hasTime = has != 0;
    d.width = w;
    d.height = h;
    d.shared = shared != 0;
    d.md5 = hostmedia_test::Md5OfI420(access.Get(), w, h);
    const uint8_t* luma = nullptr;
    int32_t pitch = 0;
    int32_t rows = 0;
    access->GetReadPlane(0, &luma, &pitch, &rows);
    if (luma != nullptr) d.lumaMd5 = hostmedia_test::Md5Rows(luma, pitch, w, rows);
    if (onFrame) onFrame(frame.Get());
    return d;
  }
};

void ExpectSameAsFfmpeg(const MadeClip& m, const std::vector<Decoded>& got) {
  ASSERT_EQ(got.size(), m.md5.size()) << "frames decoded vs ffmpeg";
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(m.lumaOnly ? got[i].lumaMd5 : got[i].md5, m.md5[i]) << "frame " << i;
    EXPECT_EQ(got[i].width, m.clip.width);
    EXPECT_EQ(got[i].height, m.clip.height);
  }
  // Start times: the packets' presentation times, in presentation order.
  std::vector<double> times;
  for (const Packet& p : m.clip.packets) {
    if (p.hasTime) times.push_back(p.ms);
  }
  if (times.size() != m.clip.packets.size()) return;  // the container gave no time to some packets
  std::sort(times.begin(), times.end());
  ASSERT_EQ(times.size(), got.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_TRUE(got[i].hasTime) << "frame " << i;
    EXPECT_NEAR(got[i].ms, times[i], 1e-6) << "frame " << i;
  }
}

class DecodesLikeFfmpeg : public testing::TestWithParam<CodecCase> {};

TEST_P(DecodesLikeFfmpeg, EveryFramePictureAndTime) {
  const CodecCase& c = GetParam();
  const MadeClip& m = Made(c);
  ASSERT_TRUE(m.ok) << "could not make " << m.path;
  ASSERT_FALSE(m.md5.empty());
  Harness h;
  ASSERT_TRUE(h.Open(c, m.clip));
  std::vector<Decoded> got = h.DecodeAll(m.clip);
  ExpectSameAsFfmpeg(m, got);
}

INSTANTIATE_TEST_SUITE_P(Codecs, DecodesLikeFfmpeg, testing::ValuesIn(kCodecs),
                         [](const testing::TestParamInfo<CodecCase>& i) { return std::string(i.param.name); });

const CodecCase& Case(const char* name) {
  for (const CodecCase& c : kCodecs) {
    if (std::string(c.name) == name) return c;
  }
  throw std::runtime_error(name);
}

// Decoded yuv420p pictures are handed out without a copy, and drawing on a
// frame (through its writable plane pointer) does not reach the pictures
// the decoder predicts later ones from.
TEST(VideoDecoderFrames, SharedUntilWrittenAndWritingLeavesLaterPicturesIntact) {
  for (const char* name : {"mpeg4_bframes", "h264_bframes"}) {
    SCOPED_TRACE(name);
    const MadeClip& m = Made(Case(name));
    ASSERT_TRUE(m.ok);
    Harness h;
    ASSERT_TRUE(h.Open(Case(name), m.clip));
    int shared = 0;
    h.onFrame = [&](platform::IUnknown* frame) {
      ComPtr<host::FrameAccess> access;
      ComPtr<host::VideoFrame> video;
      frame->QueryInterface(host::IID_FrameAccess, access.PutVoid());
      frame->QueryInterface(host::IID_VideoFrame, video.PutVoid());
      platform::VARIANT_BOOL s = 0;
      access->IsShared(&s);
      if (s != 0) ++shared;
      for (int32_t plane = 0; plane < 3; ++plane) {
        uint8_t* p = nullptr;
        int32_t pitch = 0;
        ASSERT_EQ(video->GetPlanePointer(plane, &p), S_OK);
        video->GetPlanePitch(plane, &pitch);
        const int rows = plane == 0 ? m.clip.height : (m.clip.height + 1) / 2;
        const int bytes = plane == 0 ? m.clip.width : (m.clip.width + 1) / 2;
        for (int y = 0; y < rows; ++y) std::memset(p + static_cast<int64_t>(pitch) * y, 0x10 * plane + 7, bytes);
        const uint8_t* read = nullptr;
        int32_t readPitch = 0;
        int32_t readRows = 0;
        access->GetReadPlane(plane, &read, &readPitch, &readRows);
        EXPECT_EQ(read, p) << "reading sees what was written";
      }
    };
    // The hash is taken after onFrame ran, so take it before writing: hash
    // first through a second pass without writes would not show the fault.
    std::vector<std::string> before;
    auto draw = h.onFrame;
    h.onFrame = [&](platform::IUnknown* frame) {
      ComPtr<host::FrameAccess> access;
      frame->QueryInterface(host::IID_FrameAccess, access.PutVoid());
      before.push_back(hostmedia_test::Md5OfI420(access.Get(), m.clip.width, m.clip.height));
      draw(frame);
    };
    h.DecodeAll(m.clip);
    ASSERT_EQ(before, m.md5);
    EXPECT_EQ(shared, static_cast<int>(m.md5.size())) << "every picture came without a copy";
  }
}

// While the frames handed out are written on, the decoder holds a picture
// back until it has let go of it, so that writing needs no copy: the plane a
// frame is written through is the one it was handed out with. The first
// frame (nothing written yet), the last ones (still held by the decoder when
// the packets end) and Theora's keyframes (kept as its golden reference) are
// copied; H.264 keeps more references and is checked for its pictures only.
// Throughout, the pictures stay ffmpeg's (the decoder's references are never
// written) and a frame's planes read back what was written.
TEST(VideoDecoderFrames, WrittenFramesAreWrittenInPlaceOnceTheDecoderLetsGo) {
  struct Run {
    const char* name;
    int threads;
    int keyframeEvery;  // frames copied for being the decoder's golden reference; 0: none
    bool inPlace;       // whether the frames between are written in place
  };
  const Run runs[] = {{"mpeg4_dx50", 1, 0, true},
                      {"mpeg4_dx50", 4, 0, true},
                      {"theora", 1, 10, true},
                      {"theora", 4, 10, true},
                      {"h264_bframes", 4, 0, false}};
  for (const Run& c : runs) {
    SCOPED_TRACE(std::string(c.name) + " with " + std::to_string(c.threads) + " threads");
    const MadeClip& m = Made(Case(c.name));
    ASSERT_TRUE(m.ok);
    const char* before = std::getenv("NORV_DECODER_THREADS");
    const std::string kept = before != nullptr ? before : "";
    setenv("NORV_DECODER_THREADS", std::to_string(c.threads).c_str(), 1);
    Harness h;
    const bool opened = h.Open(Case(c.name), m.clip);
    if (before != nullptr) {
      setenv("NORV_DECODER_THREADS", kept.c_str(), 1);
    } else {
      unsetenv("NORV_DECODER_THREADS");
    }
    ASSERT_TRUE(opened);
    std::vector<bool> inPlace;
    std::vector<std::string> seen;
    h.onFrame = [&](platform::IUnknown* frame) {
      ComPtr<host::FrameAccess> access;
      ComPtr<host::VideoFrame> video;
      frame->QueryInterface(host::IID_FrameAccess, access.PutVoid());
      frame->QueryInterface(host::IID_VideoFrame, video.PutVoid());
      ASSERT_TRUE(access && video);
      seen.push_back(hostmedia_test::Md5OfI420(access.Get(), m.clip.width, m.clip.height));
      const uint8_t* read = nullptr;
      int32_t pitch = 0;
      int32_t rows = 0;
      ASSERT_EQ(access->GetReadPlane(0, &read, &pitch, &rows), S_OK);
      uint8_t* written = nullptr;
      ASSERT_EQ(video->GetPlanePointer(0, &written), S_OK);
      inPlace.push_back(written == read);
      std::memset(written, 0xEB, static_cast<size_t>(m.clip.width));
      const uint8_t* after = nullptr;
      ASSERT_EQ(access->GetReadPlane(0, &after, &pitch, &rows), S_OK);
      EXPECT_EQ(after[0], 0xEB) << "the plane reads back what was written";
    };
    h.DecodeAll(m.clip);
    EXPECT_EQ(seen, m.md5) << "the decoder's references are never written";
    if (!c.inPlace) continue;
    // The decoder still holds the last `threads + 1` pictures when the
    // packets end.
    const int last = static_cast<int>(inPlace.size()) - (c.threads + 1);
    for (int k = 1; k < last; ++k) {
      if (c.keyframeEvery > 0 && k % c.keyframeEvery == 0) continue;
      EXPECT_TRUE(inPlace[static_cast<size_t>(k)]) << "frame " << k << " was copied";
    }
  }
}

// The pictures a host (or the component's cache) let go of give their
// buffers to the pictures decoded after them: decoding the clip again with
// none kept makes no new buffer, where the first pass, every picture kept,
// made one a plane for each.
TEST(VideoDecoderFrames, PicturesLetGoOfGiveTheirBuffersToLaterOnes) {
  for (const char* name : {"mpeg4_dx50", "h264_bframes", "theora"}) {
    SCOPED_TRACE(name);
    const MadeClip& m = Made(Case(name));
    ASSERT_TRUE(m.ok);
    Harness h;
    ASSERT_TRUE(h.Open(Case(name), m.clip));
    std::vector<ComPtr<platform::IUnknown>> kept;
    h.onFrame = [&](platform::IUnknown* frame) { kept.emplace_back(frame); };
    ExpectSameAsFfmpeg(m, h.DecodeAll(m.clip));
    auto* decoder = static_cast<hostmedia::VideoDecoderObject*>(h.decoder_.Get());
    const uint64_t made = decoder->PictureBuffersMade();
    EXPECT_GE(made, 3 * kept.size());
    kept.clear();
    h.onFrame = nullptr;
    ExpectSameAsFfmpeg(m, h.DecodeAll(m.clip));
    EXPECT_EQ(decoder->PictureBuffersMade(), made);
  }
}

// A sample marked as following a jump flushes what the decoder held: after
// seeking back to the first packet the frames are the clip's from its start.
TEST(VideoDecoderFrames, DiscontinuityFlushesHeldPictures) {
  for (const char* name : {"mpeg4_bframes", "h264_bframes", "theora"}) {
    SCOPED_TRACE(name);
    const MadeClip& m = Made(Case(name));
    ASSERT_TRUE(m.ok);
    Harness h;
    ASSERT_TRUE(h.Open(Case(name), m.clip));
    std::vector<Decoded> first;
    for (size_t i = 0; i < 7; ++i) h.Feed(m.clip.packets[i], false, &first);
    std::vector<Decoded> second;
    for (size_t i = 0; i < m.clip.packets.size(); ++i) h.Feed(m.clip.packets[i], i == 0, &second);
    h.Drain(&second);
    ExpectSameAsFfmpeg(m, second);
    // What came out before the jump is the clip's start too.
    ASSERT_LE(first.size(), m.md5.size());
    for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i].md5, m.md5[i]) << "frame " << i;
  }
}

// After Drain the decoder takes a new run of packets (a seek without a
// discontinuity mark), and Drain gives nothing more once dry.
TEST(VideoDecoderFrames, DecodesAgainAfterDrain) {
  const CodecCase& c = Case("h264_bframes");
  const MadeClip& m = Made(c);
  ASSERT_TRUE(m.ok);
  Harness h;
  ASSERT_TRUE(h.Open(c, m.clip));
  ExpectSameAsFfmpeg(m, h.DecodeAll(m.clip));
  ComPtr<platform::IUnknown> none;
  EXPECT_EQ(h.decoder_->Drain(none.Put()), platform::S_FALSE);
  EXPECT_FALSE(none);
  ExpectSameAsFfmpeg(m, h.DecodeAll(m.clip));
}

TEST(VideoDecoderStates, StartStopAndRefusedFormats) {
  ComPtr<host::VideoDecoder> d = Make<host::VideoDecoder>(host::CLSID_VideoDecoder, host::IID_VideoDecoder);
  ASSERT_TRUE(d);
  int32_t state = -1;
  d->GetState(&state);
  EXPECT_EQ(state, 0);
  EXPECT_NE(d->Start(), S_OK) << "nothing open";

  ComPtr<host::VideoFormat> format = Make<host::VideoFormat>(host::CLSID_VideoFormat, host::IID_VideoFormat);
  format->SetWidth(176);
  format->SetHeight(144);
  struct Refused {
    const char* why;
    int32_t codec;
    uint32_t fourCC;
  };
  const Refused refused[] = {
      {"no codec", 0, FourCC("XVID")},
      {"unknown host id", 9999, FourCC("XVID")},
      {"Theora without its headers", 306, FourCC("THEO")},
  };
  for (const Refused& r : refused) {
    format->SetCodec(r.codec);
    format->SetFourCC(r.fourCC);
    EXPECT_LT(d->OpenWithFormat(format.Get()), 0) << r.why;
    d->GetState(&state);
    EXPECT_EQ(state, 0) << r.why;
  }
  format->SetWidth(40000);
  format->SetCodec(1);
  EXPECT_LT(d->OpenWithFormat(format.Get()), 0) << "absurd size";
  format->SetWidth(176);
  ASSERT_EQ(d->OpenWithFormat(format.Get()), S_OK);
  d->GetState(&state);
  EXPECT_EQ(state, 1);
  ComPtr<host::MediaSample> s = Make<host::MediaSample>(host::CLSID_VideoSample, host::IID_MediaSample);
  s->Allocate(4);
  EXPECT_EQ(d->Decode(0, s.Get()), platform::E_UNEXPECTED) << "not started";
  ASSERT_EQ(d->Start(), S_OK);
  d->GetState(&state);
  EXPECT_EQ(state, 2);
  // Garbage is refused or gives no picture, without harm.
  uint8_t* p = nullptr;
  s->GetPointer(&p);
  std::memset(p, 0xFF, 4);
  d->Decode(0, s.Get());
  ComPtr<platform::IUnknown> frame;
  d->GetFrame(frame.Put());
  EXPECT_FALSE(frame);
  ASSERT_EQ(d->Stop(), S_OK);
  d->GetState(&state);
  EXPECT_EQ(state, 1);
}

// Every host id opens a libavcodec decoder ("Q1.1" the one libavformat's
// RIFF table names for that FourCC).
TEST(VideoDecoderStates, HostIdsOpenTheirDecoders) {
  const int32_t ids[] = {1, 21, 256, 257, 258, 259, 260, 261, 262, 263, 264, 265, 266, 268,
                         269, 270, 275, 282, 283, 284, 285, 286, 300, 301, 305};
  for (int32_t id : ids) {
    ComPtr<host::VideoDecoder> d = Make<host::VideoDecoder>(host::CLSID_VideoDecoder, host::IID_VideoDecoder);
    ComPtr<host::VideoFormat> format = Make<host::VideoFormat>(host::CLSID_VideoFormat, host::IID_VideoFormat);
    format->SetWidth(176);
    format->SetHeight(144);
    format->SetCodec(id);
    const platform::HRESULT hr = d->OpenWithFormat(format.Get());
    // These need set-up bytes the plain format cannot carry.
    // HuffYUV and WMV3 cannot open without the set-up bytes of their
    // stream (Huffman tables, sequence header), which a plain format has not.
    if (id == 275 || id == 305) {
      EXPECT_LT(hr, 0) << id;
    } else {
      EXPECT_EQ(hr, S_OK) << id;
    }
  }
}

}  // namespace
