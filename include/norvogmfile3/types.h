// Basic types and result codes of the platform's component model.
#pragma once

#include <cstdint>

namespace platform {

using HRESULT = int32_t;
using VARTYPE = uint16_t;

inline constexpr HRESULT S_OK = 0;
// A success code too: being non-negative, it passes SUCCEEDED. A caller that needs the yes/no
// answer, as from DllCanUnloadNow, has to compare with S_OK itself.
inline constexpr HRESULT S_FALSE = 1;
// The failure codes have bit 31 set and do not fit int32_t as written, hence the casts. The stored
// values are negative, which is what SUCCEEDED and FAILED test.
inline constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFF);
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001);
// The codes of the form 0x8007xxxx carry FACILITY_WIN32, with a system error number in the low
// word: here 0x000E, 14.
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
inline constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004);
inline constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005);
inline constexpr HRESULT E_HANDLE = static_cast<HRESULT>(0x80070006);

// Dispatch (automation) errors.
inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = static_cast<HRESULT>(0x80020001);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003);
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = static_cast<HRESULT>(0x80020004);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = static_cast<HRESULT>(0x80020006);
inline constexpr HRESULT DISP_E_NONAMEDARGS = static_cast<HRESULT>(0x80020007);
inline constexpr HRESULT DISP_E_BADVARTYPE = static_cast<HRESULT>(0x80020008);
inline constexpr HRESULT DISP_E_EXCEPTION = static_cast<HRESULT>(0x80020009);
inline constexpr HRESULT DISP_E_OVERFLOW = static_cast<HRESULT>(0x8002000A);
inline constexpr HRESULT DISP_E_BADINDEX = static_cast<HRESULT>(0x8002000B);
inline constexpr HRESULT DISP_E_UNKNOWNLCID = static_cast<HRESULT>(0x8002000C);
inline constexpr HRESULT DISP_E_ARRAYISLOCKED = static_cast<HRESULT>(0x8002000D);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = static_cast<HRESULT>(0x8002000E);
inline constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = static_cast<HRESULT>(0x8002000F);
inline constexpr HRESULT DISP_E_BADCALLEE = static_cast<HRESULT>(0x80020010);
inline constexpr HRESULT DISP_E_NOTACOLLECTION = static_cast<HRESULT>(0x80020011);

// Type information errors.
inline constexpr HRESULT TYPE_E_LIBNOTREGISTERED = static_cast<HRESULT>(0x8002801D);
inline constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = static_cast<HRESULT>(0x8002802B);

// Class objects and registration.
inline constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111);
inline constexpr HRESULT REGDB_E_READREGDB = static_cast<HRESULT>(0x80040150);
inline constexpr HRESULT REGDB_E_WRITEREGDB = static_cast<HRESULT>(0x80040151);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154);
inline constexpr HRESULT CO_E_CLASSSTRING = static_cast<HRESULT>(0x800401F3);
// The module serving a class cannot be loaded, or it has no class object
// entry point.
inline constexpr HRESULT CO_E_DLLNOTFOUND = static_cast<HRESULT>(0x800401F8);
inline constexpr HRESULT CO_E_ERRORINDLL = static_cast<HRESULT>(0x800401F9);
// The interface facility reuses codes: the self-registration errors share
// their values with the connection-point ones.
inline constexpr HRESULT SELFREG_E_TYPELIB = static_cast<HRESULT>(0x80040200);
inline constexpr HRESULT SELFREG_E_CLASS = static_cast<HRESULT>(0x80040201);

// Connection points.
inline constexpr HRESULT CONNECT_E_NOCONNECTION = static_cast<HRESULT>(0x80040200);
// Equal to SELFREG_E_CLASS, so only the call that returned the value tells which is meant, and one
// switch cannot have a case for both.
inline constexpr HRESULT CONNECT_E_ADVISELIMIT = static_cast<HRESULT>(0x80040201);
inline constexpr HRESULT CONNECT_E_CANNOTCONNECT = static_cast<HRESULT>(0x80040202);
inline constexpr HRESULT CONNECT_E_OVERRIDDEN = static_cast<HRESULT>(0x80040203);

