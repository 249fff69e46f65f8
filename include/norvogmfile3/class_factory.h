// Class factories: the objects that create instances of a class.
#pragma once

#include <cstdint>

#include "guid.h"
#include "types.h"
#include "unknown.h"

namespace platform {

struct IClassFactory : IUnknown {
  // outer is the controlling unknown when the new object is aggregated (iid
  // must then be IID_IUnknown); classes that cannot be aggregated return
  // CLASS_E_NOAGGREGATION. *object is null on failure.
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0;
  // Non-zero locks the module (LockModule), zero unlocks it.
  virtual HRESULT LockServer(int32_t lock) = 0;
};

// Creates an object of a class: the same contract as CreateInstance.
using CreatorFunction = HRESULT (*)(IUnknown* outer, REFIID iid, void** object);

// A class factory that calls `creator` (counted reference in *factory).
HRESULT CreateClassFactory(CreatorFunction creator, IClassFactory** factory);

}  // namespace platform
