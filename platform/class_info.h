// Class information an object offers about itself: its coclass type and
// its default outgoing (event) interface.
#pragma once

#include <cstdint>

#include "norvogmfile3/guid.h"
#include "platform/type_info.h"
#include "norvogmfile3/types.h"
#include "norvogmfile3/unknown.h"

namespace platform {

struct IProvideClassInfo : IUnknown {
  // A counted reference to the type information of the object's coclass.
  virtual HRESULT GetClassInfo(ITypeInfo** info) = 0;
};

// The kind GetGUID understands: the IID of the default source dispinterface.
inline constexpr uint32_t GUIDKIND_DEFAULT_SOURCE_DISP_IID = 1;

struct IProvideClassInfo2 : IProvideClassInfo {
  // E_INVALIDARG for any other kind.
  virtual HRESULT GetGUID(uint32_t kind, GUID* guid) = 0;
};

}  // namespace platform
