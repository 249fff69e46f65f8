// What the module NorvOGMFile3.so exports, and its class's names. A host
// dlopens the module and looks the four functions up by name (the types
// below); a host that links the module may call them directly.
#pragma once

#include "guid.h"
#include "types.h"

namespace component {

inline constexpr const char16_t* kProgId = u"NorvOGMFile3.OGMFile3.1";
inline constexpr const char16_t* kVersionIndependentProgId = u"NorvOGMFile3.OGMFile3";

// The class factory of a class the module serves, asked for iid
// (IID_IClassFactory): CLASS_E_CLASSNOTAVAILABLE for another class.
using DllGetClassObjectFn = platform::HRESULT (*)(const platform::GUID* clsid, const platform::GUID* iid,
                                                  void** object);
// S_OK when no object and no server lock of the module is alive, else
// S_FALSE.
using DllCanUnloadNowFn = platform::HRESULT (*)();
// Enters the class and its ProgIDs into the class registry, or removes
// them.
using DllRegisterServerFn = platform::HRESULT (*)();
using DllUnregisterServerFn = platform::HRESULT (*)();

}  // namespace component

extern "C" {

__attribute__((visibility("default"))) platform::HRESULT DllGetClassObject(const platform::GUID* clsid,
                                                                           const platform::GUID* iid,
                                                                           void** object);
__attribute__((visibility("default"))) platform::HRESULT DllCanUnloadNow();
__attribute__((visibility("default"))) platform::HRESULT DllRegisterServer();
__attribute__((visibility("default"))) platform::HRESULT DllUnregisterServer();

}  // extern "C"
