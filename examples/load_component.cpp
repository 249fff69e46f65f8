// A host application that loads the component: registers the host media
// controls, dlopens the module, asks it for its class factory, creates a
// COGMFile3, listens to its progress event, opens a file, prints its
// tracks and formats, pulls a few frames and some audio and reads what
// they hold through the public interfaces, then closes and lets the module
// go.
//
//   load_component MODULE FILE
//
// MODULE is NorvOGMFile3.so (installed in <prefix>/lib/norvogmfile3/). It
// is built from the installed headers and libraries alone:
//   g++ load_component.cpp $(pkg-config --cflags --libs norvogmfile3) -ldl
#include <dlfcn.h>

#include <norvogmfile3/norvogmfile3.h>

#include <cstdio>
#include <string>

using platform::ComPtr;
using platform::HRESULT;

namespace {

// The event sink: the component calls ProcessVideoFile (DISPID 1) while a
// file opens, with ID, Percent and a Cancel the sink may set. It is a heap
// object counted as every object of the component model is: whoever holds
// it (this program, the component's connection point) holds a reference,
// and the last Release deletes it.
class ProgressSink final : public platform::IDispatch {
 public:
  static ProgressSink* Create() {
    auto* sink = new ProgressSink();
    sink->AddRef();  // the creator's reference
    return sink;
  }

  HRESULT QueryInterface(platform::REFIID iid, void** object) override {
    if (object == nullptr) return platform::E_POINTER;
    if (iid == platform::IID_IUnknown || iid == platform::IID_IDispatch || iid == component::DIID__IOGMFile3Events) {
      *object = static_cast<platform::IDispatch*>(this);
      AddRef();
      return platform::S_OK;
    }
    *object = nullptr;
    return platform::E_NOINTERFACE;
  }
  uint32_t AddRef() override { return refs_.Increment(); }
  uint32_t Release() override {
    const uint32_t n = refs_.Decrement();
    if (n == 0) delete this;
    return n;
  }

  HRESULT GetTypeInfoCount(uint32_t* count) override {
    if (count == nullptr) return platform::E_POINTER;
    *count = 0;
    return platform::S_OK;
  }
  HRESULT GetTypeInfo(uint32_t, platform::LCID, platform::ITypeInfo** info) override {
    if (info != nullptr) *info = nullptr;
    return platform::E_NOTIMPL;
  }
  HRESULT GetIDsOfNames(platform::REFIID, const platform::WCHAR**, uint32_t, platform::LCID,
                        platform::DISPID*) override {
    return platform::E_NOTIMPL;
  }
  // The arguments come last first: rgvarg[0] is Cancel (VT_I2 | VT_BYREF),
  // rgvarg[1] Percent, rgvarg[2] ID.
  HRESULT Invoke(platform::DISPID member, platform::REFIID, platform::LCID, uint16_t, platform::DISPPARAMS* params,
                 platform::VARIANT*, platform::EXCEPINFO*, uint32_t*) override {
    if (member != component::dispid::kProcessVideoFile) return platform::DISP_E_MEMBERNOTFOUND;
    if (params == nullptr || params->cArgs != 3) return platform::DISP_E_BADPARAMCOUNT;
    ++events;
    lastPercent = params->rgvarg[1].lVal;
    // A host that wants to cancel the open sets *params->rgvarg[0].piVal
    // to a non-zero value here.
    return platform::S_OK;
  }

  int events = 0;
  int32_t lastPercent = -1;

 private:
  ProgressSink() = default;
  ~ProgressSink() = default;
  platform::RefCount refs_;
};

// What a failed call left: the error's name and the component's message
// (the thread's error information), e.g. "NORV_E_FILE_FORMAT: File format
// error.".
std::string Describe(HRESULT hr) {
  const char* name = component::ErrorName(hr);
  std::string text = name != nullptr ? name : "error " + std::to_string(static_cast<uint32_t>(hr));
  ComPtr<platform::IErrorInfo> info;
  platform::BStr description;
  if (platform::GetErrorInfo(0, info.Put()) == platform::S_OK && info &&
      platform::SUCCEEDED(info->GetDescription(description.Put())) && description.Length() > 0) {
    text += ": " + description.Utf8();
  }
  return text;
}

const char* ColourName(int32_t code) {
  switch (code) {
    case host::kColorI420: return "I420";
    case host::kColorRgb565: return "RGB565";
    case host::kColorBgr24: return "BGR24";
    case host::kColorBgrx32: return "BGRX32";
    case host::kColorDecompressedBgr24: return "BGR24 (bottom-up)";
    default: return "unknown";
  }
}

std::string FourCCText(uint32_t fourCC) {
  if (fourCC == 0) return "none";
  std::string s;
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((fourCC >> (8 * i)) & 0xFF));
  return s;
}

