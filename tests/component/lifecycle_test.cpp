// The object's life: construction with each host control missing,
// destruction with a file open, the interfaces it answers, aggregation and
// the module's lifetime count.
#include <gtest/gtest.h>

#include "norvogmfile3/module.h"
#include "norvogmfile3/class_factory.h"
#include "platform/class_info.h"
#include "norvogmfile3/class_registry.h"
#include "tests/component/component_helpers.h"

namespace componenttest {
namespace {

using componenttest::PrintTo;

using hostdoubles::Creation;
using hostdoubles::FilterMode;
using hostdoubles::HostClass;
using hostdoubles::HostDoubles;
using hostdoubles::LiveDoubles;

// The literal is unsigned and has its top bit set, so the cast turns it into the negative value
// that marks a failed HRESULT. Tests compare with this exact code, since a bare failure check
// would also accept an unrelated error.
constexpr HRESULT kControlNotInstalled = static_cast<HRESULT>(0x80040309);

// ---------------------------------------------------------------- construction

struct MissingControlCase {
  const char* name;
  HostClass control;
  Creation creation;       // kNormal: the class is left out of the registry
  // With any value other than kFilter the test touches neither the registry nor the creation mode,
  // so control and creation are then ignored and the failure comes from the transform filter
  // alone.
  FilterMode filter = FilterMode::kFilter;
};

class ConstructionFails : public testing::TestWithParam<MissingControlCase> {};

// All settings go in before MakeComponent, because the controls are obtained while the object is
// built. The component is declared after the doubles in the same block, so it would be released
// first if construction unexpectedly succeeded.
TEST_P(ConstructionFails, WithControlNotInstalledAndReleasesWhatItObtained) {
  const MissingControlCase& k = GetParam();
  {
    HostDoubles doubles;
    doubles.videoDecoder.filter = k.filter;
    if (k.filter == FilterMode::kFilter) {
      if (k.creation == Creation::kNormal) {
        doubles.LeaveOut(k.control);
      } else {
        doubles.SetCreation(k.control, k.creation);
      }
    }
    // An error left on the thread by an earlier case would carry the same description and hide a
    // missing one, so the slot is emptied before construction.
    ClearErrorInfo();
    HRESULT hr = platform::S_OK;
    ComPtr<IOGMFile3> c = MakeComponent(&hr);
    EXPECT_EQ(hr, kControlNotInstalled);
    EXPECT_FALSE(c);
    const ErrorInfo e = TakeErrorInfo();
    EXPECT_TRUE(e.present);
    EXPECT_EQ(e.description, "Control not installed.");
    // Every control obtained before the failure has been let go.
    EXPECT_EQ(LiveDoubles(), 0u);
    // A half-built object must also give back its share of the module's lifetime count, or the
    // module could not be unloaded after one failed creation.
    EXPECT_EQ(DllCanUnloadNow(), platform::S_OK);
  }
}

// The first five cases leave out each control in turn. The next three keep the class registered
// but let creation fail or succeed with a null object. In the last three all controls can be
// created, and the video decoder's transform filter is absent, refused or lacks the expected
// interface. All eleven must end in the same error.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConstructionFails,
    testing::Values(
        MissingControlCase{"VideoDecoderMissing", HostClass::kVideoDecoder, Creation::kNormal},
        MissingControlCase{"VideoFormatMissing", HostClass::kVideoFormat, Creation::kNormal},
        MissingControlCase{"AudioDecoderMissing", HostClass::kAudioDecoder, Creation::kNormal},
        MissingControlCase{"AudioFormatMissing", HostClass::kAudioFormat, Creation::kNormal},
        MissingControlCase{"TextOverlayMissing", HostClass::kTextOverlay, Creation::kNormal},
        MissingControlCase{"VideoDecoderCreationFails", HostClass::kVideoDecoder, Creation::kFail},
        MissingControlCase{"AudioDecoderGivesNoObject", HostClass::kAudioDecoder, Creation::kNullObject},
        MissingControlCase{"TextOverlayCreationFails", HostClass::kTextOverlay, Creation::kFail},
        MissingControlCase{"NoTransformFilterObject", HostClass::kVideoDecoder, Creation::kNormal,
                           FilterMode::kNone},
        MissingControlCase{"TransformFilterRefused", HostClass::kVideoDecoder, Creation::kNormal,
                           FilterMode::kFail},
        MissingControlCase{"SubObjectWithoutFilterInterface", HostClass::kVideoDecoder, Creation::kNormal,
                           FilterMode::kNoInterface}),
    CaseName<MissingControlCase>);

// Each count is read while the component is alive, so a leaked extra reference shows here as 2 and
// is not hidden by the later release.
TEST(Construction, HoldsOneReferenceToEachControlAndDropsThemWithTheObject) {
  HostDoubles doubles;
  ComPtr<IOGMFile3> c = MakeComponent();
  ASSERT_TRUE(c);
  // Five controls and the transform filter; the sub-object reference taken
  // in between is gone.
  EXPECT_EQ(LiveDoubles(), 6u);
  EXPECT_EQ(doubles.VideoDecoder()->References(), 1u);
  EXPECT_EQ(doubles.VideoFormat()->References(), 1u);
  EXPECT_EQ(doubles.AudioDecoder()->References(), 1u);
  EXPECT_EQ(doubles.AudioFormat()->References(), 1u);
  EXPECT_EQ(doubles.TextOverlay()->References(), 1u);
  EXPECT_EQ(hostdoubles::LiveDoubles("FrameTransformFilter"), 1u);
  EXPECT_EQ(DllCanUnloadNow(), platform::S_FALSE);
  // This drops the only reference to the component. The HostDoubles instance is still alive at
  // this point, so a count of zero below means that the component released the controls, not that
  // the doubles were torn down.
  c.Reset();
  EXPECT_EQ(LiveDoubles(), 0u);
  EXPECT_EQ(DllCanUnloadNow(), platform::S_OK);
}

TEST(Destruction, ClosesAnOpenFileFirst) {
  HostDoubles doubles;
  testsupport::TempFile file(VideoFile(6));
  ComPtr<IOGMFile3> c = MakeComponent();
  ASSERT_TRUE(c);
  ASSERT_EQ(Open(c, file.Path()), platform::S_OK);
  // Reading one frame puts the decoder to work, so that destruction has frames to let go. The test
  // gives back its own reference at once, otherwise the final count of live doubles could not
  // reach zero.
  IUnknown* frame = nullptr;
  ASSERT_EQ(c->ReadVideo(&frame), platform::S_OK);
  ASSERT_NE(frame, nullptr);
  frame->Release();
  // The count is taken relative to this point, so a stop logged during opening or reading would
  // not be mistaken for the one that destruction must cause.
  const long stopsBefore = static_cast<long>(doubles.Log().Count("VideoDecoder.Stop()"));
  c.Reset();
  EXPECT_EQ(static_cast<long>(doubles.Log().Count("VideoDecoder.Stop()")), stopsBefore + 1);
  // Frames held in the queue and by the decoder are released too.
  EXPECT_EQ(LiveDoubles(), 0u);
}

// ---------------------------------------------------------------- interfaces

struct SupportCase {
  const char* name;
  platform::GUID iid;
  HRESULT expected;
};

class SupportsErrorInfo : public testing::TestWithParam<SupportCase> {};

TEST_P(SupportsErrorInfo, OnlyForIOGMFile3) {
  HostDoubles doubles;
  ComPtr<IOGMFile3> c = MakeComponent();
  ASSERT_TRUE(c);
  ComPtr<platform::ISupportErrorInfo> support;
  ASSERT_EQ(c.As(platform::IID_ISupportErrorInfo, &support), platform::S_OK);
  // S_FALSE is itself a success code, so the answer has to be compared exactly; a check with
  // SUCCEEDED would pass for every interface.
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(GetParam().iid), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SupportsErrorInfo,
    testing::Values(SupportCase{"IOGMFile3", component::IID_IOGMFile3, platform::S_OK},
                    SupportCase{"INorvVideoFileTemplate", component::IID_INorvVideoFileTemplate, platform::S_FALSE},
                    SupportCase{"IDispatch", platform::IID_IDispatch, platform::S_FALSE},
                    SupportCase{"IUnknown", platform::IID_IUnknown, platform::S_FALSE},
                    SupportCase{"Events", component::DIID__IOGMFile3Events, platform::S_FALSE}),
    CaseName<SupportCase>);

TEST(ClassInfo, NamesTheEventInterfaceAsDefaultSource) {
  HostDoubles doubles;
  ComPtr<IOGMFile3> c = MakeComponent();
  ASSERT_TRUE(c);
  ComPtr<platform::IProvideClassInfo2> info;
  ASSERT_EQ(c.As(platform::IID_IProvideClassInfo2, &info), platform::S_OK);
  // The GUID starts as all zeros, so the comparison below fails if GetGUID reports success without
  // writing anything.
  platform::GUID guid{};
  EXPECT_EQ(info->GetGUID(platform::GUIDKIND_DEFAULT_SOURCE_DISP_IID, &guid), platform::S_OK);
  EXPECT_EQ(guid, component::DIID__IOGMFile3Events);
  // The older interface is the base of IProvideClassInfo2, but a query matches on the IID alone,
  // so the component has to answer both identifiers.
  ComPtr<platform::IProvideClassInfo> plain;
  EXPECT_EQ(c.As(platform::IID_IProvideClassInfo, &plain), platform::S_OK);
  // The property-change point exists, too.
  ComPtr<platform::IConnectionPointContainer> container;
  ASSERT_EQ(c.As(platform::IID_IConnectionPointContainer, &container), platform::S_OK);
  ComPtr<platform::IConnectionPoint> point;
  EXPECT_EQ(container->FindConnectionPoint(platform::IID_IPropertyNotifySink, point.Put()), platform::S_OK);
}

// ---------------------------------------------------------------- aggregation

// An outer object that counts the calls it receives through the inner
// object's interfaces.
class Outer final : public IUnknown {
 public:
  // The outer object must answer IUnknown itself, because COM identity requires one and the same
  // pointer whichever interface is asked. Forwarding the rest works only because inner is the
  // component's own unknown; an interface that delegates would send the query straight back here
  // without end.
  HRESULT QueryInterface(platform::REFIID iid, void** object) override {
    ++queries;
    if (iid == platform::IID_IUnknown) {
      *object = this;
      AddRef();
      return platform::S_OK;
    }
    // Everything else the outer object answers by its inner one.
    return inner != nullptr ? inner->QueryInterface(iid, object) : platform::E_NOINTERFACE;
  }
  uint32_t AddRef() override { return ++refs; }
  uint32_t Release() override { return --refs; }
  // This raw pointer owns one reference to the component's own unknown. The test that fills it
  // must release it, as this class has no destructor to do so.
  IUnknown* inner = nullptr;
  uint32_t refs = 1;
  int queries = 0;
};

TEST(Aggregation, RefusesAnythingButIUnknownFromAnOuterObject) {
  HostDoubles doubles;
  Outer outer;
  // The pointer starts as a non-null dummy, so finding it null afterwards proves that the refused
  // call cleared it.
  void* object = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(COGMFile3::CreateInstance(&outer, component::IID_IOGMFile3, &object), platform::CLASS_E_NOAGGREGATION);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(LiveDoubles(), 0u);
  EXPECT_EQ(outer.refs, 1u);
}

TEST(Aggregation, InterfacesOfTheInnerObjectCountOnTheOuterOne) {
  HostDoubles doubles;
  Outer outer;
  ASSERT_EQ(COGMFile3::CreateInstance(&outer, platform::IID_IUnknown, reinterpret_cast<void**>(&outer.inner)),
            platform::S_OK);
  ASSERT_NE(outer.inner, nullptr);
  // The baseline is read after creation and everything below is a difference from it. If it is 1,
  // the count runs 2 after the query, 3 after AddRef, 2 after Release, 3 and 2 around the identity
  // query, and 1 once itf is released.
  const uint32_t before = outer.refs;

  IOGMFile3* itf = nullptr;
  ASSERT_EQ(outer.inner->QueryInterface(component::IID_IOGMFile3, reinterpret_cast<void**>(&itf)), platform::S_OK);
  ASSERT_NE(itf, nullptr);
  EXPECT_EQ(outer.refs, before + 1);  // the reference handed out counts on the outer object
  itf->AddRef();
  EXPECT_EQ(outer.refs, before + 2);
  itf->Release();
  EXPECT_EQ(outer.refs, before + 1);

  // A query through the interface goes to the outer object.
  const int queries = outer.queries;
  IUnknown* identity = nullptr;
  ASSERT_EQ(itf->QueryInterface(platform::IID_IUnknown, reinterpret_cast<void**>(&identity)), platform::S_OK);
  EXPECT_EQ(identity, &outer);
  EXPECT_EQ(outer.queries, queries + 1);
  // This gives back the reference that Outer::QueryInterface added when it handed out itself.
  identity->Release();

  int32_t status = -1;
  EXPECT_EQ(itf->get_Status(&status), platform::S_OK);
  EXPECT_EQ(status, 0);
  itf->Release();
  EXPECT_EQ(outer.refs, before);

  // The inner unknown alone keeps the object.
  EXPECT_GT(LiveDoubles(), 0u);
  outer.inner->Release();
  // Clearing the pointer keeps the outer object from forwarding a later query to the destroyed
  // component.
  outer.inner = nullptr;
  EXPECT_EQ(LiveDoubles(), 0u);
}

// ---------------------------------------------------------------- module

TEST(Module, CannotUnloadWhileAnObjectOrAServerLockLives) {
  HostDoubles doubles;
  EXPECT_EQ(DllCanUnloadNow(), platform::S_OK);
  ComPtr<platform::IClassFactory> factory;
  // The factory stays referenced until the test ends, yet the checks after c.Reset() expect S_OK.
  // Holding a factory therefore does not keep the module loaded; a living object or a server lock
  // does.
  ASSERT_EQ(DllGetClassObject(&component::CLSID_OGMFile3, &platform::IID_IClassFactory, factory.PutVoid()),
            platform::S_OK);
  void* none = nullptr;
  // An interface identifier is passed where a class identifier belongs, which gives a well-formed
  // GUID that names no class of this module.
  EXPECT_EQ(DllGetClassObject(&component::IID_IOGMFile3, &platform::IID_IClassFactory, &none),
            platform::CLASS_E_CLASSNOTAVAILABLE);

  ComPtr<IOGMFile3> c;
  ASSERT_EQ(factory->CreateInstance(nullptr, component::IID_IOGMFile3, c.PutVoid()), platform::S_OK);
  EXPECT_EQ(DllCanUnloadNow(), platform::S_FALSE);
  c.Reset();
  EXPECT_EQ(DllCanUnloadNow(), platform::S_OK);

  // The lock and unlock must balance, because the count belongs to the module and outlives this
  // test; one lock too many would make later unload checks fail.
  EXPECT_EQ(factory->LockServer(1), platform::S_OK);
  EXPECT_EQ(DllCanUnloadNow(), platform::S_FALSE);
  EXPECT_EQ(factory->LockServer(0), platform::S_OK);
  EXPECT_EQ(DllCanUnloadNow(), platform::S_OK);
}

TEST(Module, RegistrationMakesTheClassCreatableByItsProgIds) {
  HostDoubles doubles;
  ASSERT_EQ(DllRegisterServer(), platform::S_OK);
  // Both the versioned name and the version-independent one have to lead to the same class.
  for (const platform::WCHAR* progId : {u"NorvOGMFile3.OGMFile3.1", u"NorvOGMFile3.OGMFile3"}) {
    platform::CLSID clsid{};
    EXPECT_EQ(platform::CLSIDFromProgID(progId, &clsid), platform::S_OK);
    EXPECT_EQ(clsid, component::CLSID_OGMFile3);
  }
  ComPtr<IOGMFile3> c;
  // Creation goes through the class registry here instead of a direct call into the module, so it
  // succeeds only if registration stored a usable factory.
  EXPECT_EQ(platform::CoCreateInstance(component::CLSID_OGMFile3, nullptr, platform::CLSCTX_INPROC_SERVER,
                                       component::IID_IOGMFile3, c.PutVoid()),
            platform::S_OK);
  EXPECT_TRUE(c);
  c.Reset();
  // The registry is shared by the process, so the entry is removed again; the lookup that follows
  // shows that the name no longer resolves.
  EXPECT_EQ(DllUnregisterServer(), platform::S_OK);
  platform::CLSID clsid{};
  EXPECT_EQ(platform::CLSIDFromProgID(u"NorvOGMFile3.OGMFile3.1", &clsid), platform::CO_E_CLASSSTRING);
}

}  // namespace
}  // namespace componenttest
