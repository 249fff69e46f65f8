// Arguments no host should pass and names no file should have: times that
// are not numbers or lie beyond any file, counts beyond the track, late-
// bound calls whose arguments are missing, and file names with a NUL, a
// lone surrogate or bytes that are not UTF-8.
#include <cfloat>
#include <cmath>
#include <limits>

#include "tests/misuse/misuse_host.h"

namespace misuse {
namespace {

using component::NORV_E_INVALID_ARGUMENT;
using platform::S_OK;

struct Opened {
  Module module;
  ComPtr<File> file;
  HRESULT open = platform::E_FAIL;
  explicit Opened(const Bytes& bytes, const char* name = "media.ogm") : file(module.Create()) {
    if (file) open = Open(file.Get(), WriteScratch(name, bytes));
  }
};

// A seek far beyond the end puts every stream at the end alike.
void SeekBeyondEnd(Verdict& v, double target) {
  Opened o(MediaFile());
  v.ExpectResult(o.open, S_OK, "OpenFile");
  v.ExpectResult(o.file->Seek(target), S_OK, "Seek");
  const double duration = Get(o.file.Get(), &File::get_videoDuration);
  const double video = Get(o.file.Get(), &File::get_videoCurrentTime);
  const double audio = Get(o.file.Get(), &File::get_audioCurrentTime);
  v.Expect(video == duration, "the video at its end: " + std::to_string(video));
  v.Expect(std::fabs(audio - duration) <= 1.0, "the audio at the video's end: " + std::to_string(audio));
}

void NotANumber(Verdict& v) {
  Opened o(MediaFile());
  v.ExpectResult(o.file->Seek(400.0), S_OK, "Seek(400)");
  const double nan = std::numeric_limits<double>::quiet_NaN();
  v.ExpectResult(o.file->Seek(nan), NORV_E_INVALID_ARGUMENT, "Seek(NaN)");
  v.Expect(Get(o.file.Get(), &File::get_videoCurrentTime) == 400.0, "the video stays at 400 ms");
  v.ExpectResult(o.file->SkipVideo(nan), NORV_E_INVALID_ARGUMENT, "SkipVideo(NaN)");
  v.ExpectResult(o.file->SkipAudio(nan), NORV_E_INVALID_ARGUMENT, "SkipAudio(NaN)");
  ComPtr<IUnknown> out;
  v.ExpectResult(o.file->ReadAudio(nan, out.Put()), NORV_E_INVALID_ARGUMENT, "ReadAudio(NaN)");
}

void InvokeWithoutArguments(Verdict& v) {
  Opened o(MediaFile());
  ComPtr<platform::IDispatch> d;
  o.file->QueryInterface(platform::IID_IDispatch, d.PutVoid());
  v.Expect(static_cast<bool>(d), "IDispatch");
  if (!d) return;
  for (const platform::DISPID id : {component::dispid::kOpenFile, component::dispid::kSeek}) {
    platform::DISPPARAMS params{nullptr, nullptr, 1, 0};
    platform::VARIANT result;
    platform::VariantInit(&result);
    const HRESULT hr = d->Invoke(id, platform::GUID_NULL, 0, platform::DISPATCH_METHOD, &params, &result, nullptr,
                                 nullptr);
    v.Expect(platform::FAILED(hr), "Invoke with one argument claimed and none passed fails");
  }
}

// A 10 s track asked for far more samples than it holds: the buffer holds
// the track, and no more memory is taken than that needs.
void CountBeyondTrack(Verdict& v, int32_t count) {
  Opened o(AudioOnlyFile(10));
  v.ExpectResult(o.open, S_OK, "OpenFile");
  const int64_t before = PeakResidentKb();
  ComPtr<IUnknown> out;
  v.ExpectResult(o.file->ReadAudioSamples(count, out.Put()), S_OK, "ReadAudioSamples");
  const int64_t grown = PeakResidentKb() - before;
  ComPtr<host::AudioSample> a;
  int32_t length = 0;
  if (out) out->QueryInterface(host::IID_AudioSample, a.PutVoid());
  if (a) a->GetLength(&length);
  v.Expect(length == 18 + 160000, "the whole track: " + std::to_string(length) + " bytes");
  v.Expect(grown < 64 * 1024, "memory grew by " + std::to_string(grown) + " KB");
}

void ReadAudioLongerThanABuffer(Verdict& v) {
  Opened o(AudioOnlyFile(10));
  ComPtr<IUnknown> out;
  v.ExpectResult(o.file->ReadAudio(1e12, out.Put()), S_OK, "ReadAudio(1e12 ms)");
  v.Expect(static_cast<bool>(out), "a buffer: the rest of the track, not the end");
  v.Expect(Get(o.file.Get(), &File::get_audioCurrentTime) == 10000.0, "the audio at its end");
  out.Reset();
  v.ExpectResult(o.file->ReadAudio(1e12, out.Put()), S_OK, "ReadAudio at the end");
  v.Expect(!out, "no buffer at the end");
}

// Names a file cannot have are refused, and a name that is not UTF-8 is
// reached through its escaped bytes.
void EmbeddedNul(Verdict& v) {
  Module m;
  ComPtr<File> file = m.Create();
  const std::string path = WriteScratch("nul.ogm", MediaFile());
  std::u16string name = platform::WideFromUtf8(path);
  name += std::u16string(1, u'\0') + u".srt";
  v.ExpectResult(OpenWide(file.Get(), name), NORV_E_INVALID_ARGUMENT, "a name with a NUL");
}

void LoneSurrogate(Verdict& v) {
  Module m;
  ComPtr<File> file = m.Create();
  WriteScratch("\xEF\xBF\xBD.ogm", MediaFile());  // U+FFFD
  std::u16string name = platform::WideFromUtf8(ScratchDir() + "/");
  name += u'\xD800';
  name += u".ogm";
  v.ExpectResult(OpenWide(file.Get(), name), NORV_E_INVALID_ARGUMENT, "a name with a lone high surrogate");
}

void NameNotUtf8(Verdict& v) {
  Module m;
  ComPtr<File> file = m.Create();
  const std::string path = WriteScratch("caf\xE9.ogm", MediaFile());  // Latin-1
  const std::u16string wide = platform::WideFromFileName(path);
  v.Expect(wide.substr(wide.size() - 5) == u"\xDCE9.ogm", "the byte 0xE9 is carried as U+DCE9");
  std::string back;
  v.Expect(platform::FileNameFromWide(wide, &back) && back == path, "the name comes back unchanged");
  v.ExpectResult(OpenWide(file.Get(), wide), S_OK, "OpenFile by the escaped name");
}

// What a file left is not taken for the next one's.
void FailedOpenAfterGood(Verdict& v) {
  Opened o(MediaFile());
  v.ExpectResult(o.open, S_OK, "OpenFile");
  v.Expect(Open(o.file.Get(), ScratchDir() + "/none.ogm") != S_OK, "opening a missing file fails");
  v.Expect(Get(o.file.Get(), &File::get_videoTracksCount) == 0, "no video track");
  v.Expect(Get(o.file.Get(), &File::get_audioTracksCount) == 0, "no audio track");
  v.Expect(Get(o.file.Get(), &File::get_videoDuration) == 0.0, "no video duration");
  v.Expect(Get(o.file.Get(), &File::get_audioDuration) == 0.0, "no audio duration");
  v.Expect(VideoFormatWidth(o.file.Get()) == 0, "the video format describes no video");
}

void AudioOnlyAfterVideo(Verdict& v) {
  Opened o(MediaFile());
  v.ExpectResult(Open(o.file.Get(), WriteScratch("audio.ogm", AudioOnlyFile(2))), S_OK, "opening an audio file");
  v.Expect(Get(o.file.Get(), &File::get_videoTracksCount) == 0, "no video track");
  v.Expect(Get(o.file.Get(), &File::get_videoDuration) == 0.0, "no video duration");
  v.Expect(VideoFormatWidth(o.file.Get()) == 0, "the video format describes no video");
  v.Expect(Get(o.file.Get(), &File::get_audioDuration) == 2000.0, "the audio's own duration");
}

void PieceTimes(Verdict& v) {
  Opened o(AudioOnlyFile(4));
  double expectedStart = 0.0;
  for (int i = 0; i < 3; ++i) {
    ComPtr<IUnknown> out;
    v.ExpectResult(o.file->ReadAudioSamples(0, out.Put()), S_OK, "ReadAudioSamples(0)");
    ComPtr<host::PcmSampleInfo> s;
    if (out) out->QueryInterface(host::IID_PcmSampleInfo, s.PutVoid());
    v.Expect(static_cast<bool>(s), "piece " + std::to_string(i) + (out ? " answers no PcmSampleInfo" : " is none"));
    if (!s) return;
    double start = -1, duration = -1;
    s->GetStartTime(&start);
    s->GetDuration(&duration);
    v.Expect(start == expectedStart, "piece " + std::to_string(i) + " starts at " + std::to_string(start));
    v.Expect(duration > 0.0, "piece " + std::to_string(i) + " lasts " + std::to_string(duration));
    expectedStart = start + duration;
    v.Expect(Get(o.file.Get(), &File::get_audioCurrentTime) == expectedStart, "the audio's time moves on");
  }
}

void ErrorInfoAfterSuccess(Verdict& v) {
  Module m;
  ComPtr<File> file = m.Create();
  v.Expect(file->Seek(10.0) != S_OK, "Seek without a file fails");
  v.Expect(HasErrorInfo(), "and leaves error information");
  int32_t status = -1;
  v.ExpectResult(file->get_Status(&status), S_OK, "get_Status");
  v.Expect(!HasErrorInfo(), "a call that succeeds leaves none");
}

const double kHuge[] = {std::numeric_limits<double>::infinity(), 1e300, DBL_MAX, 9.3e18};

const Case kArguments[] = {
    {"SeekInfinity", [](Verdict& v) { SeekBeyondEnd(v, kHuge[0]); }},
    {"Seek1e300", [](Verdict& v) { SeekBeyondEnd(v, kHuge[1]); }},
    {"SeekDblMax", [](Verdict& v) { SeekBeyondEnd(v, kHuge[2]); }},
    {"Seek9e18", [](Verdict& v) { SeekBeyondEnd(v, kHuge[3]); }},
    {"NotANumber", NotANumber},
    {"InvokeWithoutArguments", InvokeWithoutArguments},
    {"CountBeyondTrack", [](Verdict& v) { CountBeyondTrack(v, 100000000); }},
    {"CountBeyondTrackLarger", [](Verdict& v) { CountBeyondTrack(v, 300000000); }},
    {"ReadAudioLongerThanABuffer", ReadAudioLongerThanABuffer},
};

const Case kPaths[] = {
    {"EmbeddedNul", EmbeddedNul},
    {"LoneSurrogate", LoneSurrogate},
    {"NameNotUtf8", NameNotUtf8},
};

const Case kState[] = {
    {"FailedOpenAfterGood", FailedOpenAfterGood},
    {"AudioOnlyAfterVideo", AudioOnlyAfterVideo},
    {"PieceTimes", PieceTimes},
    {"ErrorInfoAfterSuccess", ErrorInfoAfterSuccess},
};

INSTANTIATE_TEST_SUITE_P(Arguments, Misuse, testing::ValuesIn(kArguments), CaseName);
INSTANTIATE_TEST_SUITE_P(Paths, Misuse, testing::ValuesIn(kPaths), CaseName);
INSTANTIATE_TEST_SUITE_P(State, Misuse, testing::ValuesIn(kState), CaseName);

}  // namespace
}  // namespace misuse
