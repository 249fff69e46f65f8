// A server module for the class registry's tests: it serves two classes
// (plain objects answering IUnknown) and counts the factories it is asked
// for. Built without the export as well (NORV_NO_ENTRY) for a module that
// loads but serves nothing.
#include <atomic>
#include <new>

#include "norvogmfile3/class_factory.h"
#include "tests/platform/server_module_ids.h"

namespace {

using namespace platform;

std::atomic<int> factoriesAsked{0};

class Plain final : public IUnknown {
 public:
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (iid != IID_IUnknown) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    *object = this;
    AddRef();
    return S_OK;
  }
  uint32_t AddRef() override { return refs_.Increment(); }
  uint32_t Release() override {
    const uint32_t left = refs_.Decrement();
    if (left == 0) delete this;
    return left;
  }

 private:
  RefCount refs_;
};

[[maybe_unused]] HRESULT CreatePlain(IUnknown* outer, REFIID iid, void** object) {
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  auto* made = new (std::nothrow) Plain();
  if (made == nullptr) return E_OUTOFMEMORY;
  made->AddRef();
  const HRESULT hr = made->QueryInterface(iid, object);
  made->Release();
  return hr;
}

}  // namespace

extern "C" {

// How many factories the registry asked this module for.
int TestModuleFactoriesAsked() { return factoriesAsked.load(); }

#ifndef NORV_NO_ENTRY
HRESULT DllGetClassObject(const GUID* clsid, const GUID* iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (*clsid != platform_test::kServedClass && *clsid != platform_test::kOtherServedClass) {
    return CLASS_E_CLASSNOTAVAILABLE;
  }
  ++factoriesAsked;
  ComPtr<IClassFactory> factory;
  const HRESULT hr = CreateClassFactory(CreatePlain, factory.Put());
  if (FAILED(hr)) return hr;
  return factory->QueryInterface(*iid, object);
}
#endif

}  // extern "C"
