// Loading in-process server modules for the class registry: each module
// is opened once, its DllGetClassObject looked up once, and it is never
// unloaded (objects it made may live until the process ends, and the
// libraries it brings in are not all made to be unloaded).
#pragma once

#include <string>

#include "norvogmfile3/guid.h"
#include "norvogmfile3/types.h"

namespace platform {

using GetClassObjectFunction = HRESULT (*)(const GUID* clsid, const GUID* iid, void** object);

// The module's class object entry point; on failure CO_E_DLLNOTFOUND (the
// module cannot be loaded) or CO_E_ERRORINDLL (it has no such export), with
// the loader's message in *why. Thread-safe.
HRESULT LoadServerModule(const std::string& path, GetClassObjectFunction* entry, std::string* why);

}  // namespace platform
