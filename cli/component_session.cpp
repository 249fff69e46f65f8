#include "cli/component_session.h"

#include "cli/media_info.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <mutex>

#include "cli/container_source.h"
#include "norvogmfile3/errors.h"
#include "norvogmfile3/module.h"
#include "norvogmfile3/media_info.h"
#include "norvogmfile3/hostmedia.h"
#include "norvogmfile3/class_factory.h"
#include "platform/connection_points.h"
#include "norvogmfile3/dispatch.h"
#include "platform/error_info.h"

namespace cli {

std::atomic<bool> interrupted{false};

namespace {

// Storing to an atomic flag is about as much as a signal handler may do; printing and cleaning up
// are left to the code that polls it.
void OnInterrupt(int) { interrupted.store(true); }

// Receives ProcessVideoFile: draws the bar and asks to cancel after Ctrl-C.
class ProgressSink final : public platform::IDispatch {
 public:
  explicit ProgressSink(bool draw) : draw_(draw) {}

  // The event interface's id is answered with the plain IDispatch pointer, because its events
  // arrive through Invoke.
  platform::HRESULT QueryInterface(platform::REFIID iid, void** object) override {
    if (object == nullptr) return platform::E_POINTER;
    if (iid == platform::IID_IUnknown || iid == platform::IID_IDispatch ||
        iid == component::DIID__IOGMFile3Events) {
      *object = static_cast<platform::IDispatch*>(this);
      AddRef();
      return platform::S_OK;
    }
    *object = nullptr;
    return platform::E_NOINTERFACE;
  }
  uint32_t AddRef() override { return refs_.Increment(); }
  uint32_t Release() override {
    // The count is copied first, since the member is gone once the object has deleted itself.
    const uint32_t n = refs_.Decrement();
    if (n == 0) delete this;
    return n;
  }
  platform::HRESULT GetTypeInfoCount(uint32_t* count) override {
    if (count != nullptr) *count = 0;
    return platform::S_OK;
  }
  platform::HRESULT GetTypeInfo(uint32_t, platform::LCID, platform::ITypeInfo**) override {
    return platform::E_NOTIMPL;
  }
  platform::HRESULT GetIDsOfNames(platform::REFIID, const platform::WCHAR**, uint32_t, platform::LCID,
                                  platform::DISPID*) override {
    return platform::E_NOTIMPL;
  }
  platform::HRESULT Invoke(platform::DISPID member, platform::REFIID, platform::LCID, uint16_t,
                           platform::DISPPARAMS* params, platform::VARIANT*, platform::EXCEPINFO*,
                           uint32_t*) override {
    if (member != component::dispid::kProcessVideoFile) return platform::DISP_E_MEMBERNOTFOUND;
    if (params == nullptr || params->cArgs != 3) return platform::DISP_E_BADPARAMCOUNT;
    // Automation passes arguments last to first, so index 0 is the event's final parameter, the
    // cancel flag, and index 1 the percentage before it.
    const platform::VARIANT& cancel = params->rgvarg[0];
    const platform::VARIANT& percent = params->rgvarg[1];
    if (draw_ && percent.vt == platform::VT_I4) Draw(percent.lVal);
    // The flag is passed by reference and is the way back to the component: -1 is automation's
    // true. Without an interrupt the caller's value is left as it was.
    if (interrupted.load() && cancel.vt == (platform::VT_I2 | platform::VT_BYREF) && cancel.piVal != nullptr) {
      *cancel.piVal = -1;
    }
    return platform::S_OK;
  }

  void Finish() {
    // Returns to the start of the line and erases it, so a message printed next starts on an empty
    // line. Skipped when no bar was drawn, which keeps escape codes out of a redirected stderr.
    if (drawn_) std::fputs("\r\033[K", stderr);
    drawn_ = false;
  }

 private:
  void Draw(int32_t percent) {
    if (percent < 0) percent = 0;
    if (percent > 100) percent = 100;
    constexpr int kWidth = 40;
    // Rounds down, so the bar is full at 100 and not before: 50 fills 20 of the 40 cells, 99 fills
    // 39.
    const int filled = percent * kWidth / 100;
    char bar[kWidth + 1];
    for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '.';
    bar[kWidth] = 0;
    std::fprintf(stderr, "\rOpening [%s] %3d%%", bar, percent);
    std::fflush(stderr);
    drawn_ = true;
  }

