// The process-wide class registry: which factory makes each class, under
// which ProgIDs. It stands in for the system registry and the class table
// together; only in-process servers exist. All functions are thread-safe.
#pragma once

#include <cstdint>

#include "class_factory.h"
#include "guid.h"
#include "types.h"
#include "unknown.h"
#include "wide_string.h"

namespace platform {

// Registers (or re-registers, replacing the old entry) class clsid made by
// factory, which the registry keeps a reference on. progId is the
// version-dependent ProgID ("Module.Class.1"), versionIndependentProgId the
// other ("Module.Class"); either may be null. Both then lead to clsid
// (ProgIDs compare without regard to ASCII case). E_INVALIDARG for a null
// factory or an empty ProgID.
HRESULT RegisterClassObject(REFCLSID clsid, IClassFactory* factory, const WCHAR* progId,
                            const WCHAR* versionIndependentProgId);
// The same with a factory made from a creator function (CreateClassFactory).
HRESULT RegisterClassCreator(REFCLSID clsid, CreatorFunction creator, const WCHAR* progId,
                             const WCHAR* versionIndependentProgId);
// Registers (or re-registers) class clsid as served by the in-process
// server module at modulePath: a shared library exporting
//   HRESULT DllGetClassObject(const GUID* clsid, const GUID* iid, void** object).
// Nothing is loaded here. The first CoGetClassObject or CoCreateInstance of
// the class loads the module (once for all the classes it serves; it then
// stays loaded for the life of the process) and keeps the factory it hands
// out, so that later requests cost what those of any other class do. A
// module that cannot be loaded gives CO_E_DLLNOTFOUND, one without the
// export CO_E_ERRORINDLL, and the thread's error information then says why
// (the loader's own message); the next request tries again. E_INVALIDARG
// for a null or empty path.
HRESULT RegisterClassModule(REFCLSID clsid, const char* modulePath);
// Removes the class and its ProgIDs, releasing the factory.
// REGDB_E_CLASSNOTREG when it is not registered.
HRESULT RevokeClassObject(REFCLSID clsid);

// The class's version-dependent ProgID (its version-independent one when it
// has no other), in task memory: the caller frees *progId with
// CoTaskMemFree. REGDB_E_CLASSNOTREG for an unknown class or one without
// ProgIDs; *progId is null on failure.
HRESULT ProgIDFromCLSID(REFCLSID clsid, WCHAR** progId);
// Either ProgID of a class, or a "{...}" class identifier string.
// CO_E_CLASSSTRING when nothing matches (*clsid is then GUID_NULL).
HRESULT CLSIDFromProgID(const WCHAR* progId, CLSID* clsid);

// A counted reference to the class's factory, as interface iid.
// REGDB_E_CLASSNOTREG for an unknown class or a context without
// CLSCTX_INPROC_SERVER / CLSCTX_INPROC_HANDLER.
HRESULT CoGetClassObject(REFCLSID clsid, CLSCTX context, REFIID iid, void** object);
// A new object of the class through its factory's CreateInstance; outer is
// passed on unchanged (aggregation is the class's business).
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, CLSCTX context, REFIID iid, void** object);

}  // namespace platform
