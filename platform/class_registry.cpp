#include "norvogmfile3/class_registry.h"

#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/error_info.h"
#include "platform/inproc_server.h"
#include "norvogmfile3/task_memory.h"

namespace platform {

namespace {

// A registered entry has a factory, a modulePath, or, once the module's factory has been kept,
// both.
struct ClassEntry {
  // Null for a class served by a module that has not been loaded yet.
  ComPtr<IClassFactory> factory;
  std::u16string progId;
  std::u16string versionIndependentProgId;
  // The module serving the class; empty for a factory registered in process.
  std::string modulePath;
};

// ProgIDs are looked up without regard to ASCII case.
std::u16string FoldCase(std::u16string_view s) {
  // Names are folded both when stored and when looked up, so "My.App" and "MY.APP" share the key
  // "my.app"; letters outside A to Z must match exactly.
  std::u16string folded(s);
  for (auto& c : folded) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return folded;
}

class Registry {
 public:
  static Registry& Instance() {
    static Registry registry;
    return registry;
  }

  // The entry (or nothing) that leaves the registry is returned so that its
  // factory is released outside the lock.
  ClassEntry Register(REFCLSID clsid, ClassEntry entry) {
    std::lock_guard lock(mutex_);
    // Removing the class first also drops its former ProgIDs; otherwise a name the new entry lacks
    // would still lead to it.
    ClassEntry old = RemoveLocked(clsid);
    // A name held by another class is overwritten, so the latest registration wins.
    for (const auto* id : {&entry.progId, &entry.versionIndependentProgId}) {
      if (!id->empty()) progIds_[FoldCase(*id)] = clsid;
    }
    classes_[clsid] = std::move(entry);
    return old;
  }

  bool Revoke(REFCLSID clsid, ClassEntry* old) {
    std::lock_guard lock(mutex_);
    if (classes_.find(clsid) == classes_.end()) return false;
    *old = RemoveLocked(clsid);
    return true;
  }

  bool Find(REFCLSID clsid, ClassEntry* out) {
    std::lock_guard lock(mutex_);
    // The copy takes its own reference, so the factory stays alive for the caller even if another
    // thread revokes the class.
    auto it = classes_.find(clsid);
    if (it == classes_.end()) return false;
    *out = it->second;
    return true;
  }

  // Keeps the factory a module handed out for its class, unless the class
  // was registered anew meanwhile; the factory to use is returned (another
  // thread's, when it was quicker).
  ComPtr<IClassFactory> KeepModuleFactory(REFCLSID clsid, const std::string& modulePath,
                                          ComPtr<IClassFactory> factory) {
    std::lock_guard lock(mutex_);
    auto it = classes_.find(clsid);
    // A missing entry or another path means the class was revoked or replaced while the module was
    // loading; the factory then serves this one request and is not kept.
    if (it == classes_.end() || it->second.modulePath != modulePath) return factory;
    if (!it->second.factory) it->second.factory = factory;
    return it->second.factory;
  }

  bool FindProgId(std::u16string_view progId, CLSID* clsid) {
    std::lock_guard lock(mutex_);
    auto it = progIds_.find(FoldCase(progId));
    if (it == progIds_.end()) return false;
    *clsid = it->second;
    return true;
  }

 private:
  // The caller must hold mutex_, which one thread cannot lock twice. An unknown class gives an
  // empty entry.
  ClassEntry RemoveLocked(REFCLSID clsid) {
    auto it = classes_.find(clsid);
    if (it == classes_.end()) return {};
    ClassEntry old = std::move(it->second);
    classes_.erase(it);
    // A ProgID taken over by a later class stays with that class.
    for (auto p = progIds_.begin(); p != progIds_.end();) {
      // The map is keyed by name, so the names of a class are found by value in a full pass; erase
      // returns the next valid iterator.
      p = p->second == clsid ? progIds_.erase(p) : std::next(p);
    }
    return old;
  }

