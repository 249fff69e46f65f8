// The light controls RegisterHostMedia registers, against the engines of
// the host media module behind them: they answer as the engine does before
// it exists, and hand it what was set up before it came.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "norvogmfile3/host_ids.h"
#include "norvogmfile3/media_controls.h"
#include "norvogmfile3/media_samples.h"
#include "hostmedia/common/module_classes.h"
#include "norvogmfile3/hostmedia.h"
#include "norvogmfile3/class_registry.h"
#include "norvogmfile3/safearray.h"

namespace {

using platform::ComPtr;
using platform::HRESULT;
using platform::S_OK;

// Registers on every call, so any test can run first or alone. The HRESULT of the creation is
// dropped: a failure shows as an empty pointer, which the caller has to check.
template <class T>
ComPtr<T> Make(const platform::GUID& clsid, const platform::GUID& iid) {
  hostmedia::RegisterHostMedia();
  ComPtr<T> object;
  platform::CoCreateInstance(clsid, nullptr, platform::CLSCTX_INPROC_SERVER, iid, object.PutVoid());
  return object;
}

// The decoder hosts get, and the module's own one.
ComPtr<host::VideoDecoder> MakeLightVideoDecoder() {
  return Make<host::VideoDecoder>(host::CLSID_VideoDecoder, host::IID_VideoDecoder);
}
ComPtr<host::VideoDecoder> MakeEngineVideoDecoder() {
  return Make<host::VideoDecoder>(hostmedia::CLSID_LavcVideoDecoder, host::IID_VideoDecoder);
}

// Three Theora headers with the right types and nothing a decoder can read.
platform::SAFEARRAY* UnreadableTheoraHeaders() {
  // Each header is a big-endian 16-bit length of 12, then the type byte and eleven bytes of 0xEE.
  // That makes 14 bytes a header and 42 in all.
  std::vector<uint8_t> bytes;
  for (uint8_t type : {uint8_t{0x80}, uint8_t{0x81}, uint8_t{0x82}}) {
    bytes.push_back(0);
    bytes.push_back(12);
    bytes.push_back(type);
    for (int i = 1; i < 12; ++i) bytes.push_back(0xEE);
  }
  platform::SAFEARRAY* array =
      platform::SafeArrayCreateVector(platform::VT_UI1, 0, static_cast<uint32_t>(bytes.size()));
  void* data = nullptr;
  // Access locks the array, and a locked array cannot be destroyed, so the matching unaccess must
  // come before it is handed out. The caller owns the result and destroys it.
  platform::SafeArrayAccessData(array, &data);
  std::memcpy(data, bytes.data(), bytes.size());
  platform::SafeArrayUnaccessData(array);
  return array;
}

// The three open operations differ in the format they build: a plain one of 176x144, one 40000
// wide, and a Theora one with the unreadable headers.
enum class Op { kState, kStart, kStop, kDecode, kFrame, kDrain, kOpen, kOpenWide, kOpenTheoraUnreadable };

// The codec id matters only to the open operations; the others ignore it, so they can leave the
// default.
struct Step {
  Op op;
  int32_t codec = 1;
};

// One step on a decoder: its HRESULT, and for kState the state instead.
int64_t Apply(host::VideoDecoder* d, const Step& s) {
  // States and HRESULTs share one return value. That is fine as long as a result is compared with
  // that of the same step on another decoder, or with a value that fits the operation.
  switch (s.op) {
    case Op::kState: {
      int32_t state = -1;
      d->GetState(&state);
      return state;
    }
    case Op::kStart: return d->Start();
    case Op::kStop: return d->Stop();
    case Op::kDecode: {
      // A packet of nothing: a started decoder takes it and makes nothing.
      ComPtr<host::MediaSample> sample = Make<host::MediaSample>(host::CLSID_VideoSample, host::IID_MediaSample);
      return d->Decode(0, sample.Get());
    }
    case Op::kFrame: {
      // The frame is released on return, so a step reports only the HRESULT and no picture
      // outlives it.
      ComPtr<platform::IUnknown> frame;
      return d->GetFrame(frame.Put());
    }
    case Op::kDrain: {
      ComPtr<platform::IUnknown> frame;
      return d->Drain(frame.Put());
    }
    case Op::kOpen:
    case Op::kOpenWide:
    case Op::kOpenTheoraUnreadable: {
      ComPtr<host::VideoFormat> f = Make<host::VideoFormat>(host::CLSID_VideoFormat, host::IID_VideoFormat);
      if (s.op == Op::kOpenTheoraUnreadable) {
        ComPtr<host::TheoraVideoFormat> theora =
            Make<host::TheoraVideoFormat>(host::CLSID_TheoraVideoFormat, host::IID_TheoraVideoFormat);
        platform::SAFEARRAY* headers = UnreadableTheoraHeaders();
        theora->SetHeaders(headers);
        // The array goes away as soon as SetHeaders returns, so the format has to keep a copy of
        // its own.
        platform::SafeArrayDestroy(headers);
        // Replaces the plain format in f with the Theora object's own VideoFormat interface, so
        // the setters below act on the object that carries the headers.
        theora.As(host::IID_VideoFormat, &f);
      }
      f->SetWidth(s.op == Op::kOpenWide ? 40000 : 176);
      f->SetHeight(144);
      f->SetCodec(s.codec);
      return d->OpenWithFormat(f.Get());
    }
  }
  return -1;
}

// A named run of steps for one pair of decoders. The name becomes the gtest name, so it must be
// unique and use only letters, digits and underscores.
struct Sequence {
  const char* name;
  std::vector<Step> steps;
};

class LightVideoDecoder : public testing::TestWithParam<Sequence> {};

TEST_P(LightVideoDecoder, AnswersEveryStepAsTheEngine) {
  ComPtr<host::VideoDecoder> light = MakeLightVideoDecoder();
  ComPtr<host::VideoDecoder> engine = MakeEngineVideoDecoder();
  ASSERT_TRUE(light && engine);
  int i = 0;
  for (const Step& s : GetParam().steps) {
    // Both decoders take each step before the next one comes, so their histories stay equal.
    // EXPECT lets the run go on after a difference, and the step number tells where the two first
    // parted.
    EXPECT_EQ(Apply(light.Get(), s), Apply(engine.Get(), s)) << "step " << i;
    ++i;
  }
}

// No expected values are listed, because the engine's own answers are the expectation; a new
// sequence needs only its steps. In the last one, codec 1 is open and decoding when 9999 is tried,
// and the state and decode after it show whether both treat the old stream alike.
INSTANTIATE_TEST_SUITE_P(
    Sequences, LightVideoDecoder,
    testing::Values(
        Sequence{"NothingOpen",
                 {{Op::kState}, {Op::kStart}, {Op::kDecode}, {Op::kFrame}, {Op::kDrain}, {Op::kStop},
                  {Op::kState}}},
        Sequence{"OpenStartStop",
                 {{Op::kOpen, 1}, {Op::kState}, {Op::kDecode}, {Op::kFrame}, {Op::kStart}, {Op::kState},
                  {Op::kFrame}, {Op::kDrain}, {Op::kStop}, {Op::kState}, {Op::kStart}, {Op::kState}}},
        Sequence{"DecodesThenStopsAndStartsAgain",
                 {{Op::kOpen, 1}, {Op::kStart}, {Op::kDecode}, {Op::kFrame}, {Op::kStop}, {Op::kState},
                  {Op::kDecode}, {Op::kStart}, {Op::kDecode}, {Op::kDrain}, {Op::kState}}},
        Sequence{"RefusedFormatsLeaveItClosed",
                 {{Op::kOpen, 0}, {Op::kState}, {Op::kOpen, 9999}, {Op::kState}, {Op::kOpenWide, 1}, {Op::kState},
                  {Op::kOpen, 306}, {Op::kState}, {Op::kStart}}},
        Sequence{"ARefusedReopenClosesWhatWasOpen",
                 {{Op::kOpen, 1}, {Op::kStart}, {Op::kDecode}, {Op::kOpen, 9999}, {Op::kState}, {Op::kDecode},
                  {Op::kOpen, 21}, {Op::kState}, {Op::kStart}, {Op::kDecode}, {Op::kFrame}}}),
    [](const testing::TestParamInfo<Sequence>& param) { return std::string(param.param.name); });

// What a plain format (no set-up bytes) opens, for every host codec id: the
// light decoder knows without libavcodec which ids the engine takes and which
// need set-up bytes.
TEST(LightVideoDecoderIds, OpensExactlyWhatTheEngineOpens) {
  // Negative and extreme ids are included because a lookup by id must also hold outside its range.
  // With 0 to 400 that makes 404 ids.
  std::vector<int32_t> ids = {-1, INT32_MIN, INT32_MAX};
  for (int32_t id = 0; id <= 400; ++id) ids.push_back(id);
  for (int32_t id : ids) {
    // A fresh pair for each id, so nothing left by an earlier open can affect the answer.
    ComPtr<host::VideoDecoder> light = MakeLightVideoDecoder();
    ComPtr<host::VideoDecoder> engine = MakeEngineVideoDecoder();
    const HRESULT want = static_cast<HRESULT>(Apply(engine.Get(), {Op::kOpen, id}));
    const HRESULT got = static_cast<HRESULT>(Apply(light.Get(), {Op::kOpen, id}));
    EXPECT_EQ(got, want) << "host codec id " << id;
  }
}

// Set-up bytes only libavcodec can read: the light decoder takes the format,
// and the refusal comes with the first packet, the decoder then closed.
TEST(LightVideoDecoderIds, SetUpBytesTheEngineRefusesFailTheFirstDecode) {
  ComPtr<host::VideoDecoder> engine = MakeEngineVideoDecoder();
  const HRESULT refused = static_cast<HRESULT>(Apply(engine.Get(), {Op::kOpenTheoraUnreadable, 306}));
  // A failed HRESULT is negative. If the engine accepted these headers, the checks below would
  // show nothing about a late refusal, so the test stops here.
  ASSERT_LT(refused, 0);

  ComPtr<host::VideoDecoder> light = MakeLightVideoDecoder();
  EXPECT_EQ(Apply(light.Get(), {Op::kOpenTheoraUnreadable, 306}), S_OK);
  EXPECT_EQ(Apply(light.Get(), {Op::kStart}), S_OK);
  // The light decoder must return the engine's own error code here, not a general failure.
  EXPECT_EQ(Apply(light.Get(), {Op::kDecode}), refused);
  EXPECT_EQ(Apply(light.Get(), {Op::kState}), 0);
  // The engine refused its open above, so it serves as the model of a closed decoder asked for a
  // frame.
  EXPECT_EQ(Apply(light.Get(), {Op::kFrame}), Apply(engine.Get(), {Op::kFrame}));
}

// --- audio ----------------------------------------------------------------

// A PCM piece: its WAVEFORMATEX record, then `frames` frames of a ramp.
std::vector<uint8_t> PcmPiece(uint32_t rate, uint16_t channels, int frames) {
  // Builds the 18 bytes of the record field by field in little-endian order, then interleaved
  // 16-bit samples. The rate 44100, which is 0xAC44, becomes 44 AC 00 00.
  std::vector<uint8_t> b;
  auto put16 = [&b](uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto put32 = [&](uint32_t v) {
    put16(v & 0xFFFF);
    put16(v >> 16);
  };
  put16(1);  // PCM
  put16(channels);
  put32(rate);
  // Bytes per second, then bytes per frame: for 44100 Hz stereo these are 176400 and 4.
  put32(rate * channels * 2);
  put16(channels * 2u);
  put16(16);
  put16(0);
  // One counter runs across the channels, so left and right differ and a wrong mix-down changes
  // the output. Values stay within -10000 to 9999: sample 0 is -10000, and sample 541 has wrapped
  // round to -9983.
  for (int i = 0; i < frames * channels; ++i) {
    put16(static_cast<uint32_t>(static_cast<int16_t>((i * 37) % 20000 - 10000)));
  }
  return b;
}

ComPtr<host::AudioSample> AudioPiece(const std::vector<uint8_t>& bytes) {
  ComPtr<host::AudioSample> s = Make<host::AudioSample>(host::CLSID_AudioSample, host::IID_AudioSample);
  // Allocate makes the room and SetLength states how much of it is filled; both are needed for a
  // complete sample.
  s->Allocate(static_cast<int32_t>(bytes.size()));
  uint8_t* p = nullptr;
  s->GetPointer(&p);
  std::memcpy(p, bytes.data(), bytes.size());
  s->SetLength(static_cast<int32_t>(bytes.size()));
  return s;
}

// Copies the bytes out of a sample. A null pointer, or an object that is no audio sample, gives an
// empty vector, so two decoders that both return nothing compare as equal.
std::vector<uint8_t> Bytes(platform::IUnknown* out) {
  ComPtr<host::AudioSample> s;
  if (out == nullptr || platform::FAILED(out->QueryInterface(host::IID_AudioSample, s.PutVoid()))) return {};
  uint8_t* p = nullptr;
  int32_t n = 0;
  s->GetPointer(&p);
  s->GetLength(&n);
  return std::vector<uint8_t>(p, p + n);
}

struct OutputFormatCase {
  uint32_t rate;
  int32_t channels;
  int32_t bits;
};

TEST(LightAudioDecoder, ChecksTheOutputFormatAsTheEngine) {
  // The third case sits at 768000 Hz and 64 channels, and the next two go one past each of these.
  // The rest vary the bit depth, a negative channel count and all zeros.
  const OutputFormatCase cases[] = {{44100, 2, 16}, {22050, 1, 0},    {768000, 64, 16}, {768001, 2, 16},
                                    {44100, 65, 16}, {44100, -1, 16}, {44100, 2, 8},    {0, 0, 0}};
  for (const OutputFormatCase& c : cases) {
    ComPtr<host::AudioDecoder> light = Make<host::AudioDecoder>(host::CLSID_AudioDecoder, host::IID_AudioDecoder);
    ComPtr<host::AudioDecoder> engine =
        Make<host::AudioDecoder>(hostmedia::CLSID_LavcAudioDecoder, host::IID_AudioDecoder);
    EXPECT_EQ(light->SetOutputFormat(c.rate, c.channels, c.bits, 0),
              engine->SetOutputFormat(c.rate, c.channels, c.bits, 0))
        << c.rate << " Hz, " << c.channels << " channels, " << c.bits << " bits";
  }
}

TEST(LightAudioDecoder, GivesTheEngineTheFormatSetBeforeIt) {
  ComPtr<host::AudioDecoder> light = Make<host::AudioDecoder>(host::CLSID_AudioDecoder, host::IID_AudioDecoder);
  ComPtr<host::AudioDecoder> engine =
      Make<host::AudioDecoder>(hostmedia::CLSID_LavcAudioDecoder, host::IID_AudioDecoder);
  // Both decoders get the same calls before any input. Draining then must succeed and hand out
  // nothing.
  for (host::AudioDecoder* d : {light.Get(), engine.Get()}) {
    ComPtr<platform::IUnknown> none;
    EXPECT_EQ(d->Restart(20), S_OK);
    EXPECT_EQ(d->Drain(none.Put()), S_OK);
    EXPECT_FALSE(none);
    // Resampled and mixed down: what comes out shows the setting was used.
    ASSERT_EQ(d->SetOutputFormat(22050, 1, 16, 0), S_OK);
  }
  // A tenth of a second of stereo, which comes to about 2205 mono frames at 22050 Hz, shared
  // between the output and the drain.
  const std::vector<uint8_t> piece = PcmPiece(44100, 2, 4410);
  ComPtr<platform::IUnknown> a, b, restA, restB;
  ASSERT_EQ(light->GetOutput(AudioPiece(piece).Get(), a.Put()), S_OK);
  ASSERT_EQ(engine->GetOutput(AudioPiece(piece).Get(), b.Put()), S_OK);
  // Whatever the first call held back comes out here, so the whole of the converted sound is
  // compared and not just its first part.
  light->Drain(restA.Put());
  engine->Drain(restB.Put());
  std::vector<uint8_t> got = Bytes(a.Get()), want = Bytes(b.Get());
  // The checks below index into the 18-byte record, so a shorter result has to stop the test
  // first.
  ASSERT_GE(want.size(), 18u);
  // The record heading the PCM: 22050 Hz, one channel.
  EXPECT_EQ(want[2], 1);
  // Little-endian again: 22050 is 0x5622, so the bytes read are 22 56 00.
  EXPECT_EQ(static_cast<uint32_t>(want[4] | want[5] << 8 | want[6] << 16), 22050u);
  EXPECT_EQ(got, want);
  EXPECT_EQ(Bytes(restA.Get()), Bytes(restB.Get()));
}

// --- text -----------------------------------------------------------------

platform::BSTR Text(const std::u16string& s) {
  return platform::SysAllocStringLen(s.data(), static_cast<uint32_t>(s.size()));
}

// A null command sends an integer variant instead of a string, which is how the tests pass a value
// of the wrong type.
HRESULT SetParam(host::TextOverlay* o, const std::u16string& name, const std::u16string* command) {
  platform::BStr n{std::u16string_view(name)};
  platform::VARIANT v;
  platform::VariantInit(&v);
  platform::BStr c;
  if (command != nullptr) {
    // c owns the string and v only borrows it. The variant must therefore not be cleared, or the
    // string would be freed twice.
    c.Attach(Text(*command));
    v.vt = platform::VT_BSTR;
    v.bstrVal = c.Get();
  } else {
    v.vt = platform::VT_I4;
  }
  return o->SetParam(n.Get(), v);
}

// The text goes into the XML as it is, so it must hold no characters such as < or &.
std::u16string Command(const std::u16string& text) {
  return u"<SetText><TextSettings><Text>" + text +
         u"</Text><Time>0</Time><Delay>2000</Delay></TextSettings></SetText>";
}

// A black 24-bit frame of the module's, and its bytes.
ComPtr<host::VideoFrame> BlackFrame() {
  ComPtr<host::VideoFrame> f = Make<host::VideoFrame>(host::CLSID_VideoFrame, host::IID_VideoFrame);
  f->SetColorFormat(0x200);
  f->SetWidth(320);
  f->SetHeight(240);
  f->Prepare();
  f->Allocate(-1);
  return f;
}

// Returns a copy, so bytes taken before a Render stay as they were when the frame is drawn on.
std::vector<uint8_t> FrameBytes(host::VideoFrame* f) {
  uint8_t* p = nullptr;
  int32_t n = 0;
  f->GetPointer(&p);
  f->GetSize(&n);
  return std::vector<uint8_t>(p, p + n);
}

TEST(LightTextOverlay, TakesAndRefusesCommandsAsTheEngineAndDrawsTheLastTaken) {
  ComPtr<host::TextOverlay> light = Make<host::TextOverlay>(host::CLSID_TextOverlay, host::IID_TextOverlay);
  ComPtr<host::TextOverlay> engine =
      Make<host::TextOverlay>(hostmedia::CLSID_FreeTypeTextOverlay, host::IID_TextOverlay);
  // The calls below keep pointers to these strings, so they must live until the last SetParam.
  const std::u16string first = Command(u"first line"), last = Command(u"the last one"), broken = u"<SetText>";
  struct Call {
    std::u16string name;
    const std::u16string* command;
  };
  // Before the light overlay has an engine: the last command it took is
  // the one drawn, the refused ones change nothing.
  const Call calls[] = {{u"SetText", &first}, {u"settext", &last}, {u"SetText", &broken},
                        {u"Other", &first},   {u"SetText", nullptr}};
  // Taken in order, the second command replaces the first, its name in other letter case. Then
  // come broken XML, an unknown name and a value that is no string. Keeping any of these would
  // show in the picture drawn below.
  for (const Call& c : calls) {
    EXPECT_EQ(SetParam(light.Get(), c.name, c.command), SetParam(engine.Get(), c.name, c.command));
  }
  // Each overlay gets its own frame, as Render draws into the one it is given.
  ComPtr<host::VideoFrame> a = BlackFrame(), b = BlackFrame();
  const std::vector<uint8_t> black = FrameBytes(a.Get());
  EXPECT_EQ(light->Render(a.Get()), engine->Render(b.Get()));
  const std::vector<uint8_t> drawn = FrameBytes(b.Get());
  // With nothing drawn, equal frames would not show which text was kept, so the test is reported
  // as skipped and not as passed.
  if (drawn == black) GTEST_SKIP() << "no font installed: nothing is drawn";
  // Compared inside EXPECT_TRUE so that a failure prints the message and not two frames of 230400
  // bytes.
  EXPECT_TRUE(FrameBytes(a.Get()) == drawn) << "the light overlay drew another text";
  // With its engine the light overlay passes every call on.
  EXPECT_EQ(SetParam(light.Get(), u"SetText", &broken), SetParam(engine.Get(), u"SetText", &broken));
}

}  // namespace
