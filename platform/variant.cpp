#include "norvogmfile3/variant.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "norvogmfile3/dispatch.h"

namespace platform {

namespace {

bool IsScalarType(VARTYPE base) {
  switch (base) {
    case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_I4: case VT_UI4:
    case VT_I8: case VT_UI8: case VT_INT: case VT_UINT: case VT_R4: case VT_R8:
    case VT_BOOL: case VT_ERROR:
      return true;
    default:
      return false;
  }
}

// VT_VARIANT is valid only together with a flag, while VT_EMPTY and VT_NULL are refused as plain
// by-ref types. Flag bits other than VT_ARRAY and VT_BYREF make a type invalid.
bool IsValidType(VARTYPE vt) {
  const VARTYPE base = vt & VT_TYPEMASK;
  const VARTYPE flags = vt & ~VT_TYPEMASK;
  if ((flags & ~(VT_ARRAY | VT_BYREF)) != 0) return false;
  if (flags == 0) {
    return base == VT_EMPTY || base == VT_NULL || base == VT_BSTR || base == VT_UNKNOWN ||
           base == VT_DISPATCH || IsScalarType(base);
  }
  if ((flags & VT_ARRAY) != 0) return true;  // element types are checked where used
  // By-ref: any value type, or a variant.
  return base == VT_BSTR || base == VT_UNKNOWN || base == VT_DISPATCH || base == VT_VARIANT ||
         IsScalarType(base);
}

// A new copy of a byte vector; other element types are not supported.
HRESULT CopyArray(SAFEARRAY* src, SAFEARRAY** out) {
  *out = nullptr;
  if (src == nullptr) return S_OK;
  VARTYPE vt = 0;
  // Type and dimensions are read from the array itself, because the element count serves as the
  // memcpy length below and that holds only for one dimension of one-byte elements.
  if (FAILED(SafeArrayGetVartype(src, &vt)) || vt != VT_UI1 || src->cDims != 1) return DISP_E_BADVARTYPE;
  const uint32_t count = src->rgsabound[0].cElements;
  // Keeps the lower bound: five bytes indexed from 5 stay indexed 5 to 9 in the copy.
  SAFEARRAY* copy = SafeArrayCreateVector(VT_UI1, src->rgsabound[0].lLbound, count);
  if (copy == nullptr) return E_OUTOFMEMORY;
  if (count > 0) std::memcpy(copy->pvData, src->pvData, count);
  *out = copy;
  return S_OK;
}

// Reads through a by-ref variant: the result borrows what it holds.
HRESULT Dereference(const VARIANT& src, VARIANT* view) {
  VariantInit(view);
  if ((src.vt & VT_BYREF) == 0) {
    *view = src;
    return S_OK;
  }
  if (src.byref == nullptr) return E_INVALIDARG;
  const VARTYPE vt = src.vt & ~VT_BYREF;
  if ((vt & VT_ARRAY) != 0) {
    // Removes only the by-ref flag, so the view still names the caller's array and must not
    // destroy it.
    view->vt = vt;
    view->parray = *src.pparray;
    return S_OK;
  }
  switch (vt) {
    case VT_VARIANT:
      // One level only: a variant pointed at may not itself be by-ref.
      if ((src.pvarVal->vt & VT_BYREF) != 0) return DISP_E_BADVARTYPE;
      *view = *src.pvarVal;
      return S_OK;
    case VT_I1: view->cVal = *src.pcVal; break;
    case VT_UI1: view->bVal = *src.pbVal; break;
    case VT_I2: view->iVal = *src.piVal; break;
    case VT_UI2: view->uiVal = *src.puiVal; break;
    case VT_I4: view->lVal = *src.plVal; break;
    case VT_UI4: view->ulVal = *src.pulVal; break;
    case VT_I8: view->llVal = *src.pllVal; break;
    case VT_UI8: view->ullVal = *src.pullVal; break;
    case VT_INT: view->intVal = *src.pintVal; break;
    case VT_UINT: view->uintVal = *src.puintVal; break;
    case VT_R4: view->fltVal = *src.pfltVal; break;
    case VT_R8: view->dblVal = *src.pdblVal; break;
    case VT_BOOL: view->boolVal = *src.pboolVal; break;
    case VT_ERROR: view->scode = *src.pscode; break;
    case VT_BSTR: view->bstrVal = *src.pbstrVal; break;
    case VT_UNKNOWN: view->punkVal = *src.ppunkVal; break;
    case VT_DISPATCH: view->pdispVal = *src.ppdispVal; break;
    default: return DISP_E_BADVARTYPE;
  }
  view->vt = vt;
  return S_OK;
}

// An intermediate number for the numeric conversions.
struct Number {
  // kind tells which of i, u and d holds the value. The signed default matters, because ToNumber
  // sets only i for signed sources.
  enum Kind { kSigned, kUnsigned, kReal } kind = kSigned;
  int64_t i = 0;
  uint64_t u = 0;
  double d = 0;
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k) {
    char x = a[k], y = b[k];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Tries the words true and false, then a signed integer, then a real, after trimming. " +42 "
// becomes signed 42 and "2.5" becomes real 2.5, while "12abc" is a mismatch because a parse must
// end exactly where the text ends.
HRESULT ParseNumber(BSTR s, Number* n) {
  const std::string text = Utf8FromBstr(s);
  std::string_view t = text;
  while (!t.empty() && IsSpace(t.front())) t.remove_prefix(1);
  while (!t.empty() && IsSpace(t.back())) t.remove_suffix(1);
  if (EqualsIgnoreCase(t, "true") || EqualsIgnoreCase(t, "false")) {
    n->kind = Number::kSigned;
    n->i = EqualsIgnoreCase(t, "true") ? -1 : 0;
    return S_OK;
  }
  // std::from_chars does not accept a leading plus, so it is removed here; a lone "+" then leaves
  // nothing and is a mismatch.
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return DISP_E_TYPEMISMATCH;
  const char* end = t.data() + t.size();
  int64_t i = 0;
  auto r = std::from_chars(t.data(), end, i);
  if (r.ec == std::errc() && r.ptr == end) {
    n->kind = Number::kSigned;
    n->i = i;
    return S_OK;
  }
  double d = 0;
  auto rd = std::from_chars(t.data(), end, d);
  // Checked before the range, so "1e999x" is a mismatch while "1e999" is an overflow.
  if (rd.ptr != end) return DISP_E_TYPEMISMATCH;
  if (rd.ec == std::errc::result_out_of_range) return DISP_E_OVERFLOW;
  if (rd.ec != std::errc()) return DISP_E_TYPEMISMATCH;
  n->kind = Number::kReal;
  n->d = d;
  return S_OK;
}

// Needs a fresh Number, because signed sources set i alone and rely on the default kind. Null,
// error codes, objects and arrays are mismatches.
HRESULT ToNumber(const VARIANT& v, Number* n) {
  switch (v.vt) {
    case VT_EMPTY: n->i = 0; return S_OK;
    case VT_I1: n->i = v.cVal; return S_OK;
    case VT_I2: n->i = v.iVal; return S_OK;
    case VT_I4: n->i = v.lVal; return S_OK;
    case VT_I8: n->i = v.llVal; return S_OK;
    case VT_INT: n->i = v.intVal; return S_OK;
    case VT_BOOL: n->i = v.boolVal != VARIANT_FALSE ? -1 : 0; return S_OK;
    case VT_UI1: n->kind = Number::kUnsigned; n->u = v.bVal; return S_OK;
    case VT_UI2: n->kind = Number::kUnsigned; n->u = v.uiVal; return S_OK;
    case VT_UI4: n->kind = Number::kUnsigned; n->u = v.ulVal; return S_OK;
    case VT_UI8: n->kind = Number::kUnsigned; n->u = v.ullVal; return S_OK;
    case VT_UINT: n->kind = Number::kUnsigned; n->u = v.uintVal; return S_OK;
    case VT_R4: n->kind = Number::kReal; n->d = v.fltVal; return S_OK;
    case VT_R8: n->kind = Number::kReal; n->d = v.dblVal; return S_OK;
    case VT_BSTR: return ParseNumber(v.bstrVal, n);
    default: return DISP_E_TYPEMISMATCH;
  }
}

// The number as an integer in [lo, hi]; reals round half to even.
HRESULT ToInteger(const Number& n, long double lo, long double hi, bool isUnsigned, int64_t* si, uint64_t* ui) {
  switch (n.kind) {
    case Number::kSigned:
      if (isUnsigned) {
        // The sign is tested before the cast, which would turn -1 into a huge unsigned value.
        if (n.i < 0 || static_cast<long double>(n.i) > hi) return DISP_E_OVERFLOW;
        *ui = static_cast<uint64_t>(n.i);
      } else {
        if (static_cast<long double>(n.i) < lo || static_cast<long double>(n.i) > hi) return DISP_E_OVERFLOW;
        *si = n.i;
      }
      return S_OK;
    case Number::kUnsigned:
      if (static_cast<long double>(n.u) > hi) return DISP_E_OVERFLOW;
      if (isUnsigned) {
        *ui = n.u;
      } else {
        *si = static_cast<int64_t>(n.u);
      }
      return S_OK;
    case Number::kReal: {
      // NaN compares false with both bounds, so without this test it would pass the range check
      // and reach a cast that is undefined for it.
      if (std::isnan(n.d)) return DISP_E_OVERFLOW;
      // Rounding comes before the range check: for VT_UI1, 255.4 becomes 255 and fits, while 255.5
      // becomes 256 and overflows. In the default rounding mode 2.5 gives 2 and 3.5 gives 4.
      const long double r = std::nearbyint(static_cast<long double>(n.d));
      if (r < lo || r > hi) return DISP_E_OVERFLOW;
      if (isUnsigned) {
        *ui = static_cast<uint64_t>(r);
      } else {
        *si = static_cast<int64_t>(r);
      }
      return S_OK;
    }
  }
  return DISP_E_TYPEMISMATCH;
}

double ToReal(const Number& n) {
  switch (n.kind) {
    case Number::kSigned: return static_cast<double>(n.i);
    case Number::kUnsigned: return static_cast<double>(n.u);
    case Number::kReal: return n.d;
  }
  return 0;
}

// Supplies the limits of T to ToInteger and narrows the answer. The narrowing loses nothing,
// because the value has been checked against those limits by then.
template <class T>
HRESULT ToIntegerOf(const Number& n, T* out) {
  constexpr bool isUnsigned = !std::numeric_limits<T>::is_signed;
  int64_t si = 0;
  uint64_t ui = 0;
  HRESULT hr = ToInteger(n, static_cast<long double>(std::numeric_limits<T>::min()),
                         static_cast<long double>(std::numeric_limits<T>::max()), isUnsigned, &si, &ui);
  if (FAILED(hr)) return hr;
  *out = isUnsigned ? static_cast<T>(ui) : static_cast<T>(si);
  return S_OK;
}

// The type stays VT_EMPTY until a value has been stored, so a failed conversion leaves nothing in
// out to release.
HRESULT NumberToVariant(const Number& n, VARTYPE vt, VARIANT* out) {
  VariantInit(out);
  HRESULT hr = S_OK;
  switch (vt) {
    case VT_I1: hr = ToIntegerOf(n, &out->cVal); break;
    case VT_UI1: hr = ToIntegerOf(n, &out->bVal); break;
    case VT_I2: hr = ToIntegerOf(n, &out->iVal); break;
    case VT_UI2: hr = ToIntegerOf(n, &out->uiVal); break;
    case VT_I4: hr = ToIntegerOf(n, &out->lVal); break;
    case VT_UI4: hr = ToIntegerOf(n, &out->ulVal); break;
    case VT_I8: hr = ToIntegerOf(n, &out->llVal); break;
    case VT_UI8: hr = ToIntegerOf(n, &out->ullVal); break;
    case VT_INT: hr = ToIntegerOf(n, &out->intVal); break;
    case VT_UINT: hr = ToIntegerOf(n, &out->uintVal); break;
    case VT_R8: out->dblVal = ToReal(n); break;
    case VT_R4: {
      const double d = ToReal(n);
      // A finite value beyond the float range, such as 1e39, is an overflow, while infinity and
      // NaN pass through.
      if (std::isfinite(d) && std::fabs(d) > FLT_MAX) return DISP_E_OVERFLOW;
      out->fltVal = static_cast<float>(d);
      break;
    }
    case VT_BOOL: {
      // Compared without rounding, so 0.4 is true although it converts to the integer 0.
      const bool nonZero = n.kind == Number::kSigned ? n.i != 0 : n.kind == Number::kUnsigned ? n.u != 0 : n.d != 0;
      out->boolVal = nonZero ? VARIANT_TRUE : VARIANT_FALSE;
      break;
    }
    default: return DISP_E_TYPEMISMATCH;
  }
  if (FAILED(hr)) return hr;
  out->vt = vt;
  return S_OK;
}

// Booleans are taken out before the numeric path so that VARIANT_ALPHABOOL can choose words over
// digits. Null and objects fail in ToNumber with a mismatch.
HRESULT ToString(const VARIANT& v, uint16_t flags, VARIANT* out) {
  VariantInit(out);
  std::string text;
  if (v.vt == VT_EMPTY) {
    // An empty string.
  } else if (v.vt == VT_BOOL) {
    const bool value = v.boolVal != VARIANT_FALSE;
    text = (flags & VARIANT_ALPHABOOL) != 0 ? (value ? "True" : "False") : (value ? "-1" : "0");
  } else {
    Number n;
    HRESULT hr = ToNumber(v, &n);
    if (FAILED(hr)) return hr;
    char buffer[64];
    if (n.kind == Number::kSigned) {
      std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(n.i));
    } else if (n.kind == Number::kUnsigned) {
      std::snprintf(buffer, sizeof buffer, "%llu", static_cast<unsigned long long>(n.u));
    } else {
      // Seven digits hide the widening of a float: 0.1f held as a double would print as
      // 0.100000001490116 with fifteen, but prints as 0.1 here.
      std::snprintf(buffer, sizeof buffer, v.vt == VT_R4 ? "%.7G" : "%.15G", n.d);
    }
    text = buffer;
  }
  BSTR s = SysAllocStringFromUtf8(text);
  if (s == nullptr) return E_OUTOFMEMORY;
  out->vt = VT_BSTR;
  out->bstrVal = s;
  return S_OK;
}

// Asks the object for the wanted interface, so the result owns the reference QueryInterface adds
// and the source keeps its own. A null pointer converts to a null pointer of the new type.
HRESULT ToObject(const VARIANT& v, VARTYPE vt, VARIANT* out) {
  VariantInit(out);
  if (v.vt != VT_UNKNOWN && v.vt != VT_DISPATCH) return DISP_E_TYPEMISMATCH;
  IUnknown* object = v.vt == VT_UNKNOWN ? v.punkVal : static_cast<IUnknown*>(v.pdispVal);
  void* result = nullptr;
  if (object != nullptr) {
    if (FAILED(object->QueryInterface(vt == VT_UNKNOWN ? IID_IUnknown : IID_IDispatch, &result))) {
      return DISP_E_TYPEMISMATCH;
    }
  }
  out->vt = vt;
  if (vt == VT_UNKNOWN) {
    out->punkVal = static_cast<IUnknown*>(result);
  } else {
    out->pdispVal = static_cast<IDispatch*>(result);
  }
  return S_OK;
}

// Leaves out VT_ERROR, which ToNumber and NumberToVariant do not handle.
bool IsNumericType(VARTYPE vt) { return IsScalarType(vt) && vt != VT_ERROR; }

}  // namespace

// Overwrites without releasing, so it suits fresh or already emptied variants; one that owns
// something needs VariantClear.
void VariantInit(VARIANT* v) {
  if (v == nullptr) return;
  v->vt = VT_EMPTY;
  v->wReserved1 = v->wReserved2 = v->wReserved3 = 0;
  v->ullVal = 0;
}

HRESULT VariantClear(VARIANT* v) {
  if (v == nullptr) return E_INVALIDARG;
  if (!IsValidType(v->vt)) return DISP_E_BADVARTYPE;
  // A by-ref variant owns nothing, so it is only reset to empty.
  if ((v->vt & VT_BYREF) == 0) {
    if ((v->vt & VT_ARRAY) != 0) {
      // When the array cannot be destroyed the variant is left as it is, so the caller still holds
      // the array.
      HRESULT hr = SafeArrayDestroy(v->parray);
      if (FAILED(hr)) return hr;
    } else if (v->vt == VT_BSTR) {
      SysFreeString(v->bstrVal);
    } else if (v->vt == VT_UNKNOWN) {
      if (v->punkVal != nullptr) v->punkVal->Release();
    } else if (v->vt == VT_DISPATCH) {
      if (v->pdispVal != nullptr) v->pdispVal->Release();
    }
  }
  VariantInit(v);
  return S_OK;
}

// Builds the whole new value before touching dest, so a failed copy leaves dest unchanged. A
// by-ref source is copied as the same pointer; VariantCopyInd is the call that follows the
// pointer.
HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
  if (dest == nullptr || src == nullptr) return E_INVALIDARG;
  if (dest == src) return S_OK;
  if (!IsValidType(src->vt)) return DISP_E_BADVARTYPE;
  VARIANT copy = *src;
  if ((src->vt & VT_BYREF) == 0) {
    if ((src->vt & VT_ARRAY) != 0) {
      if ((src->vt & VT_TYPEMASK) != VT_UI1) return DISP_E_BADVARTYPE;
      HRESULT hr = CopyArray(src->parray, &copy.parray);
      if (FAILED(hr)) return hr;
    } else if (src->vt == VT_BSTR && src->bstrVal != nullptr) {
      // Copies by stored length, so null characters inside the string survive.
      copy.bstrVal = SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal));
      if (copy.bstrVal == nullptr) return E_OUTOFMEMORY;
    } else if (src->vt == VT_UNKNOWN && src->punkVal != nullptr) {
      src->punkVal->AddRef();
    } else if (src->vt == VT_DISPATCH && src->pdispVal != nullptr) {
      src->pdispVal->AddRef();
    }
  }
  HRESULT hr = VariantClear(dest);
  if (FAILED(hr)) {
    // dest could not be emptied, so the new value has no owner and is released here.
    VariantClear(&copy);
    return hr;
  }
  *dest = copy;
  return S_OK;
}