// Builds a result code from its severity (0 or 1), facility and code.
inline constexpr uint32_t FACILITY_NULL = 0;
inline constexpr uint32_t FACILITY_DISPATCH = 2;
inline constexpr uint32_t FACILITY_ITF = 4;
inline constexpr uint32_t FACILITY_WIN32 = 7;
// Facility is cut to 13 bits and code to 16, so neither can spill into its neighbour. Severity is
// not masked, but the shift keeps only its lowest bit. MAKE_HRESULT(1, 7, 0x57) joins 0x80000000,
// 0x00070000 and 0x57 into 0x80070057, E_INVALIDARG.
inline constexpr HRESULT MAKE_HRESULT(uint32_t severity, uint32_t facility, uint32_t code) {
  return static_cast<HRESULT>((severity << 31) | ((facility & 0x1FFF) << 16) | (code & 0xFFFF));
}
// The cast to unsigned keeps the shift from copying the sign bit downwards; the mask then drops
// the severity bit. E_INVALIDARG shifts to 0x8007 and gives 7.
inline constexpr uint32_t HRESULT_FACILITY(HRESULT hr) { return (static_cast<uint32_t>(hr) >> 16) & 0x1FFF; }
// Not unique without the facility: E_ACCESSDENIED and DISP_E_TYPEMISMATCH both give 5.
inline constexpr uint32_t HRESULT_CODE(HRESULT hr) { return static_cast<uint32_t>(hr) & 0xFFFF; }

// Tests the sign alone, so S_FALSE counts as success.
inline constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
inline constexpr bool FAILED(HRESULT hr) { return hr < 0; }

using SCODE = int32_t;

// 16-bit boolean: all bits set for true.
using VARIANT_BOOL = int16_t;
// As -1 this is 0xFFFF in 16 bits. A C++ true converts to 1, which is not equal to it, so testing
// against VARIANT_FALSE is the comparison that accepts both.
inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

// Dispatch identifiers, locales and call kinds.
using DISPID = int32_t;
using MEMBERID = DISPID;
using LCID = uint32_t;
inline constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
inline constexpr LCID LOCALE_NEUTRAL = 0x0000;

inline constexpr DISPID DISPID_UNKNOWN = -1;
// Zero is a real identifier, the object's default member, so "no member" has to be tested as
// DISPID_UNKNOWN.
inline constexpr DISPID DISPID_VALUE = 0;
// Names the argument that holds the new value in a property put.
inline constexpr DISPID DISPID_PROPERTYPUT = -3;
inline constexpr MEMBERID MEMBERID_NIL = DISPID_UNKNOWN;

// The call kinds are bits and may be combined: a caller that cannot tell a method from a property
// read passes 1 | 2 = 3. Test them with &, not ==.
inline constexpr uint16_t DISPATCH_METHOD = 1;
inline constexpr uint16_t DISPATCH_PROPERTYGET = 2;
inline constexpr uint16_t DISPATCH_PROPERTYPUT = 4;
inline constexpr uint16_t DISPATCH_PROPERTYPUTREF = 8;

// Server contexts for class lookups; only in-process servers exist here.
using CLSCTX = uint32_t;
inline constexpr CLSCTX CLSCTX_INPROC_SERVER = 1;
inline constexpr CLSCTX CLSCTX_INPROC_HANDLER = 2;
inline constexpr CLSCTX CLSCTX_LOCAL_SERVER = 4;
inline constexpr CLSCTX CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;

// Variant types. The low 12 bits name the type; VT_ARRAY and VT_BYREF are
// flags combined with it.
inline constexpr VARTYPE VT_EMPTY = 0;
inline constexpr VARTYPE VT_NULL = 1;
inline constexpr VARTYPE VT_I2 = 2;
inline constexpr VARTYPE VT_I4 = 3;
inline constexpr VARTYPE VT_R4 = 4;
inline constexpr VARTYPE VT_R8 = 5;
inline constexpr VARTYPE VT_BSTR = 8;
inline constexpr VARTYPE VT_DISPATCH = 9;
// Holds an SCODE. Automation callers also pass it with DISP_E_PARAMNOTFOUND to stand for an
// omitted optional argument.
inline constexpr VARTYPE VT_ERROR = 10;
inline constexpr VARTYPE VT_BOOL = 11;
inline constexpr VARTYPE VT_VARIANT = 12;
inline constexpr VARTYPE VT_UNKNOWN = 13;
inline constexpr VARTYPE VT_I1 = 16;
inline constexpr VARTYPE VT_UI1 = 17;
inline constexpr VARTYPE VT_UI2 = 18;
inline constexpr VARTYPE VT_UI4 = 19;
inline constexpr VARTYPE VT_I8 = 20;
inline constexpr VARTYPE VT_UI8 = 21;
// A type code distinct from VT_I4, so code that switches on the type needs a case for each.
inline constexpr VARTYPE VT_INT = 22;
inline constexpr VARTYPE VT_UINT = 23;
// Combined with the element type: a byte array is VT_ARRAY | VT_UI1 = 0x2011.
inline constexpr VARTYPE VT_ARRAY = 0x2000;
inline constexpr VARTYPE VT_BYREF = 0x4000;
// Strips the flags: 0x2011 gives 0x11, VT_UI1. The result no longer tells an array or a reference
// from a plain value, so the flags have to be checked separately.
inline constexpr VARTYPE VT_TYPEMASK = 0x0FFF;

}  // namespace platform
