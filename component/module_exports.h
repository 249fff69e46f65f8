// What the module exports, for hosts that link it or load it by name.
#pragma once

#include "platform/guid.h"
#include "platform/types.h"

namespace component {

inline constexpr const char16_t* kProgId = u"NorvOGMFile3.OGMFile3.1";
inline constexpr const char16_t* kVersionIndependentProgId = u"NorvOGMFile3.OGMFile3";

}  // namespace component

extern "C" {

// The class factory of a class the module serves, asked for iid.
__attribute__((visibility("default"))) platform::HRESULT DllGetClassObject(const platform::GUID* clsid,
                                                                           const platform::GUID* iid,
                                                                           void** object);
// S_OK when no object and no server lock of the module is alive.
__attribute__((visibility("default"))) platform::HRESULT DllCanUnloadNow();
// Enters the class and its ProgIDs into the class registry, or removes them.
__attribute__((visibility("default"))) platform::HRESULT DllRegisterServer();
__attribute__((visibility("default"))) platform::HRESULT DllUnregisterServer();

}  // extern "C"
