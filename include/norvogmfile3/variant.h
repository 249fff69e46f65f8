// VARIANT: a tagged value as dispatch calls pass arguments and results. A
// variant owns what it holds (a BSTR, a reference on an object, a safe
// array) unless VT_BYREF is set, in which case it only points at a value
// that belongs to someone else.
#pragma once

#include <cstdint>

#include "bstr.h"
#include "safearray.h"
#include "types.h"
#include "unknown.h"

namespace platform {

struct IDispatch;
struct VARIANT;

struct VARIANT {
  VARTYPE vt;
  uint16_t wReserved1;
  uint16_t wReserved2;
  uint16_t wReserved3;
  union {
    int8_t cVal;
    uint8_t bVal;
    int16_t iVal;
    uint16_t uiVal;
    int32_t lVal;
    uint32_t ulVal;
    int64_t llVal;
    uint64_t ullVal;
    int32_t intVal;
    uint32_t uintVal;
    float fltVal;
    double dblVal;
    VARIANT_BOOL boolVal;
    SCODE scode;
    BSTR bstrVal;
    IUnknown* punkVal;
    IDispatch* pdispVal;
    SAFEARRAY* parray;
    // VT_BYREF forms.
    int8_t* pcVal;
    uint8_t* pbVal;
    int16_t* piVal;
    uint16_t* puiVal;
    int32_t* plVal;
    uint32_t* pulVal;
    int64_t* pllVal;
    uint64_t* pullVal;
    int32_t* pintVal;
    uint32_t* puintVal;
    float* pfltVal;
    double* pdblVal;
    VARIANT_BOOL* pboolVal;
    SCODE* pscode;
    BSTR* pbstrVal;
    IUnknown** ppunkVal;
    IDispatch** ppdispVal;
    SAFEARRAY** pparray;
    VARIANT* pvarVal;
    void* byref;
  };
};

using VARIANTARG = VARIANT;

// Flags of VariantChangeType.
inline constexpr uint16_t VARIANT_NOVALUEPROP = 0x01;
// VT_BOOL to VT_BSTR gives "True"/"False" instead of "-1"/"0".
inline constexpr uint16_t VARIANT_ALPHABOOL = 0x02;

// Makes v VT_EMPTY without looking at what it held.
void VariantInit(VARIANT* v);
// Frees what v owns and makes it VT_EMPTY. DISP_E_BADVARTYPE for a type
// this platform does not know, DISP_E_ARRAYISLOCKED for a locked array;
// v is left as it was on failure.
HRESULT VariantClear(VARIANT* v);
// Deep copy: BSTRs and byte arrays are duplicated, objects AddRef'd, by-ref
// pointers copied as they are. dest is cleared first; on failure dest is
// left as it was.
HRESULT VariantCopy(VARIANT* dest, const VARIANT* src);
// As VariantCopy, but a by-ref src is copied as the value it points at.
HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src);
// Converts src (a by-ref src is read through) to type vt into dest; dest may
// be src. Supported: VT_EMPTY, the integer types, VT_R4, VT_R8, VT_BOOL
// and VT_BSTR among each other (reals round half to even, out-of-range
// values give DISP_E_OVERFLOW, true is -1, a string must hold a number or
// "True"/"False"), VT_UNKNOWN and VT_DISPATCH between each other by
// QueryInterface, and a copy to the same type. Anything else gives
// DISP_E_TYPEMISMATCH (DISP_E_BADVARTYPE for an unknown type). On failure
// dest is left as it was.
HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, uint16_t flags, VARTYPE vt);

// Plain values, to fill argument arrays.
inline VARIANT MakeVariantI4(int32_t value) {
  VARIANT v{};
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}
inline VARIANT MakeVariantI2(int16_t value) {
  VARIANT v{};
  v.vt = VT_I2;
  v.iVal = value;
  return v;
}
inline VARIANT MakeVariantR8(double value) {
  VARIANT v{};
  v.vt = VT_R8;
  v.dblVal = value;
  return v;
}
inline VARIANT MakeVariantBool(bool value) {
  VARIANT v{};
  v.vt = VT_BOOL;
  v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}
// Points at *value (VT_I2 | VT_BYREF); the callee may write through it.
inline VARIANT MakeVariantI2Ref(int16_t* value) {
  VARIANT v{};
  v.vt = VT_I2 | VT_BYREF;
  v.piVal = value;
  return v;
}

// Owns one VARIANT and clears it at the end of its scope.
class Variant {
 public:
  Variant() noexcept { VariantInit(&v_); }
  // Adopts v and what it owns.
  explicit Variant(const VARIANT& v) noexcept : v_(v) {}
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;
  Variant(Variant&& other) noexcept : v_(other.Detach()) {}
  Variant& operator=(Variant&& other) noexcept {
    if (this != &other) {
      Clear();
      v_ = other.Detach();
    }
    return *this;
  }
  ~Variant() { Clear(); }

  VARIANT* Get() noexcept { return &v_; }
  const VARIANT* Get() const noexcept { return &v_; }
  VARIANT* operator->() noexcept { return &v_; }
  const VARIANT* operator->() const noexcept { return &v_; }
  // Clears and returns the variant, for out parameters.
  VARIANT* Put() noexcept {
    Clear();
    return &v_;
  }
  void Clear() noexcept {
    if (FAILED(VariantClear(&v_))) VariantInit(&v_);
  }
  // Gives the value and what it owns to the caller.
  VARIANT Detach() noexcept {
    VARIANT v = v_;
    VariantInit(&v_);
    return v;
  }

 private:
  VARIANT v_;
};

}  // namespace platform
