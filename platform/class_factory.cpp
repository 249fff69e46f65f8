#include "norvogmfile3/class_factory.h"

#include <new>

#include "platform/module_lock.h"

namespace platform {

namespace {

class FunctionClassFactory final : public IClassFactory {
 public:
  explicit FunctionClassFactory(CreatorFunction creator) : creator_(creator) {}

  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
      *object = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return refs_.Increment(); }
  uint32_t Release() override {
    // The count is kept in a local because refs_ is gone after the delete.
    const uint32_t left = refs_.Decrement();
    if (left == 0) delete this;
    return left;
  }

  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    return creator_(outer, iid, object);
  }
  HRESULT LockServer(int32_t lock) override {
    // Any nonzero value locks, not just 1.
    if (lock != 0) {
      LockModule();
    } else {
      UnlockModule();
    }
    return S_OK;
  }

 private:
  ~FunctionClassFactory() = default;

  RefCount refs_;
  CreatorFunction creator_;
};

}  // namespace

HRESULT CreateClassFactory(CreatorFunction creator, IClassFactory** factory) {
  if (factory == nullptr) return E_POINTER;
  *factory = nullptr;
  if (creator == nullptr) return E_INVALIDARG;
  auto* object = new (std::nothrow) FunctionClassFactory(creator);
  if (object == nullptr) return E_OUTOFMEMORY;
  // The count starts at 0; this first reference is the caller's.
  object->AddRef();
  *factory = object;
  return S_OK;
}

}  // namespace platform
