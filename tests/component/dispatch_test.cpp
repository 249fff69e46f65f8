// Late-bound calls: names to DISPIDs, a method with a string argument, a
// property get and put, and a failing member's exception record.
#include <gtest/gtest.h>

#include "platform/excep_info.h"
#include "tests/component/component_helpers.h"

namespace componenttest {
namespace {

using hostdoubles::HostDoubles;
using platform::DISPPARAMS;
using platform::VARIANT;

// Drives the component through IDispatch alone, with the direct interface c kept beside it as the
// reference: what a late-bound call sets or returns is read again through c. Both pointers are to
// the same object. The host doubles are declared first, so they exist before SetUp makes the
// component and go only after both pointers have released it.
class Dispatch : public testing::Test {
 protected:
  void SetUp() override {
    c = MakeComponent();
    ASSERT_TRUE(c);
    ASSERT_EQ(c.As(platform::IID_IDispatch, &d), platform::S_OK);
  }
  // Calls a method with one positional string. The caller owns the argument, so the string is
  // freed here after Invoke whatever the result was; the method's return value is dropped. ex may
  // be null when the test expects success.
  HRESULT CallWithString(platform::DISPID id, const std::string& text, platform::EXCEPINFO* ex) {
    VARIANT arg;
    platform::VariantInit(&arg);
    arg.vt = platform::VT_BSTR;
    arg.bstrVal = platform::SysAllocStringFromUtf8(text);
    DISPPARAMS params{&arg, nullptr, 1, 0};
    platform::Variant result;
    const HRESULT hr = d->Invoke(id, platform::GUID_NULL, platform::LOCALE_USER_DEFAULT,
                                 platform::DISPATCH_METHOD, &params, result.Put(), ex, nullptr);
    platform::VariantClear(&arg);
    return hr;
  }
  HRESULT GetProperty(platform::DISPID id, platform::Variant* result) {
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    return d->Invoke(id, platform::GUID_NULL, platform::LOCALE_USER_DEFAULT, platform::DISPATCH_PROPERTYGET,
                     &none, result->Put(), nullptr, nullptr);
  }
  HostDoubles doubles;
  ComPtr<IOGMFile3> c;
  ComPtr<platform::IDispatch> d;
};

TEST_F(Dispatch, NamesMapToTheirDispids) {
  struct Name {
    const platform::WCHAR* name;
    platform::DISPID id;
  };
  // The names are the interface's own spelling, VideoFrameTrasformFilter included; callers that
  // bind by name depend on it as much as on the numbers.
  for (const Name& n : {Name{u"OpenFile", 300002}, Name{u"Status", 300001}, Name{u"ExtraDataEnabled", 300051},
                        Name{u"VideoFrameTrasformFilter", 300044}, Name{u"audioTrackNumber", 300036}}) {
    const platform::WCHAR* names[] = {n.name};
    platform::DISPID id = 0;
    EXPECT_EQ(d->GetIDsOfNames(platform::GUID_NULL, names, 1, platform::LOCALE_USER_DEFAULT, &id), platform::S_OK);
    EXPECT_EQ(id, n.id);
  }
  const platform::WCHAR* unknown[] = {u"NoSuchMember"};
  // Starts at 0 so that DISPID_UNKNOWN can only have been written by the failing call.
  platform::DISPID id = 0;
  EXPECT_EQ(d->GetIDsOfNames(platform::GUID_NULL, unknown, 1, platform::LOCALE_USER_DEFAULT, &id),
            platform::DISP_E_UNKNOWNNAME);
  EXPECT_EQ(id, platform::DISPID_UNKNOWN);
}

TEST_F(Dispatch, OpenFileByDispidWithAStringArgumentOpensTheFile) {
  testsupport::TempFile file(VideoFile(5));
  const platform::WCHAR* names[] = {u"OpenFile"};
  platform::DISPID id = 0;
  ASSERT_EQ(d->GetIDsOfNames(platform::GUID_NULL, names, 1, platform::LOCALE_USER_DEFAULT, &id), platform::S_OK);
  EXPECT_EQ(CallWithString(id, file.Path(), nullptr), platform::S_OK);

  platform::Variant status;
  ASSERT_EQ(GetProperty(component::dispid::kStatus, &status), platform::S_OK);
  EXPECT_EQ(status->vt, platform::VT_I4);
  EXPECT_EQ(status->lVal, 1);

  platform::Variant duration;
  ASSERT_EQ(GetProperty(component::dispid::kVideoDuration, &duration), platform::S_OK);
  EXPECT_EQ(duration->vt, platform::VT_R8);
  // Both values come from the same property of the same open file, so they must be exactly equal;
  // the check against 0 keeps two unset durations from passing.
  double direct = 0;
  c->get_videoDuration(&direct);
  EXPECT_EQ(duration->dblVal, direct);
  EXPECT_GT(direct, 0.0);
}

TEST_F(Dispatch, PropertyPutGoesThroughTheNamedArgument) {
  VARIANT value = platform::MakeVariantI4(2);
  // A property put passes its value as a named argument whose id is DISPID_PROPERTYPUT, hence one
  // argument and one named argument in params.
  platform::DISPID named = platform::DISPID_PROPERTYPUT;
  DISPPARAMS params{&value, &named, 1, 1};
  EXPECT_EQ(d->Invoke(component::dispid::kSeekMode, platform::GUID_NULL, platform::LOCALE_USER_DEFAULT,
                      platform::DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr),
            platform::S_OK);
  int32_t mode = 0;
  c->get_SeekMode(&mode);
  EXPECT_EQ(mode, 2);
}

TEST_F(Dispatch, FailingMemberGivesAnExceptionWithItsDescription) {
  platform::EXCEPINFO ex{};
  EXPECT_EQ(CallWithString(component::dispid::kCreateVideoFile, "out.ogm", &ex), platform::DISP_E_EXCEPTION);
  EXPECT_EQ(static_cast<uint32_t>(ex.scode), 0x80040307u);
  EXPECT_EQ(platform::Utf8FromBstr(ex.bstrDescription), "Invalid operation.");
  platform::ClearExcepInfo(&ex);

  platform::EXCEPINFO open{};
  EXPECT_EQ(CallWithString(component::dispid::kOpenFile, "/nonexistent/dir/file.ogg", &open),
            platform::DISP_E_EXCEPTION);
  EXPECT_EQ(static_cast<uint32_t>(open.scode), 0x80040304u);
  // The exception carries the whole description, the system's reason too.
  EXPECT_EQ(platform::Utf8FromBstr(open.bstrDescription),
            "File format error. Cannot open \"/nonexistent/dir/file.ogg\": No such file or directory");
  platform::ClearExcepInfo(&open);
}

// 300045 comes right after VideoFrameTrasformFilter's 300044 and before ExtraDataEnabled's 300051,
// so an id inside the range of numbers in use is still refused when no member has it.
TEST_F(Dispatch, UnknownDispidIsNotFound) {
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  EXPECT_EQ(d->Invoke(300045, platform::GUID_NULL, platform::LOCALE_USER_DEFAULT, platform::DISPATCH_METHOD, &none,
                      nullptr, nullptr, nullptr),
            platform::DISP_E_MEMBERNOTFOUND);
}

}  // namespace
}  // namespace componenttest