  platform::RefCount refs_;
  bool draw_;
  bool drawn_ = false;
};

}  // namespace

void InstallInterruptHandler() {
  struct sigaction sa {};
  sa.sa_handler = OnInterrupt;
  sigemptyset(&sa.sa_mask);
  // Reads and writes interrupted by the signal are restarted: the commands
  // look at `interrupted` between frames and buffers and stop there.
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, nullptr);
}

std::string TrackError(const char* kind, int32_t track, int32_t count) {
  // Handled apart because the range below would read "0 to -1" for a count of 0.
  if (count <= 0) return std::string("the file has no ") + kind + " track";
  return std::string("no ") + kind + " track " + std::to_string(track) + " (the file has " +
         std::to_string(count) + ": 0 to " + std::to_string(count - 1) + ")";
}

std::string LastErrorMessage(platform::HRESULT hr) {
  platform::ComPtr<platform::IErrorInfo> info;
  // Compared with S_OK rather than tested with SUCCEEDED: S_FALSE, also a success code, means that
  // there is no error record.
  if (platform::GetErrorInfo(0, info.Put()) == platform::S_OK && info) {
    platform::BStr description;
    if (platform::SUCCEEDED(info->GetDescription(description.Put())) && description.Length() > 0) {
      return description.Utf8();
    }
  }
  char buf[64];
  // Failure codes are negative as signed numbers; the cast prints -2147467259 as 0x80004005.
  std::snprintf(buf, sizeof buf, "failed (0x%08X)", static_cast<unsigned>(hr));
  return buf;
}

void DropErrorInfo() {
  platform::ComPtr<platform::IErrorInfo> stale;
  platform::GetErrorInfo(0, stale.Put());
}

std::string ErrorInfoText() {
  platform::ComPtr<platform::IErrorInfo> info;
  if (platform::GetErrorInfo(0, info.Put()) == platform::S_OK && info) {
    platform::BStr description;
    if (platform::SUCCEEDED(info->GetDescription(description.Put())) && description.Length() > 0) {
      return description.Utf8();
    }
  }
  return {};
}

void RegisterClasses() {
  static std::once_flag once;
  // A second thread arriving here waits until both registrations are done, so it can create
  // objects as soon as this returns.
  std::call_once(once, [] {
    hostmedia::RegisterHostMedia();
    DllRegisterServer();
  });
}

ComponentSession::~ComponentSession() {
  // Runs before the members are released, so `file` and `sink` are both still alive while the
  // connection is undone. A cookie of 0 means that Advise gave no connection to undo.
  if (file && cookie != 0) {
    platform::ComPtr<platform::IConnectionPointContainer> container;
    platform::ComPtr<platform::IConnectionPoint> point;
    if (platform::SUCCEEDED(file.As(platform::IID_IConnectionPointContainer, &container)) &&
        platform::SUCCEEDED(container->FindConnectionPoint(component::DIID__IOGMFile3Events, point.Put()))) {
      point->Unadvise(cookie);
    }
  }
}

