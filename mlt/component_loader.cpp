#include "component_loader.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace norvmlt {

namespace {

struct Loaded {
  platform::ComPtr<platform::IClassFactory> factory;
  std::string why;
};

// The installed layout: libnorv_hostmedia.so in LIB/, the component module
// in LIB/norvogmfile3/. The host media library is found where the dynamic
// linker loaded it from.
std::string ComponentModulePath() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&hostmedia::RegisterHostMedia), &info) == 0 || info.dli_fname == nullptr) {
    return {};
  }
  std::error_code ec;
  const std::filesystem::path library = std::filesystem::canonical(info.dli_fname, ec);
  if (ec) return {};
  return (library.parent_path() / "norvogmfile3" / "NorvOGMFile3.so").string();
}

Loaded Load() {
  Loaded result;
  hostmedia::RegisterHostMedia();
  if (hostmedia::HostMediaModule().path.empty()) {
    result.why = hostmedia::NotInstalledMessage(hostmedia::HostMediaModule());
    return result;
  }
  const std::string path = ComponentModulePath();
  // The module stays loaded for the life of the process: frames and
  // buffers it handed out may outlive any one producer.
  void* module = path.empty() ? nullptr : dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    result.why = "cannot load the component module " + path + ": " + (path.empty() ? "not found" : dlerror());
    return result;
  }
  auto getClassObject = reinterpret_cast<component::DllGetClassObjectFn>(dlsym(module, "DllGetClassObject"));
  if (getClassObject == nullptr) {
    result.why = path + " is not a component module";
    return result;
  }
  const platform::HRESULT hr =
      getClassObject(&component::CLSID_OGMFile3, &platform::IID_IClassFactory, result.factory.PutVoid());
  if (platform::FAILED(hr)) result.why = "no class factory: " + DescribeError(hr);
  return result;
}

const Loaded& Component() {
  static const Loaded loaded = Load();
  return loaded;
}

}  // namespace

File CreateComponent(std::string* why) {
  const Loaded& loaded = Component();
  File file;
  if (!loaded.factory) {
    *why = loaded.why;
    return file;
  }
  const platform::HRESULT hr =
      loaded.factory->CreateInstance(nullptr, component::IID_INorvVideoFileTemplate, file.PutVoid());
  if (platform::FAILED(hr)) {
    *why = "cannot create the component: " + DescribeError(hr);
    file.Reset();
  }
  return file;
}

std::string DescribeError(platform::HRESULT hr) {
  const char* name = component::ErrorName(hr);
  std::string text = name != nullptr ? name : "error " + std::to_string(static_cast<uint32_t>(hr));
  platform::ComPtr<platform::IErrorInfo> info;
  platform::BStr description;
  if (platform::GetErrorInfo(0, info.Put()) == platform::S_OK && info &&
      platform::SUCCEEDED(info->GetDescription(description.Put())) && description.Length() > 0) {
    text += ": " + description.Utf8();
  }
  return text;
}

}  // namespace norvmlt
