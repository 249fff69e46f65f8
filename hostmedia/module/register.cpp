#include "norvogmfile3/hostmedia.h"

#include <memory>
#include <mutex>

#include "norvogmfile3/host_ids.h"
#include "hostmedia/video/lavc_decompressor.h"
#include "hostmedia/module/lazy_controls.h"
#include "hostmedia/common/media_formats.h"
#include "hostmedia/common/module_classes.h"
#include "hostmedia/video/picture_converter.h"
#include "norvogmfile3/class_registry.h"
#include "platform/error_info.h"

namespace hostmedia {

namespace {

ModuleSearch& Search() {
  static ModuleSearch search;
  return search;
}

// An instance of the module's decompressor; none when the module cannot be
// loaded (the decompressor manager then goes on to the next codec).
std::unique_ptr<platform::InstalledCodec> OpenModuleDecompressor(uint32_t mode) {
  platform::ComPtr<DecompressorSource> source;
  if (platform::FAILED(platform::CoCreateInstance(CLSID_LavcDecompressor, nullptr, platform::CLSCTX_INPROC_SERVER,
                                                  IID_DecompressorSource, source.PutVoid())) ||
      !source) {
    return nullptr;
  }
  return std::unique_ptr<platform::InstalledCodec>(source->Open(mode));
}

void Register(const std::string& module) {
  platform::RegisterClassCreator(host::CLSID_VideoDecoder, CreateLazyVideoDecoder, nullptr, nullptr);
  platform::RegisterClassCreator(host::CLSID_AudioDecoder, CreateLazyAudioDecoder, nullptr, nullptr);
  platform::RegisterClassCreator(host::CLSID_TextOverlay, CreateLazyTextOverlay, nullptr, nullptr);
  platform::RegisterClassCreator(host::CLSID_VideoFormat, CreateVideoFormat, nullptr, nullptr);
  platform::RegisterClassCreator(host::CLSID_TheoraVideoFormat, CreateTheoraVideoFormat, nullptr, nullptr);
  platform::RegisterClassCreator(host::CLSID_AudioFormat, CreateAudioFormat, nullptr, nullptr);
  for (const platform::GUID* clsid :
       {&host::CLSID_VideoFrame, &host::CLSID_VideoSample, &host::CLSID_AudioSample, &CLSID_LavcVideoDecoder,
        &CLSID_LavcAudioDecoder, &CLSID_FreeTypeTextOverlay, &CLSID_LavcDecompressor, &CLSID_PictureConverter}) {
    platform::RegisterClassModule(*clsid, module.c_str());
  }
  // False when it is installed already: a second call changes nothing.
  platform::ICInstall(platform::ICTYPE_VIDEO, kLavcHandler, u"libavcodec video decompressor",
                      OpenModuleDecompressor);
}

}  // namespace

void RegisterHostMedia() {
  static std::once_flag once;
  std::call_once(once, [] {
    Search() = FindHostMediaModule();
    if (!Search().path.empty()) Register(Search().path);
  });
}

const ModuleSearch& HostMediaModule() {
  RegisterHostMedia();
  return Search();
}

bool LoadHostMedia(std::string* why) {
  const ModuleSearch& search = HostMediaModule();
  if (search.path.empty()) {
    *why = NotInstalledMessage(search);
    return false;
  }
  platform::ComPtr<platform::IClassFactory> factory;
  const platform::HRESULT hr = platform::CoGetClassObject(CLSID_PictureConverter, platform::CLSCTX_INPROC_SERVER,
                                                          platform::IID_IClassFactory, factory.PutVoid());
  if (platform::SUCCEEDED(hr)) return true;
  platform::ComPtr<platform::IErrorInfo> info;
  platform::BStr text;
  if (platform::GetErrorInfo(0, info.Put()) == platform::S_OK && info) info->GetDescription(text.Put());
  *why = text.Length() > 0 ? text.Utf8() : "cannot load " + search.path;
  return false;
}

}  // namespace hostmedia