// Gives dest its own data in place of a pointer: a by-ref VT_BSTR arrives as a plain VT_BSTR with
// a newly allocated string.
HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src) {
  if (dest == nullptr || src == nullptr) return E_INVALIDARG;
  if (!IsValidType(src->vt)) return DISP_E_BADVARTYPE;
  VARIANT view;
  HRESULT hr = Dereference(*src, &view);
  if (FAILED(hr)) return hr;
  if (dest == src) {
    VARIANT copy;
    VariantInit(&copy);
    hr = VariantCopy(&copy, &view);
    if (FAILED(hr)) return hr;
    *dest = copy;  // the by-ref original owned nothing
    return S_OK;
  }
  return VariantCopy(dest, &view);
}

HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, uint16_t flags, VARTYPE vt) {
  if (dest == nullptr || src == nullptr) return E_INVALIDARG;
  if (!IsValidType(src->vt) || ((vt & VT_BYREF) == 0 && !IsValidType(vt))) return DISP_E_BADVARTYPE;
  // A by-ref target is a mismatch rather than a bad type, which is why the check above lets it
  // past.
  if ((vt & VT_BYREF) != 0) return DISP_E_TYPEMISMATCH;
  VARIANT view;
  HRESULT hr = Dereference(*src, &view);
  if (FAILED(hr)) return hr;

  VARIANT result;
  VariantInit(&result);
  // An equal type needs only a copy. This is also the only branch through which arrays and
  // VT_ERROR values can succeed as the target type.
  if (view.vt == vt) {
    hr = VariantCopy(&result, &view);
  } else if (vt == VT_EMPTY) {
    hr = S_OK;
  } else if (vt == VT_NULL) {
    if (view.vt != VT_EMPTY) return DISP_E_TYPEMISMATCH;
    result.vt = VT_NULL;
  } else if (vt == VT_BSTR) {
    hr = ToString(view, flags, &result);
  } else if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
    hr = ToObject(view, vt, &result);
  } else if (IsNumericType(vt)) {
    // Two steps, each of which can fail: the string "300" parses to 300, then overflows VT_UI1,
    // whose limit is 255, and dest keeps its old value.
    Number n;
    hr = ToNumber(view, &n);
    if (SUCCEEDED(hr)) hr = NumberToVariant(n, vt, &result);
  } else {
    hr = DISP_E_TYPEMISMATCH;
  }
  if (FAILED(hr)) return hr;

  // dest may be src: clear only once the result is made.
  hr = VariantClear(dest);
  if (FAILED(hr)) {
    VariantClear(&result);
    return hr;
  }
  *dest = result;
  return S_OK;
}

}  // namespace platform
