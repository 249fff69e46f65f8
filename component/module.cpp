// The module: its class factory, self-registration and the exports a host
// loads it by.
#include <dlfcn.h>

#include <atomic>
#include <mutex>

#include "norvogmfile3/module.h"
#include "component/ogm_file3.h"
#include "norvogmfile3/class_factory.h"
#include "norvogmfile3/class_registry.h"

namespace component {

namespace {

// The component's class factory; its server locks count in the module's
// lifetime like live objects do.
class ClassFactory final : public platform::IClassFactory {
 public:
  HRESULT QueryInterface(platform::REFIID iid, void** object) override {
    if (object == nullptr) return platform::E_POINTER;
    if (iid == platform::IID_IUnknown || iid == platform::IID_IClassFactory) {
      *object = static_cast<platform::IClassFactory*>(this);
      AddRef();
      return platform::S_OK;
    }
    *object = nullptr;
    return platform::E_NOINTERFACE;
  }
  // The factory is static: it lives as long as the module.
  uint32_t AddRef() override { return 2; }
  uint32_t Release() override { return 1; }
  HRESULT CreateInstance(IUnknown* outer, platform::REFIID iid, void** object) override {
    return COGMFile3::CreateInstance(outer, iid, object);
  }
  // An unlock without a lock is refused: the module's count never goes
  // below the live objects.
  HRESULT LockServer(int32_t lock) override {
    if (lock != 0) {
      serverLocks_.fetch_add(1);
      ModuleAddRef();
      return platform::S_OK;
    }
    uint32_t held = serverLocks_.load();
    do {
      if (held == 0) return platform::E_UNEXPECTED;
    } while (!serverLocks_.compare_exchange_weak(held, held - 1));
    ModuleRelease();
    return platform::S_OK;
  }

 private:
  std::atomic<uint32_t> serverLocks_{0};
};

ClassFactory theFactory;

// While the class is registered, the class registry holds the factory,
// which lives in this module: the module then holds a handle on itself, so
// that a host's dlclose cannot unload it under the registry.
std::mutex pinMutex;
void* selfHandle = nullptr;

void PinModule() {
  std::lock_guard lock(pinMutex);
  if (selfHandle != nullptr) return;
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&PinModule), &info) == 0 || info.dli_fname == nullptr) return;
  selfHandle = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
}

void UnpinModule() {
  void* handle = nullptr;
  {
    std::lock_guard lock(pinMutex);
    handle = selfHandle;
    selfHandle = nullptr;
  }
  // The caller holds its own handle while it calls in.
  if (handle != nullptr) dlclose(handle);
}

}  // namespace

}  // namespace component

using component::HRESULT;

extern "C" {

HRESULT DllGetClassObject(const platform::GUID* clsid, const platform::GUID* iid, void** object) {
  if (object == nullptr) return platform::E_POINTER;
  *object = nullptr;
  if (clsid == nullptr || iid == nullptr) return platform::E_INVALIDARG;
  if (*clsid != component::CLSID_OGMFile3) return platform::CLASS_E_CLASSNOTAVAILABLE;
  return component::theFactory.QueryInterface(*iid, object);
}

HRESULT DllCanUnloadNow() { return component::ModuleCount() == 0 ? platform::S_OK : platform::S_FALSE; }

HRESULT DllRegisterServer() {
  component::PinModule();
  const HRESULT hr = platform::RegisterClassObject(component::CLSID_OGMFile3, &component::theFactory,
                                                   component::kProgId, component::kVersionIndependentProgId);
  return platform::FAILED(hr) ? platform::SELFREG_E_CLASS : platform::S_OK;
}

HRESULT DllUnregisterServer() {
  const HRESULT hr = platform::RevokeClassObject(component::CLSID_OGMFile3);
  if (platform::SUCCEEDED(hr)) component::UnpinModule();
  return platform::FAILED(hr) ? platform::SELFREG_E_CLASS : platform::S_OK;
}

}  // extern "C"
