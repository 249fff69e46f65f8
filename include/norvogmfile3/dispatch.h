// Late-bound calls: IDispatch, the argument block of a call and the
// exception record a failing call fills.
#pragma once

#include <cstdint>

#include "bstr.h"
#include "types.h"
#include "unknown.h"
#include "variant.h"

namespace platform {

struct ITypeInfo;

// The arguments of a call, stored last parameter first: rgvarg[0] is the
// last positional argument. Named arguments (property puts name
// DISPID_PROPERTYPUT) come first in rgvarg, their DISPIDs in
// rgdispidNamedArgs. The caller owns all of it.
struct DISPPARAMS {
  VARIANT* rgvarg;
  DISPID* rgdispidNamedArgs;
  uint32_t cArgs;
  uint32_t cNamedArgs;
};

// What a call that returns DISP_E_EXCEPTION reports. The BSTRs belong to
// the caller, who frees them (ClearExcepInfo). Either wCode or scode is
// non-zero; pfnDeferredFillIn, when set, fills the rest on demand.
struct EXCEPINFO {
  uint16_t wCode;
  uint16_t wReserved;
  BSTR bstrSource;
  BSTR bstrDescription;
  BSTR bstrHelpFile;
  uint32_t dwHelpContext;
  void* pvReserved;
  HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
  SCODE scode;
};

struct IDispatch : IUnknown {
  // 1 when type information is available, else 0.
  virtual HRESULT GetTypeInfoCount(uint32_t* count) = 0;
  // index 0 only; the result is a counted reference.
  virtual HRESULT GetTypeInfo(uint32_t index, LCID lcid, ITypeInfo** info) = 0;
  // names[0] is the member, the others its parameters; unknown names give
  // DISP_E_UNKNOWNNAME with DISPID_UNKNOWN in their places.
  virtual HRESULT GetIDsOfNames(REFIID reserved, const WCHAR** names, uint32_t count, LCID lcid,
                                DISPID* ids) = 0;
  // flags is a combination of DISPATCH_METHOD / _PROPERTYGET / _PROPERTYPUT /
  // _PROPERTYPUTREF. result, excepInfo and argErr may be null. On
  // DISP_E_EXCEPTION *excepInfo is filled; on DISP_E_TYPEMISMATCH or
  // DISP_E_PARAMNOTFOUND *argErr is the index in rgvarg of the bad argument.
  virtual HRESULT Invoke(DISPID member, REFIID reserved, LCID lcid, uint16_t flags, DISPPARAMS* params,
                         VARIANT* result, EXCEPINFO* excepInfo, uint32_t* argErr) = 0;
};

}  // namespace platform
