#include "platform/inproc_server.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

namespace platform {

namespace {

std::mutex& ModulesMutex() {
  static std::mutex mutex;
  return mutex;
}

// Modules loaded so far, by the path they were asked for under.
std::map<std::string, GetClassObjectFunction>& LoadedModules() {
  static std::map<std::string, GetClassObjectFunction> modules;
  return modules;
}

std::string LoaderMessage() {
  const char* text = dlerror();
  return text != nullptr ? text : "unknown error";
}

}  // namespace

HRESULT LoadServerModule(const std::string& path, GetClassObjectFunction* entry, std::string* why) {
  *entry = nullptr;
  // One load at a time: dlerror() is per thread, but two threads loading the
  // same module should find one entry point, not race to store two.
  std::lock_guard<std::mutex> lock(ModulesMutex());
  auto& modules = LoadedModules();
  if (auto it = modules.find(path); it != modules.end()) {
    *entry = it->second;
    return S_OK;
  }
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    *why = LoaderMessage();
    return CO_E_DLLNOTFOUND;
  }
  dlerror();
  void* symbol = dlsym(handle, "DllGetClassObject");
  if (symbol == nullptr) {
    *why = path + ": no DllGetClassObject (" + LoaderMessage() + ")";
    dlclose(handle);
    return CO_E_ERRORINDLL;
  }
  // The handle is kept open for good: the module stays loaded.
  auto function = reinterpret_cast<GetClassObjectFunction>(symbol);
  modules.emplace(path, function);
  *entry = function;
  return S_OK;
}

}  // namespace platform
