// The module: its class factory, self-registration and the exports a host
// loads it by.
#include <atomic>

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
  HRESULT LockServer(int32_t lock) override {
    if (lock != 0) {
      ModuleAddRef();
    } else {
      ModuleRelease();
    }
    return platform::S_OK;
  }
};

ClassFactory theFactory;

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
  const HRESULT hr = platform::RegisterClassObject(component::CLSID_OGMFile3, &component::theFactory,
                                                   component::kProgId, component::kVersionIndependentProgId);
  return platform::FAILED(hr) ? platform::SELFREG_E_CLASS : platform::S_OK;
}

HRESULT DllUnregisterServer() {
  const HRESULT hr = platform::RevokeClassObject(component::CLSID_OGMFile3);
  return platform::FAILED(hr) ? platform::SELFREG_E_CLASS : platform::S_OK;
}

}  // extern "C"
