// How a host application loads the component: dlopen the module, ask it
// for its class factory, create a COGMFile3, listen to its progress event,
// open a file, learn its tracks and pull a few frames and some audio.
//
//   load_component MODULE.so FILE
//
// The host's media controls (decoders, formats, the text overlay) must be
// registered in the process before the component is created; this example
// uses our host media library for them.
#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "component/interfaces.h"
#include "hostmedia/register.h"
#include "platform/class_factory.h"
#include "platform/connection_points.h"
#include "platform/dispatch.h"
#include "platform/error_info.h"

using platform::ComPtr;
using platform::HRESULT;

namespace {

using GetClassObjectFn = HRESULT (*)(const platform::GUID*, const platform::GUID*, void**);
using RegisterServerFn = HRESULT (*)();

// The event sink: the component calls ProcessVideoFile (DISPID 1) with ID,
// Percent and a Cancel the sink may set.
class Progress final : public platform::IDispatch {
 public:
  HRESULT QueryInterface(platform::REFIID iid, void** object) override {
    if (iid == platform::IID_IUnknown || iid == platform::IID_IDispatch ||
        iid == component::DIID__IOGMFile3Events) {
      *object = static_cast<platform::IDispatch*>(this);
      AddRef();
      return platform::S_OK;
    }
    *object = nullptr;
    return platform::E_NOINTERFACE;
  }
  uint32_t AddRef() override { return ++refs; }
  uint32_t Release() override { return --refs; }  // lives on the stack
  HRESULT GetTypeInfoCount(uint32_t* n) override {
    *n = 0;
    return platform::S_OK;
  }
  HRESULT GetTypeInfo(uint32_t, platform::LCID, platform::ITypeInfo**) override { return platform::E_NOTIMPL; }
  HRESULT GetIDsOfNames(platform::REFIID, const platform::WCHAR**, uint32_t, platform::LCID,
                        platform::DISPID*) override {
    return platform::E_NOTIMPL;
  }
  HRESULT Invoke(platform::DISPID id, platform::REFIID, platform::LCID, uint16_t, platform::DISPPARAMS* p,
                 platform::VARIANT*, platform::EXCEPINFO*, uint32_t*) override {
    if (id == 1 && p != nullptr && p->cArgs == 3) last = p->rgvarg[1].lVal;  // arguments come last first
    ++events;
    return platform::S_OK;
  }
  uint32_t refs = 0;
  int events = 0;
  int32_t last = -1;
};

std::string Describe(HRESULT hr) {
  ComPtr<platform::IErrorInfo> info;
  platform::BStr text;
  if (platform::GetErrorInfo(0, info.Put()) == platform::S_OK && info) info->GetDescription(text.Put());
  return text.Length() > 0 ? text.Utf8() : "error " + std::to_string(hr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: load_component MODULE.so FILE\n");
    return 2;
  }
  hostmedia::RegisterHostMedia();

  void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    std::fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
    return 1;
  }
  auto getClassObject = reinterpret_cast<GetClassObjectFn>(dlsym(module, "DllGetClassObject"));
  auto registerServer = reinterpret_cast<RegisterServerFn>(dlsym(module, "DllRegisterServer"));
  if (getClassObject == nullptr || registerServer == nullptr) return 1;
  registerServer();  // enters "NorvOGMFile3.OGMFile3.1" into the class registry

  int rc = 0;
  {
    ComPtr<platform::IClassFactory> factory;
    ComPtr<component::INorvVideoFileTemplate> file;
    HRESULT hr = getClassObject(&component::CLSID_OGMFile3, &platform::IID_IClassFactory, factory.PutVoid());
    if (platform::SUCCEEDED(hr)) hr = factory->CreateInstance(nullptr, component::IID_INorvVideoFileTemplate, file.PutVoid());
    if (platform::FAILED(hr)) {
      std::fprintf(stderr, "cannot create the component: %s\n", Describe(hr).c_str());
      return 1;
    }

    Progress progress;
    ComPtr<platform::IConnectionPointContainer> points;
    ComPtr<platform::IConnectionPoint> point;
    uint32_t cookie = 0;
    file.As(platform::IID_IConnectionPointContainer, &points);
    points->FindConnectionPoint(component::DIID__IOGMFile3Events, point.Put());
    point->Advise(&progress, &cookie);

    platform::BStr name(platform::WideFromUtf8(argv[2]));
    hr = file->OpenFile(name.Get());
    if (platform::FAILED(hr)) {
      std::fprintf(stderr, "%s: %s\n", argv[2], Describe(hr).c_str());
      rc = 1;
    } else {
      int32_t video = 0, audio = 0, text = 0;
      double duration = 0;
      file->get_videoTracksCount(&video);
      file->get_audioTracksCount(&audio);
      file->get_dataTracksCount(&text);
      file->get_videoDuration(&duration);
      std::printf("progress events %d, last %d%%\n", progress.events, progress.last);
      std::printf("video %d, audio %d, text %d, video duration %.0f ms\n", video, audio, text, duration);
      int frames = 0;
      for (int i = 0; i < 5; ++i) {
        ComPtr<platform::IUnknown> frame;
        file->ReadVideo(frame.Put());
        if (!frame) break;
        ++frames;
      }
      ComPtr<platform::IUnknown> pcm;
      file->ReadAudio(100.0, pcm.Put());
      double audioTime = 0;
      file->get_audioCurrentTime(&audioTime);
      std::printf("read %d frames; audio at %.1f ms\n", frames, audioTime);
      file->CloseFile();
    }
    point->Unadvise(cookie);
  }
  // Objects are gone: the module may be unloaded.
  using CanUnloadFn = HRESULT (*)();
  auto canUnload = reinterpret_cast<CanUnloadFn>(dlsym(module, "DllCanUnloadNow"));
  std::printf("can unload: %s\n", canUnload != nullptr && canUnload() == platform::S_OK ? "yes" : "no");
  return rc;
}
