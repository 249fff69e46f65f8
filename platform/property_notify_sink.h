// The outgoing interface through which an object announces property changes.
#pragma once

#include "norvogmfile3/types.h"
#include "norvogmfile3/unknown.h"

namespace platform {

struct IPropertyNotifySink : IUnknown {
  // A bindable property has changed.
  virtual HRESULT OnChanged(DISPID property) = 0;
  // A property is about to change: S_OK allows it, S_FALSE refuses.
  virtual HRESULT OnRequestEdit(DISPID property) = 0;
};

}  // namespace platform
