// Error reporting and the progress event: the error table and the error
// information it publishes, the sinks and their Cancel value, and calls back
// into the component while it is opening a file.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <future>
#include <thread>

#include "norvogmfile3/module.h"
#include "tests/component/component_helpers.h"

namespace componenttest {
namespace {

using componenttest::PrintTo;

using hostdoubles::HostDoubles;

// What Open returns when a sink cancels. ReportError makes it from code 60, so the low byte (0x0E)
// is not the code itself. The cast is needed because the literal is unsigned and HRESULT is
// signed.
constexpr HRESULT kCancelled = static_cast<HRESULT>(0x8004030E);

// A file of audio pages large enough for the scan to report many
// different percentages.
Bytes ProgressFile() { return AudioFile({{1000, 1, 20000}}, 20, 4000); }

// ---------------------------------------------------------------- ReportError

struct ErrorCase {
  const char* name;
  // What ReportError is given. For codes 2 to 9 in the table the result is 0x80040300 plus the
  // code; 60 gives 0x8004030E, and a code without an entry gives 0x80040300.
  int32_t code;
  uint32_t hr;
  const char* message;
  const char* publicName;  // what a host reads from component::ErrorName
};

// Runs each row twice, with the class registered and without, since registration decides whether
// the error information names a source.
class ReportErrorTable : public testing::TestWithParam<ErrorCase> {
 protected:
  void SetUp() override {
    c = MakeComponent();
    ASSERT_TRUE(c);
  }
  HostDoubles doubles;
  ComPtr<IOGMFile3> c;
};

TEST_P(ReportErrorTable, PublishesMessageSourceAndInterface) {
  const ErrorCase& k = GetParam();
  // The source is filled in only while the class is registered. Error information is cleared after
  // registering, so what is taken below can come only from ReportError.
  ASSERT_EQ(DllRegisterServer(), platform::S_OK);
  ClearErrorInfo();
  EXPECT_EQ(static_cast<uint32_t>(Impl(c)->ReportError(k.code)), k.hr);
  const ErrorInfo e = TakeErrorInfo();
  ASSERT_TRUE(e.present);
  EXPECT_EQ(e.description, k.message);
  EXPECT_TRUE(e.hasSource);
  EXPECT_EQ(e.source, "NorvOGMFile3.OGMFile3.1");
  EXPECT_EQ(e.iid, component::IID_IOGMFile3);
  EXPECT_EQ(DllUnregisterServer(), platform::S_OK);
  // The public header names the result and gives the same message.
  const component::ErrorEntry* row = component::FindError(static_cast<HRESULT>(k.hr));
  // This holds for the unlisted codes too: 3 and -1 both become 0x80040300, which has a row and a
  // public name of its own.
  ASSERT_NE(row, nullptr);
  EXPECT_STREQ(component::ErrorName(static_cast<HRESULT>(k.hr)), k.publicName);
  EXPECT_EQ(platform::Utf8FromWide(row->message), k.message);
}

TEST_P(ReportErrorTable, LeavesTheSourceUnsetWhileTheClassIsNotRegistered) {
  const ErrorCase& k = GetParam();
  // The result is not checked, because the class may not be registered at this point; what matters
  // is that it is not registered afterwards.
  DllUnregisterServer();
  ClearErrorInfo();
  EXPECT_EQ(static_cast<uint32_t>(Impl(c)->ReportError(k.code)), k.hr);
  const ErrorInfo e = TakeErrorInfo();
  ASSERT_TRUE(e.present);
  EXPECT_EQ(e.description, k.message);
  // Unset means a null string, not an empty one. The description and the interface id do not
  // depend on registration.
  EXPECT_FALSE(e.hasSource);
  EXPECT_EQ(e.iid, component::IID_IOGMFile3);
}

// The last three rows are codes without an entry: 3 lies in the gap between 2 and 4, -1 is
// negative, and 0x3C + 0x10000 is 65596, whose low 16 bits are 60. A lookup that cut the code to
// 16 bits would take that one for Cancelled.
INSTANTIATE_TEST_SUITE_P(
    Codes, ReportErrorTable,
    testing::Values(ErrorCase{"Memory", 2, 0x80040302, "Memory error.", "NORV_E_MEMORY"},
                    ErrorCase{"FileFormat", 4, 0x80040304, "File format error.", "NORV_E_FILE_FORMAT"},
                    ErrorCase{"VideoFormat", 5, 0x80040305, "Video format unsupported.", "NORV_E_VIDEO_FORMAT"},
                    ErrorCase{"InvalidOperation", 7, 0x80040307, "Invalid operation.", "NORV_E_INVALID_OPERATION"},
                    ErrorCase{"InvalidArgument", 8, 0x80040308, "Invalid argument.", "NORV_E_INVALID_ARGUMENT"},
                    ErrorCase{"ControlNotInstalled", 9, 0x80040309, "Control not installed.",
                              "NORV_E_CONTROL_NOT_INSTALLED"},
                    ErrorCase{"Cancelled", 60, 0x8004030E, "File Open is cancelled", "NORV_E_OPEN_CANCELLED"},
                    ErrorCase{"Unlisted", 3, 0x80040300, "Unexpected error.", "NORV_E_UNEXPECTED"},
                    ErrorCase{"UnlistedLarge", 0x3C + 0x10000, 0x80040300, "Unexpected error.", "NORV_E_UNEXPECTED"},
                    ErrorCase{"MinusOne", -1, 0x80040300, "Unexpected error.", "NORV_E_UNEXPECTED"}),
    CaseName<ErrorCase>);

// Code 0 is success: it must neither replace nor clear what an earlier failure left on the thread.
// The test plants its own error object first and expects to take the same description back.
TEST(ReportError, CodeZeroLeavesTheThreadsErrorInformationAsItWas) {
  HostDoubles doubles;
  ComPtr<IOGMFile3> c = MakeComponent();
  ASSERT_TRUE(c);
  ComPtr<platform::ICreateErrorInfo> create;
  ASSERT_EQ(platform::CreateErrorInfo(create.Put()), platform::S_OK);
  create->SetDescription(u"earlier failure");
  ComPtr<platform::IErrorInfo> earlier;
  ASSERT_EQ(create.As(platform::IID_IErrorInfo, &earlier), platform::S_OK);
  platform::SetErrorInfo(0, earlier.Get());

  EXPECT_EQ(Impl(c)->ReportError(0), platform::S_OK);
  EXPECT_EQ(TakeErrorInfo().description, "earlier failure");
}

TEST(ReportError, StillReturnsTheCodeWithoutAnErrorInformationObject) {
  HostDoubles doubles;
  ComPtr<IOGMFile3> c = MakeComponent();
  ASSERT_TRUE(c);
  ClearErrorInfo();
  // With the creation of the error object made to fail, the HRESULT must still reach the caller.
  // The information was cleared before, so anything present afterwards would have been published
  // by this call.
  platform::FailCreateErrorInfoForTesting(1);
  EXPECT_EQ(static_cast<uint32_t>(Impl(c)->ReportError(8)), 0x80040308u);
  EXPECT_FALSE(TakeErrorInfo().present);
}

// ---------------------------------------------------------------- sinks

class Events : public testing::Test {
 protected:
  void SetUp() override {
    c = MakeComponent();
    ASSERT_TRUE(c);
  }
  // The sinks outlive the components they are connected to.
  EventSink& Sink(EventSink::Handler h = nullptr) { return sinks.emplace_back(std::move(h)); }
  HostDoubles doubles;
  testsupport::TempFile file{ProgressFile()};
  // A deque because adding at the end leaves references to earlier elements valid, and a connected
  // component goes on using the sink's address. Declared before c, so that c is destroyed first
  // and can still release its sinks.
  std::deque<EventSink> sinks;
  ComPtr<IOGMFile3> c;
};

// Cancel tells the two kinds of event apart: it comes in as 2 in the opening event and as 0 in the
// later ones. The first sink writes -1 in both, and the open ends at the second event, so exactly
// two are recorded. The second sink writes -1 only in the opening event, and the open succeeds.
TEST_F(Events, OpeningEventCarriesPercentZeroAndCancelTwoAndCannotCancel) {
  EventSink& sink = Sink([](const EventSink::Event&, int16_t* cancel, platform::EXCEPINFO*) {
    *cancel = -1;  // in every event; only the opening one ignores it
    return platform::S_OK;
  });
  ASSERT_NE(Connect(c, &sink), 0u);
  // Only the opening event runs its handler to -1: the next one cancels.
  EXPECT_EQ(Open(c, file.Path()), kCancelled);
  ASSERT_EQ(sink.events.size(), 2u);
  EXPECT_EQ(sink.events[0].id, 1);
  EXPECT_EQ(sink.events[0].percent, 0);
  EXPECT_EQ(sink.events[0].cancelIn, 2);
  EXPECT_EQ(sink.events[1].id, 1);
  EXPECT_EQ(sink.events[1].cancelIn, 0);
  EXPECT_FALSE(sink.malformed);

  EventSink& onlyOpening = Sink([](const EventSink::Event& e, int16_t* cancel, platform::EXCEPINFO*) {
    if (e.cancelIn == 2) *cancel = -1;
    return platform::S_OK;
  });
  ComPtr<IOGMFile3> other = MakeComponent();
  ASSERT_NE(Connect(other, &onlyOpening), 0u);
  EXPECT_EQ(Open(other, file.Path()), platform::S_OK);
  // Per-page events name growing percentages, each different from the last.
  ASSERT_GT(onlyOpening.events.size(), 3u);
  // Starts at 1 because event 0 is the opening one. Its percentage is 0 and each later one must be
  // greater, so the first per-page event reports at least 1 and no more than 100 of them can
  // follow.
  for (size_t i = 1; i < onlyOpening.events.size(); ++i) {
    EXPECT_EQ(onlyOpening.events[i].id, 1);
    EXPECT_EQ(onlyOpening.events[i].cancelIn, 0);
    EXPECT_GT(onlyOpening.events[i].percent, onlyOpening.events[i - 1].percent);
    EXPECT_LE(onlyOpening.events[i].percent, 100);
  }
}

// A cancelled open sends no further event, publishes its message like other failures, and leaves
// the component with status 0, as if no file were open.
TEST_F(Events, FirstPerPageEventCancelsTheOpen) {
  EventSink& sink = Sink([](const EventSink::Event& e, int16_t* cancel, platform::EXCEPINFO*) {
    if (e.cancelIn == 0) *cancel = -1;
    return platform::S_OK;
  });
  ASSERT_NE(Connect(c, &sink), 0u);
  ClearErrorInfo();
  EXPECT_EQ(Open(c, file.Path()), kCancelled);
  EXPECT_EQ(sink.events.size(), 2u);
  EXPECT_EQ(TakeErrorInfo().description, "File Open is cancelled");
  int32_t status = -1;
  EXPECT_EQ(c->get_Status(&status), platform::S_OK);
  EXPECT_EQ(status, 0);
}

// One Cancel value travels through the sinks in the order they were connected. In the first
// per-page event it goes in as 0, the first sink leaves 5, and the second is still called and
// finds 5. The open is cancelled after that, so any nonzero value counts, not just -1.
TEST_F(Events, CancelPassesFromOneSinkToTheNext) {
  EventSink& first = Sink([](const EventSink::Event& e, int16_t* cancel, platform::EXCEPINFO*) {
    if (e.cancelIn == 0) *cancel = 5;
    return platform::S_OK;
  });
  EventSink& second = Sink();  // leaves Cancel as it finds it
  ASSERT_NE(Connect(c, &first), 0u);
  ASSERT_NE(Connect(c, &second), 0u);
  EXPECT_EQ(Open(c, file.Path()), kCancelled);
  ASSERT_EQ(second.events.size(), 2u);
  EXPECT_EQ(second.events[0].cancelIn, 2);
  EXPECT_EQ(second.events[1].cancelIn, 5);  // what the first sink left
}

// The failing sink returns an error on every event, with a filled exception record if it was given
// one, and the sink after it must still be called. The canceller waits for 50 percent so that
// several failures pass before the open ends; equal event counts show that both sinks got every
// event, the cancelled one included.
TEST_F(Events, AFailingSinkDoesNotStopTheNextOne) {
  EventSink& failing = Sink([](const EventSink::Event&, int16_t*, platform::EXCEPINFO* ex) {
    if (ex != nullptr) {
      ex->scode = platform::E_FAIL;
      ex->bstrDescription = platform::SysAllocString(u"sink failed");
    }
    return platform::DISP_E_EXCEPTION;
  });
  EventSink& canceller = Sink([](const EventSink::Event& e, int16_t* cancel, platform::EXCEPINFO*) {
    if (e.cancelIn == 0 && e.percent >= 50) *cancel = 1;
    return platform::S_OK;
  });
  ASSERT_NE(Connect(c, &failing), 0u);
  ASSERT_NE(Connect(c, &canceller), 0u);
  EXPECT_EQ(Open(c, file.Path()), kCancelled);
  EXPECT_GT(failing.events.size(), 2u);
  EXPECT_EQ(canceller.events.size(), failing.events.size());
  EXPECT_GE(canceller.events.back().percent, 50);
}

TEST_F(Events, AReleasedConnectionIsSkipped) {
  EventSink& gone = Sink();
  EventSink& kept = Sink();
  ComPtr<platform::IConnectionPoint> point;
  const uint32_t cookie = Connect(c, &gone, &point);
  ASSERT_NE(cookie, 0u);
  ASSERT_NE(Connect(c, &kept), 0u);
  ASSERT_EQ(point->Unadvise(cookie), platform::S_OK);
  EXPECT_EQ(Open(c, file.Path()), platform::S_OK);
  EXPECT_TRUE(gone.events.empty());
  EXPECT_GT(kept.events.size(), 2u);
  // Unadvise gave back every reference the connection had taken on the sink.
  EXPECT_EQ(gone.refs, 0u);
}

// ---------------------------------------------------------------- threads

TEST_F(Events, HandlerMayCallBackWhileAnotherThreadWaitsForTheOpenToEnd) {
  std::thread other;
  std::atomic<bool> otherDone{false};
  int32_t otherStatus = -1;
  // Starts as true, so the test fails if the handler never ran.
  bool otherFinishedEarly = true;
  int32_t insideStatus = -1;
  HRESULT insideHr = platform::E_FAIL;

  EventSink& sink = Sink([&](const EventSink::Event& e, int16_t*, platform::EXCEPINFO*) {
    if (e.cancelIn != 2) return platform::S_OK;  // the opening event only
    // Same thread: the lock is taken again.
    insideHr = c->get_Status(&insideStatus);
    other = std::thread([&] {
      c->get_Status(&otherStatus);
      otherDone = true;
    });
    // Gives the other thread time to finish if nothing held it back. The handler must not join it
    // here: that thread waits for the lock this one holds until Open returns, and neither would go
    // on.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    otherFinishedEarly = otherDone.load();
    return platform::S_OK;
  });
  ASSERT_NE(Connect(c, &sink), 0u);
  EXPECT_EQ(Open(c, file.Path()), platform::S_OK);
  ASSERT_TRUE(other.joinable());
  // otherStatus is a plain int, so it is read only after the join; otherDone is atomic because the
  // handler reads it while the thread may be writing.
  other.join();
  EXPECT_EQ(insideHr, platform::S_OK);
  EXPECT_EQ(insideStatus, 0);
  EXPECT_FALSE(otherFinishedEarly);
  // It ran after the open: the file was open by then.
  EXPECT_EQ(otherStatus, 1);
}

// The reverse of the test before: these four accessors must not wait for the lock, so here the
// handler, still inside Open, does wait for the other thread.
TEST_F(Events, ExtraDataAccessorsAnswerWhileAnotherThreadHoldsTheLock) {
  std::thread other;
  std::promise<HRESULT> answered;
  std::future<HRESULT> result = answered.get_future();
  bool inTime = false;
  // Neither starting value is the expected answer: a pointer that is not null and is only
  // compared, and VARIANT_TRUE. Both must have been overwritten by the getters.
  IUnknown* extra = reinterpret_cast<IUnknown*>(0x1);
  VARIANT_BOOL enabled = platform::VARIANT_TRUE;

  EventSink& sink = Sink([&](const EventSink::Event& e, int16_t*, platform::EXCEPINFO*) {
    if (e.cancelIn != 2) return platform::S_OK;
    // Stops at the first call that fails, and that result is what the promise carries.
    // ExtraDataEnabled is read before it is put, so enabled shows the component's initial value.
    other = std::thread([&] {
      HRESULT hr = c->get_ExtraData(&extra);
      if (hr == platform::S_OK) hr = c->put_ExtraData(nullptr);
      if (hr == platform::S_OK) hr = c->get_ExtraDataEnabled(&enabled);
      if (hr == platform::S_OK) hr = c->put_ExtraDataEnabled(platform::VARIANT_TRUE);
      answered.set_value(hr);
    });
    // The limit turns a deadlock into a failure: if an accessor did need the lock, the wait would
    // end after 5 seconds with inTime false, Open would go on and release the lock, and the thread
    // could still be joined.
    inTime = result.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    return platform::S_OK;
  });
  ASSERT_NE(Connect(c, &sink), 0u);
  EXPECT_EQ(Open(c, file.Path()), platform::S_OK);
  ASSERT_TRUE(other.joinable());
  other.join();
  EXPECT_TRUE(inTime);
  EXPECT_EQ(result.get(), platform::S_OK);
  EXPECT_EQ(extra, nullptr);
  EXPECT_EQ(enabled, platform::VARIANT_FALSE);
}

}  // namespace
}  // namespace componenttest
