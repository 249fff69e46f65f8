// Error information: the rich description of a failure that travels
// beside a failing HRESULT. Each thread has one current error information
// object; SetErrorInfo replaces it, GetErrorInfo takes it away.
#pragma once

#include <cstdint>

#include "bstr.h"
#include "guid.h"
#include "types.h"
#include "unknown.h"

namespace platform {

struct IErrorInfo : IUnknown {
  // The IID of the interface that defined the error.
  virtual HRESULT GetGUID(GUID* guid) = 0;
  // The BSTRs are the caller's to free; null when the field was never set.
  virtual HRESULT GetSource(BSTR* source) = 0;
  virtual HRESULT GetDescription(BSTR* description) = 0;
  virtual HRESULT GetHelpFile(BSTR* helpFile) = 0;
  virtual HRESULT GetHelpContext(uint32_t* helpContext) = 0;
};

struct ICreateErrorInfo : IUnknown {
  virtual HRESULT SetGUID(REFGUID guid) = 0;
  // The strings are copied; null unsets the field.
  virtual HRESULT SetSource(const WCHAR* source) = 0;
  virtual HRESULT SetDescription(const WCHAR* description) = 0;
  virtual HRESULT SetHelpFile(const WCHAR* helpFile) = 0;
  virtual HRESULT SetHelpContext(uint32_t helpContext) = 0;
};

// Answered by objects to say whether an interface's failures come with
// error information: S_OK yes, S_FALSE no.
struct ISupportErrorInfo : IUnknown {
  virtual HRESULT InterfaceSupportsErrorInfo(REFIID iid) = 0;
};

// A new, empty error information object (counted reference in *info); it
// also answers IID_IErrorInfo. E_OUTOFMEMORY when it cannot be made.
HRESULT CreateErrorInfo(ICreateErrorInfo** info);

// Makes info (may be null: clears) the calling thread's current error
// information, keeping a reference. reserved must be 0.
HRESULT SetErrorInfo(uint32_t reserved, IErrorInfo* info);

// Hands the calling thread's current error information to the caller
// (S_OK, counted reference) and clears it; S_FALSE and null when there is
// none. reserved must be 0.
HRESULT GetErrorInfo(uint32_t reserved, IErrorInfo** info);

}  // namespace platform
