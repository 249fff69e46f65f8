// The failures the component reports. A failing member returns one of the
// HRESULTs below and leaves the message beside it as the calling thread's
// error information (GetErrorInfo, then IErrorInfo::GetDescription), with
// the source "NorvOGMFile3.OGMFile3.1" and the interface IID_IOGMFile3.
// Members may also return the platform's own codes (E_POINTER, E_NOTIMPL,
// E_NOINTERFACE, ...) without error information.
#pragma once

#include <cstdint>
#include <iterator>

#include "types.h"

namespace component {

using platform::HRESULT;

inline constexpr HRESULT NORV_E_UNEXPECTED = static_cast<HRESULT>(0x80040300);
inline constexpr HRESULT NORV_E_MEMORY = static_cast<HRESULT>(0x80040302);
inline constexpr HRESULT NORV_E_FILE_FORMAT = static_cast<HRESULT>(0x80040304);
inline constexpr HRESULT NORV_E_VIDEO_FORMAT = static_cast<HRESULT>(0x80040305);
inline constexpr HRESULT NORV_E_INVALID_OPERATION = static_cast<HRESULT>(0x80040307);
inline constexpr HRESULT NORV_E_INVALID_ARGUMENT = static_cast<HRESULT>(0x80040308);
inline constexpr HRESULT NORV_E_CONTROL_NOT_INSTALLED = static_cast<HRESULT>(0x80040309);
inline constexpr HRESULT NORV_E_OPEN_CANCELLED = static_cast<HRESULT>(0x8004030E);

// The component's own error codes, which name the rows of the table; a
// host sees only the HRESULTs.
enum ErrorCode : int32_t {
  kErrorNone = 0,
  kErrorMemory = 2,
  kErrorFileFormat = 4,
  kErrorVideoFormat = 5,
  kErrorInvalidOperation = 7,
  kErrorInvalidArgument = 8,
  kErrorControlNotInstalled = 9,
  kErrorOpenCancelled = 60,
};

struct ErrorEntry {
  int32_t code;
  HRESULT hr;
  const char* name;         // the HRESULT's name above; "S_OK" for success
  const char16_t* message;  // the error information's description; null for success
};

// Every result the component reports with error information, and success.
inline constexpr ErrorEntry kErrorTable[] = {
    {kErrorNone, platform::S_OK, "S_OK", nullptr},
    {kErrorMemory, NORV_E_MEMORY, "NORV_E_MEMORY", u"Memory error."},
    {kErrorFileFormat, NORV_E_FILE_FORMAT, "NORV_E_FILE_FORMAT", u"File format error."},
    {kErrorVideoFormat, NORV_E_VIDEO_FORMAT, "NORV_E_VIDEO_FORMAT", u"Video format unsupported."},
    {kErrorInvalidOperation, NORV_E_INVALID_OPERATION, "NORV_E_INVALID_OPERATION", u"Invalid operation."},
    {kErrorInvalidArgument, NORV_E_INVALID_ARGUMENT, "NORV_E_INVALID_ARGUMENT", u"Invalid argument."},
    {kErrorControlNotInstalled, NORV_E_CONTROL_NOT_INSTALLED, "NORV_E_CONTROL_NOT_INSTALLED",
     u"Control not installed."},
    {kErrorOpenCancelled, NORV_E_OPEN_CANCELLED, "NORV_E_OPEN_CANCELLED", u"File Open is cancelled"},
    // Every other code.
    {-1, NORV_E_UNEXPECTED, "NORV_E_UNEXPECTED", u"Unexpected error."},
};

// The row of a component error code; an unlisted one (a negative one too)
// gives NORV_E_UNEXPECTED.
constexpr ErrorEntry LookUpError(int32_t code) {
  for (const ErrorEntry& e : kErrorTable) {
    if (e.code == code && code >= 0) return e;
  }
  return kErrorTable[std::size(kErrorTable) - 1];
}

// The row of a result a member returned, or null for one not in the table
// (a platform code such as E_POINTER).
constexpr const ErrorEntry* FindError(HRESULT hr) {
  for (const ErrorEntry& e : kErrorTable) {
    if (e.hr == hr) return &e;
  }
  return nullptr;
}

// The name of a result: the table's, the platform's common ones, or
// nullptr.
constexpr const char* ErrorName(HRESULT hr) {
  if (const ErrorEntry* e = FindError(hr)) return e->name;
  switch (static_cast<uint32_t>(hr)) {
    case 0x00000001u: return "S_FALSE";
    case 0x8000FFFFu: return "E_UNEXPECTED";
    case 0x80004001u: return "E_NOTIMPL";
    case 0x80004002u: return "E_NOINTERFACE";
    case 0x80004003u: return "E_POINTER";
    case 0x80004004u: return "E_ABORT";
    case 0x80004005u: return "E_FAIL";
    case 0x8007000Eu: return "E_OUTOFMEMORY";
    case 0x80070057u: return "E_INVALIDARG";
    case 0x80040110u: return "CLASS_E_NOAGGREGATION";
    case 0x80040111u: return "CLASS_E_CLASSNOTAVAILABLE";
    case 0x80040154u: return "REGDB_E_CLASSNOTREG";
    case 0x800401F8u: return "CO_E_DLLNOTFOUND";
    case 0x800401F9u: return "CO_E_ERRORINDLL";
    case 0x80040200u: return "CONNECT_E_NOCONNECTION";
    case 0x80040202u: return "CONNECT_E_CANNOTCONNECT";
    default: return nullptr;
  }
}

}  // namespace component