bool ComponentSession::Open(const std::string& path, const OpenOptions& options, std::string* message) {
  RegisterClasses();
  platform::ComPtr<platform::IClassFactory> factory;
  platform::HRESULT hr = DllGetClassObject(&component::CLSID_OGMFile3, &platform::IID_IClassFactory,
                                           factory.PutVoid());
  if (platform::SUCCEEDED(hr)) {
    hr = factory->CreateInstance(nullptr, component::IID_INorvVideoFileTemplate, file.PutVoid());
  }
  if (platform::FAILED(hr) || !file) {
    *message = LastErrorMessage(hr);
    const hostmedia::ModuleSearch& module = hostmedia::HostMediaModule();
    if (module.path.empty()) *message += " The host media library " + hostmedia::NotInstalledMessage(module);
    return false;
  }

  auto* progress = new ProgressSink(options.progress);
  sink.Attach(static_cast<platform::IDispatch*>(progress));
  progress->AddRef();
  platform::ComPtr<platform::IConnectionPointContainer> container;
  platform::ComPtr<platform::IConnectionPoint> point;
  if (platform::SUCCEEDED(file.As(platform::IID_IConnectionPointContainer, &container)) &&
      platform::SUCCEEDED(container->FindConnectionPoint(component::DIID__IOGMFile3Events, point.Put()))) {
    point->Advise(sink.Get(), &cookie);
  }

  platform::BStr name(platform::WideFromFileName(path));
  hr = file->OpenFile(name.Get());
  progress->Finish();
  if (platform::FAILED(hr)) {
    *message = LastErrorMessage(hr);
    // A file with no stream the component reads: what it holds instead.
    if (hr == component::NORV_E_FILE_FORMAT) {
      const std::string found = UnreadStreams(path);
      if (!found.empty()) *message += " " + found + ".";
    }
    return false;
  }
  if (options.decodes && !hostmedia::LoadHostMedia(message)) return false;
  return true;
}

int32_t ComponentSession::VideoTracks() const {
  // The result code is not looked at: a getter that fails without writing leaves the 0, which
  // callers take as no tracks. The other counts and durations work the same way.
  int32_t n = 0;
  file->get_videoTracksCount(&n);
  return n;
}

std::string ComponentSession::UnsupportedVideo() const {
  VideoFormatValues v;
  if (VideoTracks() > 0 || !VideoFormat(&v) || v.fourCC == 0) return {};
  return FourCCText(v.fourCC) + " video, " + std::to_string(v.width) + "x" +
         std::to_string(v.height < 0 ? -v.height : v.height) +
         ", is not supported: its decoder cannot be set up from the stream's headers";
}

int32_t ComponentSession::AudioTracks() const {
  int32_t n = 0;
  file->get_audioTracksCount(&n);
  return n;
}

int32_t ComponentSession::TextTracks() const {
  int32_t n = 0;
  file->get_dataTracksCount(&n);
  return n;
}

double ComponentSession::VideoDuration() const {
  double ms = 0;
  file->get_videoDuration(&ms);
  return ms;
}

double ComponentSession::AudioDuration() const {
  double ms = 0;
  file->get_audioDuration(&ms);
  return ms;
}

bool ComponentSession::VideoFormat(VideoFormatValues* out) const {
  platform::ComPtr<platform::IUnknown> object;
  platform::ComPtr<host::VideoFormatInfo> info;
  if (platform::FAILED(file->get_videoFormat(object.Put())) || !object ||
      platform::FAILED(object.As(host::IID_VideoFormatInfo, &info))) {
    return false;
  }
  *out = VideoFormatValues{};
  info->GetFourCC(&out->fourCC);
  info->GetWidth(&out->width);
  info->GetHeight(&out->height);
  info->GetAspectX(&out->aspectX);
  info->GetAspectY(&out->aspectY);
  info->GetFrameRate(&out->frameRate);
  info->GetBitRate(&out->bitRate);
  return true;
}

bool ComponentSession::AudioFormat(AudioFormatValues* out) const {
  platform::ComPtr<platform::IUnknown> object;
  platform::ComPtr<host::AudioFormatInfo> info;
  if (platform::FAILED(file->get_audioFormat(object.Put())) || !object ||
      platform::FAILED(object.As(host::IID_AudioFormatInfo, &info))) {
    return false;
  }
  *out = AudioFormatValues{};
  int16_t channels = 0;
  info->GetFormatTag(&out->formatTag);
  info->GetSampleRate(&out->sampleRate);
  info->GetBitRate(&out->bitRate);
  info->GetChannels(&channels);
  info->GetBitsPerSample(&out->bitsPerSample);
  out->channels = channels;
  return true;
}

platform::ComPtr<component::ITrackCatalogue> ComponentSession::Catalogue() const {
  platform::ComPtr<component::ITrackCatalogue> catalogue;
  // Callers get a null pointer both before a file object exists and when the component does not
  // offer the interface, so they test it before use.
  if (!file || platform::FAILED(file.As(component::IID_ITrackCatalogue, &catalogue))) catalogue.Reset();
  return catalogue;
}