void PrintVideoFormat(component::INorvVideoFileTemplate* file) {
  ComPtr<platform::IUnknown> object;
  if (platform::FAILED(file->get_videoFormat(object.Put())) || !object) return;
  ComPtr<host::VideoFormatInfo> format;
  if (platform::FAILED(object.As(host::IID_VideoFormatInfo, &format))) return;
  uint32_t fourCC = 0;
  int32_t width = 0, height = 0, bits = 0, ax = 0, ay = 0;
  double fps = 0.0;
  format->GetFourCC(&fourCC);
  format->GetWidth(&width);
  format->GetHeight(&height);
  format->GetBitCount(&bits);
  format->GetAspectX(&ax);
  format->GetAspectY(&ay);
  format->GetFrameRate(&fps);
  std::printf("video format: %s %dx%d, %d bits, %.3f fps, aspect %d:%d\n", FourCCText(fourCC).c_str(), width, height,
              bits, fps, ax, ay);
}

void PrintAudioFormat(component::INorvVideoFileTemplate* file, int32_t track) {
  ComPtr<platform::IUnknown> object;
  if (platform::FAILED(file->get_audioFormat(object.Put())) || !object) return;
  ComPtr<host::AudioFormatInfo> format;
  platform::WAVEFORMATEX w{};
  if (platform::FAILED(object.As(host::IID_AudioFormatInfo, &format)) || platform::FAILED(format->GetWaveFormat(&w))) {
    return;
  }
  double duration = 0.0;
  file->get_audioDuration(&duration);
  std::printf("audio track %d: format tag 0x%04X, %u channels, %u Hz, %.0f ms\n", track, w.wFormatTag, w.nChannels,
              w.nSamplesPerSec, duration);
}

// ReadVideo hands out a counted frame (or none at the end of the video).
int ReadFrames(component::INorvVideoFileTemplate* file, int count) {
  int frames = 0;
  for (int i = 0; i < count; ++i) {
    ComPtr<platform::IUnknown> frame;
    const HRESULT hr = file->ReadVideo(frame.Put());
    if (platform::FAILED(hr)) {
      std::fprintf(stderr, "ReadVideo: %s\n", Describe(hr).c_str());
      break;
    }
    if (!frame) break;  // the end of the video
    ++frames;
    ComPtr<host::FrameInfo> info;
    ComPtr<host::FrameAccess> access;
    if (i > 0 || platform::FAILED(frame.As(host::IID_FrameInfo, &info)) ||
        platform::FAILED(frame.As(host::IID_FrameAccess, &access))) {
      continue;
    }
    int32_t width = 0, height = 0, colour = 0, planes = 0, pitch = 0, rows = 0;
    double start = 0.0, duration = 0.0;
    const uint8_t* row = nullptr;
    info->GetWidth(&width);
    info->GetHeight(&height);
    info->GetColorFormat(&colour);
    info->GetPlaneCount(&planes);
    info->GetStartTime(&start);
    info->GetDuration(&duration);
    std::printf("frame 0: %dx%d %s, %d planes, %.1f ms for %.1f ms", width, height, ColourName(colour), planes, start,
                duration);
    // The blank frame that closes a gap at the end has no picture.
    if (platform::SUCCEEDED(access->GetReadPlane(0, &row, &pitch, &rows))) {
      std::printf(", plane 0 pitch %d, first byte %u", pitch, row[0]);
    }
    std::printf("\n");
  }
  return frames;
}

// ReadAudioSamples hands out a counted PCM buffer: a wave format record,
// then interleaved 16-bit samples.
void ReadSomeAudio(component::INorvVideoFileTemplate* file) {
  ComPtr<platform::IUnknown> buffer;
  const HRESULT hr = file->ReadAudioSamples(4410, buffer.Put());
  if (platform::FAILED(hr)) {
    std::fprintf(stderr, "ReadAudioSamples: %s\n", Describe(hr).c_str());
    return;
  }
  ComPtr<host::PcmSampleInfo> pcm;
  if (!buffer || platform::FAILED(buffer.As(host::IID_PcmSampleInfo, &pcm))) return;
  platform::WAVEFORMATEX w{};
  const uint8_t* data = nullptr;
  int32_t bytes = 0;
  double start = 0.0, duration = 0.0;
  if (platform::FAILED(pcm->GetWaveFormat(&w)) || platform::FAILED(pcm->GetData(&data, &bytes))) return;
  pcm->GetStartTime(&start);
  pcm->GetDuration(&duration);
  std::printf("pcm: tag %u, %u channels, %u Hz, %u bits, block %u; %d bytes from %.1f ms for %.1f ms\n", w.wFormatTag,
              w.nChannels, w.nSamplesPerSec, w.wBitsPerSample, w.nBlockAlign, bytes, start, duration);
}

