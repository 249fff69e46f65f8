// What the delivery tests share: a component over the host doubles, driven
// through INorvVideoFileTemplate, and small OGM files written to disk.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "norvogmfile3/interfaces.h"
#include "norvogmfile3/module.h"
#include "component/ogm_file3.h"
#include "norvogmfile3/host_ids.h"
#include "norvogmfile3/media_samples.h"
#include "norvogmfile3/bstr.h"
#include "tests/support/host_doubles.h"
#include "tests/support/ogg_file_builder.h"
#include "tests/support/stream_packets.h"
#include "tests/support/temp_file.h"

namespace deliverytest {

using component::COGMFile3;
using component::IOGMFile3;
using hostdoubles::HostClass;
using hostdoubles::HostDoubles;
using platform::ComPtr;
using platform::HRESULT;
using platform::IUnknown;
using platform::VARIANT_BOOL;
using testsupport::Bytes;

inline constexpr HRESULT kMemoryError = static_cast<HRESULT>(0x80040302);
inline constexpr HRESULT kVideoFormatError = static_cast<HRESULT>(0x80040305);
inline constexpr HRESULT kInvalidOperation = static_cast<HRESULT>(0x80040307);
inline constexpr HRESULT kInvalidArgument = static_cast<HRESULT>(0x80040308);

inline constexpr uint32_t kVideoSerial = 1;
inline constexpr uint32_t kAudioSerial = 2;
inline constexpr uint32_t kTextSerial = 3;

// Names parameterised cases after their name field.
template <class Case>
std::string CaseName(const testing::TestParamInfo<Case>& p) {
  return p.param.name;
}

// ---------------------------------------------------------------- files

// One OGM video stream: `frames` packets, framesPerPage to a page, each page
// carrying the number of its last frame as its granule position (as
// ogmmerge writes them), so at 25 frames per second frame f starts at
// f x 40 ms.
struct VideoSpec {
  std::string fourCC = "XVID";
  int frames = 10;
  int framesPerPage = 1;
  int64_t timeUnit = 400000;  // 25 frames per second
  int64_t samplesPerUnit = 1;
  int32_t width = 32;
  int32_t height = 24;
  int16_t bitsPerSample = 24;
  int32_t bufferSize = 1024 * 1024;
  size_t packetBytes = 200;
  // Payload of packet f; when empty, packetBytes filler bytes counting from f.
  std::vector<Bytes> payloads;
  // Granule of page p; when empty, the number of its last frame.
  std::vector<int64_t> granules;
};

inline Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

struct TextCue {
  int64_t ms;  // granule position of its page: the time it becomes due
  Bytes payload;
  // The packet's length field in ms (two bytes); 0: the packet has none.
  int64_t length = 0;
};

struct AudioSpec {
  std::string formatTag = "0001";  // the header's sub-type, in hex
  int64_t sampleRate = 1000;
  int16_t channels = 2;
  int16_t bitsPerSample = 16;
  // Data packets of the track, one per page; granule = the packet's first
  // sample (the samples before it), so the track starts at 0; an empty
  // packet on a page of its own ends the stream.
  std::vector<Bytes> packets;
};

inline testsupport::OgmStreamHeader VideoHeader(const VideoSpec& v) {
  testsupport::OgmStreamHeader h = testsupport::OgmVideo(v.fourCC, v.timeUnit, v.width, v.height);
  h.samplesPerUnit = v.samplesPerUnit;
  h.bitsPerSample = v.bitsPerSample;
  h.bufferSize = v.bufferSize;
  return h;
}

// A file with the video (when given), the audio track (when it has
// packets) and one text track (when cues are given, or textTrack is set).
// Text and audio pages come after all video pages.
inline Bytes MediaFile(const VideoSpec* video, const std::vector<TextCue>& cues = {},
                       const AudioSpec* audio = nullptr, bool textTrack = false) {
  testsupport::OggFileBuilder b;
  if (video != nullptr) b.Page(kVideoSerial, 0, {testsupport::OgmHeaderPacket(VideoHeader(*video))});
  if (audio != nullptr) {
    testsupport::OgmStreamHeader h = testsupport::OgmAudio(
        audio->formatTag, audio->sampleRate, audio->channels,
        static_cast<int32_t>(audio->sampleRate * audio->channels * audio->bitsPerSample / 8));
    h.bitsPerSample = audio->bitsPerSample;
    b.Page(kAudioSerial, 0, {testsupport::OgmHeaderPacket(h)});
  }
  const bool text = textTrack || !cues.empty();
  if (text) b.Page(kTextSerial, 0, {testsupport::OgmHeaderPacket(testsupport::OgmText())});
  if (video != nullptr) {
    const int perPage = std::max(1, video->framesPerPage);
    for (int first = 0, page = 0; first < video->frames; first += perPage, ++page) {
      const int last = std::min(first + perPage, video->frames) - 1;
      std::vector<Bytes> packets;
      for (int f = first; f <= last; ++f) {
        const size_t i = static_cast<size_t>(f);
        const Bytes payload = i < video->payloads.size()
                                  ? video->payloads[i]
                                  : testsupport::Filler(video->packetBytes, static_cast<uint8_t>(f));
        packets.push_back(testsupport::OgmDataPacket(payload, true));
      }
      const size_t p = static_cast<size_t>(page);
      const int64_t granule = p < video->granules.size() ? video->granules[p] : last;
      b.Page(kVideoSerial, granule, packets,
             last == video->frames - 1 ? testsupport::EndOfStream() : testsupport::PageOptions{});
    }
  }
  if (audio != nullptr) {
    int64_t samples = 0;
    const int64_t frameBytes = audio->channels * audio->bitsPerSample / 8;
    for (size_t p = 0; p < audio->packets.size(); ++p) {
      b.Page(kAudioSerial, samples, {testsupport::OgmDataPacket(audio->packets[p])});
      samples += static_cast<int64_t>(audio->packets[p].size()) / frameBytes;
    }
    // A page of its own with an empty packet ends the stream.
    b.Page(kAudioSerial, samples, {testsupport::OgmDataPacket(Bytes{})}, testsupport::EndOfStream());
  }
  if (text) {
    for (size_t i = 0; i < cues.size(); ++i) {
      const TextCue& cue = cues[i];
      b.Page(kTextSerial, cue.ms,
             {testsupport::OgmDataPacket(cue.payload, false, cue.length > 0 ? 2 : 0,
                                         static_cast<uint64_t>(cue.length))},
             i + 1 == cues.size() ? testsupport::EndOfStream() : testsupport::PageOptions{});
    }
  }
  return b.File();
}

inline Bytes VideoFile(const VideoSpec& v) { return MediaFile(&v); }

// Theora at 25 frames per second, keyframe shift 6, a keyframe every ten
// frames, one frame a page; headersOut gets the headers as the decoder set-up
// hands them on (each after its two-byte big-endian length).
inline Bytes TheoraFile(int frames, Bytes* headersOut = nullptr) {
  testsupport::TheoraInfo info;
  info.picW = 32;
  info.picH = 16;
  info.frn = 25;
  info.frd = 1;
  info.kfgShift = 6;
  const Bytes ident = testsupport::TheoraIdentPacket(info);
  const Bytes comment = testsupport::TheoraCommentPacket();
  const Bytes setup = testsupport::TheoraSetupPacket(80);
  if (headersOut != nullptr) {
    headersOut->clear();
    for (const Bytes* h : {&ident, &comment, &setup}) {
      headersOut->push_back(static_cast<uint8_t>(h->size() >> 8));
      headersOut->push_back(static_cast<uint8_t>(h->size()));
      headersOut->insert(headersOut->end(), h->begin(), h->end());
    }
  }
  testsupport::OggFileBuilder b;
  b.Page(kVideoSerial, 0, {ident});
  b.Page(kVideoSerial, 0, {comment, setup});
  int64_t key = 0;
  for (int k = 1; k <= frames; ++k) {
    const bool keyframe = (k - 1) % 10 == 0;
    if (keyframe) key = k;
    Bytes packet = testsupport::Filler(60, static_cast<uint8_t>(k));
    packet[0] = keyframe ? 0x00 : 0x40;  // Theora's intra bit
    b.Page(kVideoSerial, (key << 6) + (k - key), {packet},
           k == frames ? testsupport::EndOfStream() : testsupport::PageOptions{});
  }
  return b.File();
}

// ---------------------------------------------------------------- frames

// What a handed-out video object carried.
struct Frame {
  bool present = false;
  bool isVideoFrame = false;
  double start = 0.0;
  bool hasDuration = false;
  double duration = 0.0;
  bool discontinuity = false;
  int64_t packetIndex = -1;  // the decoder double's packet number
  int32_t colorFormat = 0;
  hostdoubles::VideoFrameDouble* frame = nullptr;    // when a VideoFrame double
  hostdoubles::VideoSampleDouble* sample = nullptr;  // when a VideoSample double
};

// Reads the object as the host would see it. The object stays referenced
// by `keep` so the double pointers stay valid.
inline Frame Describe(const ComPtr<IUnknown>& object) {
  Frame f;
  if (!object) return f;
  f.present = true;
  ComPtr<host::MediaSample> s;
  object.As(host::IID_MediaSample, &s);
  if (s) {
    s->GetStartTime(&f.start);
    VARIANT_BOOL has = 0;
    s->HasDuration(&has);
    f.hasDuration = has != 0;
    s->GetDuration(&f.duration);
  }
  ComPtr<host::VideoFrame> v;
  object.As(host::IID_VideoFrame, &v);
  f.isVideoFrame = static_cast<bool>(v);
  f.frame = dynamic_cast<hostdoubles::VideoFrameDouble*>(static_cast<host::VideoFrame*>(v.Get()));
  if (f.frame != nullptr) {
    f.discontinuity = f.frame->state.discontinuity;
    f.packetIndex = f.frame->packetIndex;
    f.colorFormat = f.frame->colorFormat;
  } else if (s) {
    f.sample = dynamic_cast<hostdoubles::VideoSampleDouble*>(s.Get());
    if (f.sample != nullptr) f.discontinuity = f.sample->state.discontinuity;
  }
  return f;
}

// ---------------------------------------------------------------- fixture

// Registers the component class and the host doubles; the component is
// made by the test (after it changed the doubles' settings) with Make().
class DeliveryTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(DllRegisterServer(), platform::S_OK); }
  void TearDown() override {
    kept.clear();
    c.Reset();
    DllUnregisterServer();
  }

  void Make() {
    const HRESULT r = COGMFile3::CreateInstance(nullptr, component::IID_IOGMFile3, c.PutVoid());
    ASSERT_EQ(r, platform::S_OK);
    ASSERT_TRUE(c);
  }
  COGMFile3* Impl() const { return static_cast<COGMFile3*>(c.Get()); }

  HRESULT Open(const std::string& path) {
    platform::BStr name;
    name.Attach(platform::SysAllocStringFromUtf8(path));
    return c->OpenFile(name.Get());
  }
  // Writes bytes to a temporary file, makes the component if needed and
  // opens the file, expecting success.
  void OpenBytes(const Bytes& bytes) {
    files.push_back(std::make_unique<testsupport::TempFile>(bytes));
    if (!c) Make();
    ASSERT_EQ(Open(files.back()->Path()), platform::S_OK);
  }
  HRESULT TryOpenBytes(const Bytes& bytes) {
    files.push_back(std::make_unique<testsupport::TempFile>(bytes));
    if (!c) Make();
    return Open(files.back()->Path());
  }

  // One ReadVideo; the object is kept until the test ends.
  Frame Read() {
    ComPtr<IUnknown> v;
    EXPECT_EQ(c->ReadVideo(v.Put()), platform::S_OK);
    if (v) kept.push_back(v);
    return Describe(v);
  }
  // ReadVideo until no object comes (at most limit calls).
  std::vector<Frame> ReadAll(int limit = 1000) {
    std::vector<Frame> frames;
    for (int i = 0; i < limit; ++i) {
      Frame f = Read();
      if (!f.present) break;
      frames.push_back(f);
    }
    return frames;
  }

  double VideoTime() {
    double v = -1;
    EXPECT_EQ(c->get_videoCurrentTime(&v), platform::S_OK);
    return v;
  }
  double AudioTime() {
    double v = -1;
    EXPECT_EQ(c->get_audioCurrentTime(&v), platform::S_OK);
    return v;
  }
  double VideoDuration() {
    double v = -1;
    EXPECT_EQ(c->get_videoDuration(&v), platform::S_OK);
    return v;
  }
  int32_t Status() {
    int32_t v = -1;
    EXPECT_EQ(c->get_Status(&v), platform::S_OK);
    return v;
  }

  HostDoubles doubles;
  ComPtr<IOGMFile3> c;
  std::vector<std::unique_ptr<testsupport::TempFile>> files;
  std::vector<ComPtr<IUnknown>> kept;
};

}  // namespace deliverytest