bool ComponentSession::VideoCatalogue(VideoCatalogueValues* out) const {
  const auto catalogue = Catalogue();
  *out = VideoCatalogueValues{};
  // Stops at the first refusal; the values after it stay 0 from the reset above.
  return catalogue && platform::SUCCEEDED(catalogue->GetVideoBytes(&out->bytes)) &&
         platform::SUCCEEDED(catalogue->GetVideoBitCount(&out->bitCount)) &&
         platform::SUCCEEDED(catalogue->GetVideoBufferSize(&out->bufferSize));
}

bool ComponentSession::AudioCatalogue(int32_t track, AudioCatalogueValues* out) const {
  const auto catalogue = Catalogue();
  *out = AudioCatalogueValues{};
  platform::VARIANT_BOOL vorbis = platform::VARIANT_FALSE;
  if (!catalogue || platform::FAILED(catalogue->GetAudioBytes(track, &out->bytes)) ||
      platform::FAILED(catalogue->GetAudioIsVorbis(track, &vorbis))) {
    return false;
  }
  // A VARIANT_BOOL true is -1, not 1, so it is compared with false instead of being cast.
  out->vorbis = vorbis != platform::VARIANT_FALSE;
  return true;
}

bool ComponentSession::TextDuration(int32_t track, double* ms) const {
  const auto catalogue = Catalogue();
  return catalogue && platform::SUCCEEDED(catalogue->GetTextDuration(track, ms));
}

bool ComponentSession::TrackComments(int32_t kind, int32_t track, std::vector<std::string>* fields) const {
  fields->clear();
  const auto catalogue = Catalogue();
  int32_t count = 0;
  if (!catalogue || platform::FAILED(catalogue->GetCommentCount(kind, track, &count))) return false;
  // Asks for the size with a null buffer first, then fetches the bytes into a string of that size:
  // "TITLE=Night" takes 11. If a field fails, the result is false and `fields` holds those read
  // before it.
  for (int32_t i = 0; i < count; ++i) {
    int32_t size = 0;
    if (platform::FAILED(catalogue->GetComment(kind, track, i, nullptr, 0, &size)) || size < 0) return false;
    std::string field(static_cast<size_t>(size), '\0');
    if (platform::FAILED(catalogue->GetComment(kind, track, i, reinterpret_cast<uint8_t*>(field.data()), size,
                                               &size))) {
      return false;
    }
    fields->push_back(std::move(field));
  }
  return true;
}

bool ComponentSession::SkippedStreams(std::vector<std::string>* texts) const {
  texts->clear();
  const auto catalogue = Catalogue();
  int32_t count = 0;
  if (!catalogue || platform::FAILED(catalogue->GetSkippedCount(&count))) return false;
  for (int32_t i = 0; i < count; ++i) {
    int32_t serial = 0;
    int32_t size = 0;
    if (platform::FAILED(catalogue->GetSkipped(i, &serial, nullptr, 0, &size)) || size < 0) return false;
    std::string text(static_cast<size_t>(size), '\0');
    if (platform::FAILED(catalogue->GetSkipped(i, &serial, reinterpret_cast<uint8_t*>(text.data()), size, &size))) {
      return false;
    }
    texts->push_back(std::move(text) + " (serial " + std::to_string(serial) + ")");
  }
  return true;
}

bool ComponentSession::SelectAudioTrack(int32_t track, std::string* message) {
  const int32_t count = AudioTracks();
  // With 2 tracks, 0 and 1 pass; with none, even 0 is refused.
  if (track < 0 || track >= count) {
    *message = TrackError("audio", track, count);
    return false;
  }
  file->put_audioTrackNumber(track);
  return true;
}

bool ComponentSession::SelectTextTrack(int32_t track, std::string* message) {
  const int32_t count = TextTracks();
  if (track < -1 || track >= count || (track >= 0 && count == 0)) {
    *message = TrackError("text", track, count);
    return false;
  }
  // -1 is accepted for a file without text tracks too, where there is nothing to switch off and
  // the component is not called.
  if (count > 0) file->put_dataTrackNumber(track);
  return true;
}

}  // namespace cli
