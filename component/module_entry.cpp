// The loadable module: the component's code with its exports
// (DllGetClassObject, DllCanUnloadNow, DllRegisterServer,
// DllUnregisterServer) from module.cpp.
#include "norvogmfile3/module.h"
