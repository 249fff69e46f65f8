// The built module loaded as a host loads it: by path, through its exports
// only, with the host doubles registered in the shared class registry.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "norvogmfile3/interfaces.h"
#include "norvogmfile3/bstr.h"
#include "norvogmfile3/class_factory.h"
#include "norvogmfile3/class_registry.h"
#include "platform/error_info.h"
#include "tests/support/host_doubles.h"
#include "tests/support/ogg_file_builder.h"
#include "tests/support/stream_packets.h"
#include "tests/support/temp_file.h"

namespace {

using platform::ComPtr;
using platform::HRESULT;
using platform::IUnknown;

using GetClassObjectFn = HRESULT (*)(const platform::GUID*, const platform::GUID*, void**);
using NoArgumentFn = HRESULT (*)();

// Binds the module's four exports for each test and unloads it afterwards. Objects from the module
// run code inside it, so they must be released before TearDown closes the handle; locals of a test
// body meet this, as they are destroyed before TearDown runs.
class LoadedModule : public testing::Test {
 protected:
  void SetUp() override {
    // RTLD_NOW resolves undefined symbols during loading, so a missing one fails here with a
    // message and not in the middle of a test. RTLD_LOCAL keeps the module's symbols out of the
    // global lookup.
    handle = dlopen(NORV_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    // dlsym returns an untyped pointer, so the compiler cannot check these casts; the two function
    // types must match the exported signatures.
    getClassObject = reinterpret_cast<GetClassObjectFn>(dlsym(handle, "DllGetClassObject"));
    canUnloadNow = reinterpret_cast<NoArgumentFn>(dlsym(handle, "DllCanUnloadNow"));
    registerServer = reinterpret_cast<NoArgumentFn>(dlsym(handle, "DllRegisterServer"));
    unregisterServer = reinterpret_cast<NoArgumentFn>(dlsym(handle, "DllUnregisterServer"));
    ASSERT_NE(getClassObject, nullptr);
    ASSERT_NE(canUnloadNow, nullptr);
    ASSERT_NE(registerServer, nullptr);
    ASSERT_NE(unregisterServer, nullptr);
  }
  void TearDown() override {
    // TearDown runs even when SetUp stopped at a failed assertion, so the handle may still be
    // null.
    if (handle != nullptr) dlclose(handle);
  }
  hostdoubles::HostDoubles doubles;
  void* handle = nullptr;
  GetClassObjectFn getClassObject = nullptr;
  NoArgumentFn canUnloadNow = nullptr;
  NoArgumentFn registerServer = nullptr;
  NoArgumentFn unregisterServer = nullptr;
};

testsupport::Bytes SmallVideoFile() {
  testsupport::OggFileBuilder b;
  b.Page(1, 0, {testsupport::OgmHeaderPacket(testsupport::OgmVideo("XVID", 400000, 16, 16))});
  // The four frames have granules 0 to 3, and just the first is marked as a key frame. The page
  // with f equal to 3 carries the end-of-stream mark.
  for (int f = 0; f < 4; ++f) {
    b.Page(1, f, {testsupport::OgmDataPacket(testsupport::Filler(64), f == 0)},
           f == 3 ? testsupport::EndOfStream() : testsupport::PageOptions{});
  }
  return b.File();
}

TEST_F(LoadedModule, ClassFactoryMakesAWorkingObject) {
  ComPtr<platform::IClassFactory> factory;
  ASSERT_EQ(getClassObject(&component::CLSID_OGMFile3, &platform::IID_IClassFactory, factory.PutVoid()),
            platform::S_OK);
  ASSERT_TRUE(factory);
  // The factory is held at this point, and still the module may be unloaded; that changes once an
  // object exists.
  EXPECT_EQ(canUnloadNow(), platform::S_OK);

  ComPtr<component::IOGMFile3> c;
  ASSERT_EQ(factory->CreateInstance(nullptr, component::IID_IOGMFile3, c.PutVoid()), platform::S_OK);
  ASSERT_TRUE(c);
  EXPECT_EQ(canUnloadNow(), platform::S_FALSE);

  testsupport::TempFile file(SmallVideoFile());
  platform::BStr path;
  path.Attach(platform::SysAllocStringFromUtf8(file.Path()));
  EXPECT_EQ(c->OpenFile(path.Get()), platform::S_OK);
  // The variable starts at 0, so the value 1 must have been written by the call.
  int32_t status = 0;
  EXPECT_EQ(c->get_Status(&status), platform::S_OK);
  EXPECT_EQ(status, 1);
  IUnknown* frame = nullptr;
  EXPECT_EQ(c->ReadVideo(&frame), platform::S_OK);
  ASSERT_NE(frame, nullptr);
  frame->Release();
  // The start is logged by a double living in the test program, which shows that the loaded module
  // found the host's controls through the shared class registry.
  EXPECT_GT(doubles.Log().Count("VideoDecoder.Start()"), 0u);

  c.Reset();
  EXPECT_EQ(canUnloadNow(), platform::S_OK);
  EXPECT_EQ(hostdoubles::LiveDoubles(), 0u);
}

TEST_F(LoadedModule, RegistrationGivesTheErrorSourceItsProgId) {
  ASSERT_EQ(registerServer(), platform::S_OK);
  ComPtr<component::IOGMFile3> c;
  ASSERT_EQ(platform::CoCreateInstance(component::CLSID_OGMFile3, nullptr, platform::CLSCTX_INPROC_SERVER,
                                       component::IID_IOGMFile3, c.PutVoid()),
            platform::S_OK);
  // The directory does not exist either, so the open cannot succeed by chance.
  platform::BStr missing(u"/nonexistent/file.ogg");
  // HRESULT is signed, so it is converted to unsigned to be compared with the hexadecimal literal.
  EXPECT_EQ(static_cast<uint32_t>(c->OpenFile(missing.Get())), 0x80040304u);
  ComPtr<platform::IErrorInfo> info;
  // GetErrorInfo hands over the thread's current error object, so it is asked right after the
  // failing call, before another call can replace it.
  ASSERT_EQ(platform::GetErrorInfo(0, info.Put()), platform::S_OK);
  platform::BStr source;
  info->GetSource(source.Put());
  EXPECT_EQ(source.Utf8(), "NorvOGMFile3.OGMFile3.1");
  // The object is released while its class is still registered and the module still loaded.
  c.Reset();
  EXPECT_EQ(unregisterServer(), platform::S_OK);
}

}  // namespace
