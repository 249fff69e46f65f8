// NorvHostMedia.so: our host media implementation on FFmpeg, libvorbis and
// FreeType as an in-process server module. The class registry loads it
// when one of its classes is first asked for (RegisterHostMedia registers
// them as served by it) and keeps it loaded; its only exports are these.
#include "norvogmfile3/host_ids.h"
#include "hostmedia/audio/audio_decoder.h"
#include "hostmedia/common/module_classes.h"
#include "hostmedia/common/module_creators.h"
#include "hostmedia/video/picture_converter.h"
#include "hostmedia/common/sample_base.h"
#include "hostmedia/text/text_overlay.h"
#include "hostmedia/video/video_decoder.h"
#include "hostmedia/video/video_frame.h"
#include "norvogmfile3/class_factory.h"

namespace {

using platform::HRESULT;

struct ServedClass {
  const platform::GUID* clsid;
  platform::CreatorFunction create;
};

const ServedClass kServed[] = {
    {&host::CLSID_VideoFrame, hostmedia::CreateVideoFrame},
    {&host::CLSID_VideoSample, hostmedia::CreateVideoSample},
    {&host::CLSID_AudioSample, hostmedia::CreateAudioSample},
    {&hostmedia::CLSID_LavcVideoDecoder, hostmedia::CreateVideoDecoder},
    {&hostmedia::CLSID_LavcAudioDecoder, hostmedia::CreateAudioDecoder},
    {&hostmedia::CLSID_FreeTypeTextOverlay, hostmedia::CreateTextOverlay},
    {&hostmedia::CLSID_LavcDecompressor, hostmedia::CreateDecompressorSource},
    {&hostmedia::CLSID_PictureConverter, hostmedia::CreatePictureConverter},
};

}  // namespace

extern "C" {

HRESULT DllGetClassObject(const platform::GUID* clsid, const platform::GUID* iid, void** object) {
  if (object == nullptr) return platform::E_POINTER;
  *object = nullptr;
  if (clsid == nullptr || iid == nullptr) return platform::E_INVALIDARG;
  for (const ServedClass& c : kServed) {
    if (*c.clsid != *clsid) continue;
    platform::ComPtr<platform::IClassFactory> factory;
    const HRESULT hr = platform::CreateClassFactory(c.create, factory.Put());
    if (platform::FAILED(hr)) return hr;
    return factory->QueryInterface(*iid, object);
  }
  return platform::CLASS_E_CLASSNOTAVAILABLE;
}

// Never: FFmpeg's and fontconfig's libraries are not made to be unloaded.
HRESULT DllCanUnloadNow() { return platform::S_FALSE; }

}  // extern "C"