  std::mutex mutex_;
  std::map<CLSID, ClassEntry> classes_;
  std::map<std::u16string, CLSID> progIds_;
};

}  // namespace

HRESULT RegisterClassObject(REFCLSID clsid, IClassFactory* factory, const WCHAR* progId,
                            const WCHAR* versionIndependentProgId) {
  if (factory == nullptr) return E_INVALIDARG;
  // Null means no ProgID; an empty string is refused because an entry stores a missing name as an
  // empty string.
  if ((progId != nullptr && progId[0] == 0) ||
      (versionIndependentProgId != nullptr && versionIndependentProgId[0] == 0)) {
    return E_INVALIDARG;
  }
  try {
    ClassEntry entry{ComPtr<IClassFactory>(factory), progId != nullptr ? progId : u"",
                     versionIndependentProgId != nullptr ? versionIndependentProgId : u"", {}};
    // old is destroyed at the end of this block, after Register has dropped the lock.
    ClassEntry old = Registry::Instance().Register(clsid, std::move(entry));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT RegisterClassCreator(REFCLSID clsid, CreatorFunction creator, const WCHAR* progId,
                             const WCHAR* versionIndependentProgId) {
  ComPtr<IClassFactory> factory;
  HRESULT hr = CreateClassFactory(creator, factory.Put());
  if (FAILED(hr)) return hr;
  return RegisterClassObject(clsid, factory.Get(), progId, versionIndependentProgId);
}

HRESULT RegisterClassModule(REFCLSID clsid, const char* modulePath) {
  if (modulePath == nullptr || modulePath[0] == 0) return E_INVALIDARG;
  try {
    // Nothing is loaded here, so a bad path shows up only when the class is requested.
    ClassEntry entry;
    entry.modulePath = modulePath;
    ClassEntry old = Registry::Instance().Register(clsid, std::move(entry));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT RevokeClassObject(REFCLSID clsid) {
  ClassEntry old;
  return Registry::Instance().Revoke(clsid, &old) ? S_OK : REGDB_E_CLASSNOTREG;
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, WCHAR** progId) {
  if (progId == nullptr) return E_INVALIDARG;
  *progId = nullptr;
  ClassEntry entry;
  try {
    if (!Registry::Instance().Find(clsid, &entry)) return REGDB_E_CLASSNOTREG;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  // The version-independent name is used only when progId is empty. A class registered by module
  // path has neither.
  const std::u16string& id = !entry.progId.empty() ? entry.progId : entry.versionIndependentProgId;
  if (id.empty()) return REGDB_E_CLASSNOTREG;
  // One extra unit holds the terminator: "A.B" takes (3 + 1) * 2 = 8 bytes. The caller frees the
  // block with CoTaskMemFree.
  auto* text = static_cast<WCHAR*>(CoTaskMemAlloc((id.size() + 1) * sizeof(WCHAR)));
  if (text == nullptr) return E_OUTOFMEMORY;
  std::memcpy(text, id.c_str(), (id.size() + 1) * sizeof(WCHAR));
  *progId = text;
  return S_OK;
}

HRESULT CLSIDFromProgID(const WCHAR* progId, CLSID* clsid) {
  if (progId == nullptr || clsid == nullptr) return E_INVALIDARG;
  *clsid = GUID_NULL;
  try {
    const std::u16string_view id(progId);
    // A leading brace marks a class identifier in text form, which is parsed without consulting
    // the registry.
    if (!id.empty() && id.front() == u'{') {
      return GuidFromString(Utf8FromWide(id), clsid) ? S_OK : CO_E_CLASSSTRING;
    }
    return Registry::Instance().FindProgId(id, clsid) ? S_OK : CO_E_CLASSSTRING;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

namespace {

// The failure to load a module as the thread's error information.
void ReportModuleFailure(const std::string& why) {
  ComPtr<ICreateErrorInfo> create;
  if (FAILED(CreateErrorInfo(create.Put())) || !create) return;
  const std::u16string text = WideFromUtf8("Cannot load the module serving the class: " + why);
  create->SetDescription(text.c_str());
  ComPtr<IErrorInfo> info;
  if (SUCCEEDED(create.As(IID_IErrorInfo, &info))) SetErrorInfo(0, info.Get());
}

// Loads the module serving the class and asks it for the class's factory.
HRESULT FactoryFromModule(REFCLSID clsid, const std::string& modulePath, ComPtr<IClassFactory>* factory) {
  GetClassObjectFunction entry = nullptr;
  std::string why;
  HRESULT hr = LoadServerModule(modulePath, &entry, &why);
  if (FAILED(hr)) {
    ReportModuleFailure(why);
    return hr;
  }
  ComPtr<IClassFactory> made;
  hr = entry(&clsid, &IID_IClassFactory, made.PutVoid());
  if (FAILED(hr)) return hr;
  // Success without a factory must not pass: CoGetClassObject would go on to call through the null
  // pointer.
  if (!made) return CO_E_ERRORINDLL;
  *factory = Registry::Instance().KeepModuleFactory(clsid, modulePath, std::move(made));
  return S_OK;
}

}  // namespace

HRESULT CoGetClassObject(REFCLSID clsid, CLSCTX context, REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  // Classes are served in process alone, so a context without a CLSCTX_INPROC bit finds none.
  if ((context & CLSCTX_INPROC) == 0) return REGDB_E_CLASSNOTREG;
  ClassEntry entry;
  try {
    if (!Registry::Instance().Find(clsid, &entry)) return REGDB_E_CLASSNOTREG;
    if (!entry.factory) {
      // The registry's lock is not held here: the module's own start-up may
      // register classes.
      const HRESULT hr = FactoryFromModule(clsid, entry.modulePath, &entry.factory);
      if (FAILED(hr)) return hr;
    }
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return entry.factory->QueryInterface(iid, object);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, CLSCTX context, REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  ComPtr<IClassFactory> factory;
  HRESULT hr = CoGetClassObject(clsid, context, IID_IClassFactory, factory.PutVoid());
  if (FAILED(hr)) return hr;
  return factory->CreateInstance(outer, iid, object);
}

}  // namespace platform