int Run(component::DllGetClassObjectFn getClassObject, const char* path) {
  ComPtr<platform::IClassFactory> factory;
  ComPtr<component::INorvVideoFileTemplate> file;
  HRESULT hr = getClassObject(&component::CLSID_OGMFile3, &platform::IID_IClassFactory, factory.PutVoid());
  if (platform::SUCCEEDED(hr)) {
    hr = factory->CreateInstance(nullptr, component::IID_INorvVideoFileTemplate, file.PutVoid());
  }
  if (platform::FAILED(hr)) {
    std::fprintf(stderr, "cannot create the component: %s\n", Describe(hr).c_str());
    return 1;
  }

  // Connect the sink; the connection point holds its own reference.
  ComPtr<ProgressSink> sink;
  sink.Attach(ProgressSink::Create());
  ComPtr<platform::IConnectionPointContainer> points;
  ComPtr<platform::IConnectionPoint> point;
  uint32_t cookie = 0;
  if (platform::FAILED(file.As(platform::IID_IConnectionPointContainer, &points)) ||
      platform::FAILED(points->FindConnectionPoint(component::DIID__IOGMFile3Events, point.Put())) ||
      platform::FAILED(point->Advise(sink.Get(), &cookie))) {
    std::fprintf(stderr, "cannot connect the event sink\n");
    return 1;
  }

  int rc = 0;
  platform::BStr name(platform::WideFromFileName(path));
  hr = file->OpenFile(name.Get());
  if (platform::FAILED(hr)) {
    std::fprintf(stderr, "%s: %s\n", path, Describe(hr).c_str());
    rc = 1;
  } else {
    int32_t video = 0, audio = 0, text = 0;
    double duration = 0;
    file->get_videoTracksCount(&video);
    file->get_audioTracksCount(&audio);
    file->get_dataTracksCount(&text);
    file->get_videoDuration(&duration);
    std::printf("progress events %d, last %d%%\n", sink->events, sink->lastPercent);
    std::printf("video %d, audio %d, text %d, video duration %.0f ms\n", video, audio, text, duration);
    if (video > 0) PrintVideoFormat(file.Get());
    for (int32_t t = 0; t < audio; ++t) {
      file->put_audioTrackNumber(t);
      PrintAudioFormat(file.Get(), t);
    }
    if (audio > 0) file->put_audioTrackNumber(0);

    const int frames = ReadFrames(file.Get(), 5);
    ReadSomeAudio(file.Get());
    double audioTime = 0;
    file->get_audioCurrentTime(&audioTime);
    std::printf("read %d frames; audio at %.1f ms\n", frames, audioTime);

    // Seek needs an open file with video (NORV_E_INVALID_OPERATION
    // otherwise); it puts video, audio and subtitles on the time.
    hr = file->Seek(2000.0);
    if (platform::FAILED(hr)) {
      std::printf("seek: %s\n", Describe(hr).c_str());
    } else {
      double videoTime = 0;
      file->get_videoCurrentTime(&videoTime);
      std::printf("seek: video at %.1f ms\n", videoTime);
    }
    file->CloseFile();
  }
  point->Unadvise(cookie);
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: load_component MODULE FILE\n");
    return 2;
  }
  // The controls the component creates when it is constructed.
  hostmedia::RegisterHostMedia();
  if (hostmedia::HostMediaModule().path.empty()) {
    std::fprintf(stderr, "%s\n", hostmedia::NotInstalledMessage(hostmedia::HostMediaModule()).c_str());
    return 1;
  }

  void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    std::fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
    return 1;
  }
  auto getClassObject = reinterpret_cast<component::DllGetClassObjectFn>(dlsym(module, "DllGetClassObject"));
  auto registerServer = reinterpret_cast<component::DllRegisterServerFn>(dlsym(module, "DllRegisterServer"));
  auto canUnload = reinterpret_cast<component::DllCanUnloadNowFn>(dlsym(module, "DllCanUnloadNow"));
  if (getClassObject == nullptr || registerServer == nullptr || canUnload == nullptr) {
    std::fprintf(stderr, "%s is not a component module\n", argv[1]);
    return 1;
  }
  registerServer();  // enters "NorvOGMFile3.OGMFile3.1" into the class registry

  const int rc = Run(getClassObject, argv[2]);
  // Every object of the module is released: it may be unloaded.
  std::printf("can unload: %s\n", canUnload() == platform::S_OK ? "yes" : "no");
  return rc;
}
