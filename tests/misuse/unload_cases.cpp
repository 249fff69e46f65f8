// Unloading the module once DllCanUnloadNow allows it, registered or not,
// and server locks out of balance.
#include "tests/misuse/misuse_host.h"

namespace misuse {
namespace {

using platform::S_FALSE;
using platform::S_OK;

// Makes and drops an object, asks whether the module may go and unloads
// it; the process then goes on and ends normally, the registry's clean-up
// at exit included.
void UnloadAfterUse(Verdict& v, bool registered) {
  const std::string path = WriteScratch("media.ogm", MediaFile());
  {
    Module m;
    v.Expect(m.Loaded(), "the module loads");
    if (registered) v.ExpectResult(m.Register(), S_OK, "DllRegisterServer");
    ComPtr<File> file = m.Create();
    v.Expect(static_cast<bool>(file), "an object is made");
    if (file) v.ExpectResult(Open(file.Get(), path), S_OK, "OpenFile");
    file.Reset();
    v.ExpectResult(m.CanUnloadNow(), S_OK, "DllCanUnloadNow");
    m.Unload();
  }
  if (!registered) return;
  // Made again by its ProgID: the registration still stands.
  platform::CLSID clsid{};
  v.ExpectResult(platform::CLSIDFromProgID(component::kProgId, &clsid), S_OK, "the ProgID is still registered");
  ComPtr<File> again;
  v.ExpectResult(platform::CoCreateInstance(clsid, nullptr, platform::CLSCTX_INPROC_SERVER,
                                            component::IID_INorvVideoFileTemplate, again.PutVoid()),
                 S_OK, "creation by ProgID after the unload");
  if (again) v.ExpectResult(Open(again.Get(), path), S_OK, "OpenFile on it");
}

void UnlockWithoutLock(Verdict& v) {
  Module m;
  platform::IClassFactory* factory = m.Factory();
  v.Expect(factory != nullptr, "the factory");
  if (factory == nullptr) return;
  v.Expect(platform::FAILED(factory->LockServer(0)), "LockServer(FALSE) without a lock is refused");
  v.ExpectResult(m.CanUnloadNow(), S_OK, "DllCanUnloadNow with nothing alive");
  ComPtr<File> file = m.Create();
  v.Expect(platform::FAILED(factory->LockServer(0)), "the object's own count cannot be unlocked");
  v.ExpectResult(m.CanUnloadNow(), S_FALSE, "DllCanUnloadNow while an object lives");
  file.Reset();
  v.ExpectResult(factory->LockServer(1), S_OK, "LockServer(TRUE)");
  v.ExpectResult(m.CanUnloadNow(), S_FALSE, "DllCanUnloadNow while locked");
  v.ExpectResult(factory->LockServer(0), S_OK, "LockServer(FALSE)");
  v.Expect(platform::FAILED(factory->LockServer(0)), "a second LockServer(FALSE)");
  v.ExpectResult(m.CanUnloadNow(), S_OK, "DllCanUnloadNow at the end");
}

const Case kUnload[] = {
    {"UnloadUnregistered", [](Verdict& v) { UnloadAfterUse(v, false); }},
    {"UnloadRegistered", [](Verdict& v) { UnloadAfterUse(v, true); }},
    {"UnlockWithoutLock", UnlockWithoutLock},
};

INSTANTIATE_TEST_SUITE_P(Unload, Misuse, testing::ValuesIn(kUnload), CaseName);

}  // namespace
}  // namespace misuse
