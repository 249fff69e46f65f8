#include "norvogmfile3/class_registry.h"

#include <gtest/gtest.h>

#include "platform/module_lock.h"
#include "norvogmfile3/task_memory.h"
#include "tests/platform/counting_object.h"

namespace platform {
namespace {

using platform_test::CountingObject;

const CLSID kClass = MakeGuid(0xA1B2C3D4, 0x0001, 0x0002, 0x0304, 0x050607080910);
// Differs from kClass in the last digit only, so a match on part of the identifier would mix the
// two up.
const CLSID kOtherClass = MakeGuid(0xA1B2C3D4, 0x0001, 0x0002, 0x0304, 0x050607080911);
// Not registered by any test; written out it is {DEADBEEF-0000-0000-0000-000000000001}, the string
// parsed further down.
const CLSID kUnknownClass = MakeGuid(0xDEADBEEF, 0, 0, 0, 1);

// What the creator saw, and the objects it hands out.
IUnknown* lastOuter = nullptr;
int creations = 0;
// SetUp does not reset this object, so a reference left over from one test would upset a later
// refs() check in the same process.
CountingObject created;

// Records the outer unknown without aggregating, and passes QueryInterface's result on unchanged,
// so an interface the object lacks becomes the creation's failure.
HRESULT CreateWidget(IUnknown* outer, REFIID iid, void** object) {
  lastOuter = outer;
  ++creations;
  return created.QueryInterface(iid, object);
}

class ClassRegistryTest : public testing::Test {
 protected:
  void SetUp() override {
    lastOuter = nullptr;
    creations = 0;
    ASSERT_EQ(RegisterClassCreator(kClass, CreateWidget, u"Test.Widget.1", u"Test.Widget"), S_OK);
  }
  // Results are ignored on purpose: a test may have revoked kClass itself or not registered
  // kOtherClass, and revoking an absent class just returns REGDB_E_CLASSNOTREG.
  void TearDown() override {
    RevokeClassObject(kClass);
    RevokeClassObject(kOtherClass);
  }
};

// Starts from a dummy non-null pointer, so a failure that leaves it alone reads <not cleared> and
// one that nulls it reads <null>. On success the text is copied first and then freed, as the
// caller owns the task memory.
std::u16string ProgIdOf(REFCLSID clsid, HRESULT* hr) {
  WCHAR* text = reinterpret_cast<WCHAR*>(1);
  *hr = ProgIDFromCLSID(clsid, &text);
  if (FAILED(*hr)) return text == nullptr ? u"<null>" : u"<not cleared>";
  std::u16string result(text);
  CoTaskMemFree(text);
  return result;
}

TEST_F(ClassRegistryTest, BothProgIdsLeadToTheClass) {
  // The third spelling differs from the first in case only, so the lookup has to ignore case.
  for (const char16_t* progId : {u"Test.Widget.1", u"Test.Widget", u"test.WIDGET.1"}) {
    CLSID clsid = GUID_NULL;
    EXPECT_EQ(CLSIDFromProgID(progId, &clsid), S_OK);
    EXPECT_EQ(clsid, kClass);
  }
  HRESULT hr;
  // With both names registered, the versioned one is the answer.
  EXPECT_EQ(ProgIdOf(kClass, &hr), u"Test.Widget.1");
  EXPECT_EQ(hr, S_OK);
}

TEST_F(ClassRegistryTest, ClassIdentifierStringsNeedNoRegistration) {
  CLSID clsid = GUID_NULL;
  // A braced string is parsed as the identifier itself, so it succeeds for a class the registry
  // does not know.
  EXPECT_EQ(CLSIDFromProgID(u"{DEADBEEF-0000-0000-0000-000000000001}", &clsid), S_OK);
  EXPECT_EQ(clsid, kUnknownClass);
  EXPECT_EQ(CLSIDFromProgID(u"{DEADBEEF-0000}", &clsid), CO_E_CLASSSTRING);
}

TEST_F(ClassRegistryTest, UnknownNamesAndClassesFail) {
  // Preset to a real class, so GUID_NULL afterwards shows that the failed lookup wrote to it.
  CLSID clsid = kClass;
  EXPECT_EQ(CLSIDFromProgID(u"Test.Nothing", &clsid), CO_E_CLASSSTRING);
  EXPECT_EQ(clsid, GUID_NULL);
  HRESULT hr;
  EXPECT_EQ(ProgIdOf(kUnknownClass, &hr), u"<null>");
  EXPECT_EQ(hr, REGDB_E_CLASSNOTREG);

  void* object = &clsid;
  EXPECT_EQ(CoCreateInstance(kUnknownClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(creations, 0);
  // Only in-process servers exist.
  EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, &object), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(creations, 0);
}

TEST_F(ClassRegistryTest, CreatesThroughTheFactoryPassingTheOuterUnknown) {
  ComPtr<IDispatch> object;
  ASSERT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, object.PutVoid()), S_OK);
  EXPECT_EQ(object.Get(), &created);
  EXPECT_EQ(lastOuter, nullptr);
  // Released before the second creation, so the zero count below covers both objects handed out.
  object.Reset();

