// The IUnknown of an object that answers one interface besides IUnknown.
#pragma once

#include <cstdint>

#include "norvogmfile3/guid.h"
#include "norvogmfile3/types.h"
#include "norvogmfile3/unknown.h"

namespace hostmedia {

// Self derives from this as the final class of an object that hands out
// Interface (identified by kIid) and nothing else: QueryInterface answers
// IUnknown and kIid with Interface, AddRef and Release count the object's
// references, and the last Release deletes it as a Self. Self may keep its
// destructor private, naming this base a friend.
template <class Self, class Interface, const platform::GUID& kIid>
class OneInterface : public Interface {
 public:
  platform::HRESULT QueryInterface(platform::REFIID iid, void** object) override {
    if (object == nullptr) return platform::E_POINTER;
    if (iid == platform::IID_IUnknown || iid == kIid) {
      *object = static_cast<Interface*>(this);
      AddRef();
      return platform::S_OK;
    }
    *object = nullptr;
    return platform::E_NOINTERFACE;
  }
  uint32_t AddRef() override { return refs_.Increment(); }
  uint32_t Release() override {
    const uint32_t n = refs_.Decrement();
    if (n == 0) delete static_cast<Self*>(this);
    return n;
  }

 protected:
  OneInterface() = default;
  ~OneInterface() = default;

 private:
  platform::RefCount refs_;
};

}  // namespace hostmedia
