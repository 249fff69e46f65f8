/*
 * Tests the per-thread error slot that SetErrorInfo fills and GetErrorInfo empties, the error
 * objects that pass through it, and the two conversions between such an object and an EXCEPINFO.
 * MakeError builds an object through its writing interface and returns the reading interface of
 * the same object; most tests put that in the slot, take it out again and compare its text with
 * DescriptionOf. The slot outlives a single test, so the fixture empties it before and after each
 * one.
 */
#include "platform/error_info.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/excep_info.h"

namespace platform {
namespace {

const GUID kInterface = MakeGuid(0x12345678, 0x9ABC, 0xDEF0, 0x1234, 0x56789ABCDEF0);

// Error information with a description (and optionally a source).
ComPtr<IErrorInfo> MakeError(const WCHAR* description, const WCHAR* source = nullptr) {
  ComPtr<ICreateErrorInfo> create;
  // The ASSERT macros return without a value, so a helper that has a result must use EXPECT.
  EXPECT_EQ(CreateErrorInfo(create.Put()), S_OK);
  create->SetGUID(kInterface);
  create->SetDescription(description);
  create->SetSource(source);
  ComPtr<IErrorInfo> error;
  EXPECT_EQ(create.As(IID_IErrorInfo, &error), S_OK);
  return error;
}

std::u16string DescriptionOf(IErrorInfo* error) {
  BStr text;
  EXPECT_EQ(error->GetDescription(text.Put()), S_OK);
  // Returns an owning copy, because text goes away here and a view of it must not outlive it.
  return std::u16string(text.View());
}

class ErrorInfoTest : public testing::Test {
 protected:
  void SetUp() override { SetErrorInfo(0, nullptr); }
  void TearDown() override { SetErrorInfo(0, nullptr); }
};

TEST_F(ErrorInfoTest, FieldsRoundTrip) {
  ComPtr<ICreateErrorInfo> create;
  ASSERT_EQ(CreateErrorInfo(create.Put()), S_OK);
  ComPtr<IErrorInfo> error;
  ASSERT_EQ(create.As(IID_IErrorInfo, &error), S_OK);

  // Fields never set read as a null string, GUID_NULL and 0.
  BStr source;
  // Both start with values other than the defaults, so a getter that returned S_OK without writing
  // would fail the checks below.
  GUID guid = kInterface;
  uint32_t context = 7;
  EXPECT_EQ(error->GetSource(source.Put()), S_OK);
  EXPECT_EQ(source.Get(), nullptr);
  EXPECT_EQ(error->GetGUID(&guid), S_OK);
  EXPECT_EQ(guid, GUID_NULL);
  EXPECT_EQ(error->GetHelpContext(&context), S_OK);
  EXPECT_EQ(context, 0u);

  // error was obtained before these calls, so the reads that follow also show that both interfaces
  // look at one object, not at a snapshot.
  create->SetGUID(kInterface);
  create->SetSource(u"Module.Class.1");
  create->SetDescription(u"File format error.");
  create->SetHelpFile(u"help.chm");
  create->SetHelpContext(42);
  BStr description, helpFile;
  EXPECT_EQ(error->GetGUID(&guid), S_OK);
  EXPECT_EQ(guid, kInterface);
  EXPECT_EQ(error->GetSource(source.Put()), S_OK);
  EXPECT_EQ(source.View(), u"Module.Class.1");
  EXPECT_EQ(error->GetDescription(description.Put()), S_OK);
  EXPECT_EQ(description.View(), u"File format error.");
  EXPECT_EQ(error->GetHelpFile(helpFile.Put()), S_OK);
  EXPECT_EQ(helpFile.View(), u"help.chm");
  EXPECT_EQ(error->GetHelpContext(&context), S_OK);
  EXPECT_EQ(context, 42u);
}

TEST_F(ErrorInfoTest, GetHandsTheObjectOverAndClears) {
  ComPtr<IErrorInfo> error = MakeError(u"first");
  // Holds no reference; it is kept only to compare addresses after the object has gone through the
  // slot.
  IErrorInfo* const raw = error.Get();
  ASSERT_EQ(SetErrorInfo(0, error.Get()), S_OK);
  error.Reset();  // the thread's slot keeps it alive

  ComPtr<IErrorInfo> taken;
  ASSERT_EQ(GetErrorInfo(0, taken.Put()), S_OK);
  EXPECT_EQ(taken.Get(), raw);
  EXPECT_EQ(DescriptionOf(taken.Get()), u"first");

  ComPtr<IErrorInfo> again;
  EXPECT_EQ(GetErrorInfo(0, again.Put()), S_FALSE);
  EXPECT_EQ(again.Get(), nullptr);
}

TEST_F(ErrorInfoTest, SetReplacesAndNullClears) {
  // The temporary ComPtr dies at the end of the statement, so the slot must take a reference of
  // its own.
  SetErrorInfo(0, MakeError(u"old").Get());
  SetErrorInfo(0, MakeError(u"new").Get());
  ComPtr<IErrorInfo> taken;
  ASSERT_EQ(GetErrorInfo(0, taken.Put()), S_OK);
  EXPECT_EQ(DescriptionOf(taken.Get()), u"new");

  // Puts the object back, since the get above emptied the slot and the null would otherwise have
  // nothing to clear.
  SetErrorInfo(0, taken.Get());
  SetErrorInfo(0, nullptr);
  EXPECT_EQ(GetErrorInfo(0, taken.Put()), S_FALSE);
}

TEST_F(ErrorInfoTest, ReservedArgumentsMustBeZero) {
  IErrorInfo* out = nullptr;
  EXPECT_EQ(GetErrorInfo(1, &out), E_INVALIDARG);
  EXPECT_EQ(SetErrorInfo(1, nullptr), E_INVALIDARG);
  // A null out pointer is answered with E_INVALIDARG too, not with E_POINTER.
  EXPECT_EQ(GetErrorInfo(0, nullptr), E_INVALIDARG);
}

TEST_F(ErrorInfoTest, EachThreadHasItsOwn) {
  SetErrorInfo(0, MakeError(u"main").Get());
  // The thread writes its results here and they are checked after the join, which makes the writes
  // visible without a lock.
  HRESULT otherBefore = S_OK, otherAfter = S_OK;
  std::u16string otherDescription;
  std::thread other([&] {
    ComPtr<IErrorInfo> seen;
    otherBefore = GetErrorInfo(0, seen.Put());
    // Set here and left set when the thread ends: its slot releases it then.
    SetErrorInfo(0, MakeError(u"other").Get());
    otherAfter = GetErrorInfo(0, seen.Put());
    if (seen) otherDescription = DescriptionOf(seen.Get());
    SetErrorInfo(0, MakeError(u"left behind").Get());
  });
  other.join();
  EXPECT_EQ(otherBefore, S_FALSE);
  EXPECT_EQ(otherAfter, S_OK);
  EXPECT_EQ(otherDescription, u"other");

  ComPtr<IErrorInfo> mine;
  ASSERT_EQ(GetErrorInfo(0, mine.Put()), S_OK);
  EXPECT_EQ(DescriptionOf(mine.Get()), u"main");
}

TEST_F(ErrorInfoTest, CreationCanBeMadeToFailForTests) {
  FailCreateErrorInfoForTesting(1);
  // A non-null value that is never dereferenced, so the null check shows that the failing call
  // writes to its out pointer.
  ICreateErrorInfo* create = reinterpret_cast<ICreateErrorInfo*>(this);
  EXPECT_EQ(CreateErrorInfo(&create), E_OUTOFMEMORY);
  EXPECT_EQ(create, nullptr);
  ComPtr<ICreateErrorInfo> next;
  EXPECT_EQ(CreateErrorInfo(next.Put()), S_OK);
  EXPECT_NE(next.Get(), nullptr);
}

// The deferred callback of an EXCEPINFO: it supplies the description only when the record is put
// to use.
HRESULT FillLater(EXCEPINFO* info) {
  info->bstrDescription = SysAllocString(u"filled later");
  return S_OK;
}

TEST_F(ErrorInfoTest, ExceptionRecordBecomesErrorInfo) {
  EXCEPINFO info{};
  info.bstrSource = SysAllocString(u"Sink");
  info.dwHelpContext = 3;
  info.scode = E_FAIL;
  info.pfnDeferredFillIn = FillLater;
  // The conversion has to run the callback before it reads the description, and then nulls the
  // pointer so that the callback cannot run twice.
  ASSERT_EQ(SetErrorInfoFromExcepInfo(&info, kInterface), S_OK);
  EXPECT_EQ(info.pfnDeferredFillIn, nullptr);
  // The record's strings go away here, before the error object is read, so the object must hold
  // its own copies.
  ClearExcepInfo(&info);
  EXPECT_EQ(info.bstrSource, nullptr);

  ComPtr<IErrorInfo> error;
  ASSERT_EQ(GetErrorInfo(0, error.Put()), S_OK);
  BStr source, helpFile;
  GUID guid{};
  uint32_t context = 0;
  error->GetSource(source.Put());
  error->GetHelpFile(helpFile.Put());
  error->GetGUID(&guid);
  error->GetHelpContext(&context);
  EXPECT_EQ(source.View(), u"Sink");
  EXPECT_EQ(DescriptionOf(error.Get()), u"filled later");
  EXPECT_EQ(helpFile.Get(), nullptr);
  EXPECT_EQ(guid, kInterface);
  EXPECT_EQ(context, 3u);
}

TEST_F(ErrorInfoTest, ErrorInfoBecomesExceptionRecord) {
  SetErrorInfo(0, MakeError(u"Invalid argument.", u"Module.Class.1").Get());
  EXCEPINFO info{};
  ASSERT_EQ(ExcepInfoFromErrorInfo(static_cast<HRESULT>(0x80040308), &info), S_OK);
  EXPECT_EQ(info.scode, static_cast<HRESULT>(0x80040308));
  // An EXCEPINFO carries its error in either scode or wCode, so wCode stays 0 when scode is
  // filled.
  EXPECT_EQ(info.wCode, 0);
  EXPECT_EQ(BstrView(info.bstrDescription), u"Invalid argument.");
  EXPECT_EQ(BstrView(info.bstrSource), u"Module.Class.1");
  ClearExcepInfo(&info);
  // Taken, not copied.
  IErrorInfo* left = nullptr;
  EXPECT_EQ(GetErrorInfo(0, &left), S_FALSE);

  // Without error information only the code is filled.
  ASSERT_EQ(ExcepInfoFromErrorInfo(E_FAIL, &info), S_OK);
  EXPECT_EQ(info.scode, E_FAIL);
  EXPECT_EQ(info.bstrDescription, nullptr);
}

}  // namespace
}  // namespace platform