  CountingObject outer;
  ComPtr<IUnknown> inner;
  ASSERT_EQ(CoCreateInstance(kClass, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown, inner.PutVoid()), S_OK);
  EXPECT_EQ(lastOuter, &outer);
  inner.Reset();
  EXPECT_EQ(created.refs(), 0u);

  // The creator's failure comes back as it is.
  void* none = &outer;
  EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_INPROC_SERVER, IID_IClassFactory, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
}

TEST_F(ClassRegistryTest, FactoryLocksTheModule) {
  ComPtr<IClassFactory> factory;
  ASSERT_EQ(CoGetClassObject(kClass, CLSCTX_INPROC_SERVER, IID_IClassFactory, factory.PutVoid()), S_OK);
  // Compared with a baseline and not with zero, since the count belongs to the whole module.
  const uint32_t before = ModuleLockCount();
  factory->LockServer(1);
  EXPECT_EQ(ModuleLockCount(), before + 1);
  factory->LockServer(0);
  EXPECT_EQ(ModuleLockCount(), before);
}

TEST_F(ClassRegistryTest, RevokingForgetsClassAndProgIds) {
  ASSERT_EQ(RevokeClassObject(kClass), S_OK);
  CLSID clsid;
  EXPECT_EQ(CLSIDFromProgID(u"Test.Widget.1", &clsid), CO_E_CLASSSTRING);
  EXPECT_EQ(CLSIDFromProgID(u"Test.Widget", &clsid), CO_E_CLASSSTRING);
  void* object = nullptr;
  EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(RevokeClassObject(kClass), REGDB_E_CLASSNOTREG);
}

// A factory that counts its references and makes nothing.
class CountingFactory final : public IClassFactory {
 public:
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
      *object = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // Counts without deleting at zero, because the factory lives on the test's stack.
  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override { return --refs_; }
  // E_OUTOFMEMORY serves as a marker: when CoCreateInstance returns it, the call got as far as
  // this factory.
  HRESULT CreateInstance(IUnknown*, REFIID, void** object) override {
    *object = nullptr;
    return E_OUTOFMEMORY;
  }
  HRESULT LockServer(int32_t) override { return S_OK; }
  uint32_t refs() const { return refs_; }

 private:
  uint32_t refs_ = 0;
};

TEST_F(ClassRegistryTest, RegistryHoldsOneReferenceOnTheFactory) {
  CountingFactory factory;
  IClassFactory* asFactory = &factory;
  ASSERT_EQ(RegisterClassObject(kOtherClass, asFactory, u"Test.Other.1", nullptr), S_OK);
  EXPECT_EQ(factory.refs(), 1u);
  // Re-registering replaces the entry and drops the old reference.
  ASSERT_EQ(RegisterClassObject(kOtherClass, asFactory, u"Test.Other.2", nullptr), S_OK);
  // Would read 2 if the replaced entry kept its reference.
  EXPECT_EQ(factory.refs(), 1u);
  CLSID clsid;
  EXPECT_EQ(CLSIDFromProgID(u"Test.Other.1", &clsid), CO_E_CLASSSTRING);
  EXPECT_EQ(CLSIDFromProgID(u"Test.Other.2", &clsid), S_OK);
  void* object = &clsid;
  EXPECT_EQ(CoCreateInstance(kOtherClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object), E_OUTOFMEMORY);
  EXPECT_EQ(factory.refs(), 1u);  // the lookup's own reference is gone again
  ASSERT_EQ(RevokeClassObject(kOtherClass), S_OK);
  EXPECT_EQ(factory.refs(), 0u);
}

TEST_F(ClassRegistryTest, ProgIdFallsBackToTheVersionIndependentOne) {
  ASSERT_EQ(RegisterClassCreator(kOtherClass, CreateWidget, nullptr, u"Test.Other"), S_OK);
  HRESULT hr;
  EXPECT_EQ(ProgIdOf(kOtherClass, &hr), u"Test.Other");
  // An empty name counts as no name, so this registration has neither ProgID and is refused.
  EXPECT_EQ(RegisterClassCreator(kOtherClass, CreateWidget, u"", nullptr), E_INVALIDARG);
  EXPECT_EQ(RegisterClassObject(kOtherClass, nullptr, u"Test.Other.1", nullptr), E_INVALIDARG);
}

}  // namespace
}  // namespace platform
