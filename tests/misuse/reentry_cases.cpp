// Calls into the object from inside its own progress event, and from other
// threads while it opens: the object stays alive and whole, what would
// replace or read the file being scanned is refused, and closing cancels.
#include <atomic>
#include <stdexcept>
#include <thread>

#include "tests/misuse/misuse_host.h"

namespace misuse {
namespace {

using component::NORV_E_INVALID_OPERATION;
using component::NORV_E_OPEN_CANCELLED;
using platform::S_OK;

// Opens a media file with a sink whose handler runs `inside` at the first
// event that may cancel (the first after the opening one); the result of
// the open.
struct EventRun {
  HRESULT open = S_OK;
  bool ran = false;
};

EventRun OpenWithHandler(File* file, const std::string& path, const std::function<void(int16_t*)>& inside,
                         bool openingEvent = false) {
  EventRun run;
  int events = 0;
  ComPtr<Sink> sink = Sink::Make([&](int32_t, int16_t* cancel) {
    const bool first = events++ == 0;
    if (run.ran || first != openingEvent) return;
    run.ran = true;
    inside(cancel);
  });
  const uint32_t cookie = Connect(file, sink.Get());
  run.open = Open(file, path);
  Disconnect(file, cookie);
  return run;
}

void ReadsFrames(Verdict& v, File* file, const std::string& what) {
  int frames = 0;
  for (;;) {
    ComPtr<IUnknown> f;
    if (platform::FAILED(file->ReadVideo(f.Put())) || !f) break;
    ++frames;
  }
  v.Expect(frames == 25, what + ": " + std::to_string(frames) + " frames read, not 25");
}

void OpenInsideEvent(Verdict& v, const std::string& inner) {
  Module m;
  ComPtr<File> file = m.Create();
  const std::string path = WriteScratch("media.ogm", MediaFile());
  WriteScratch("other.ogm", MediaFile(5));
  HRESULT innerResult = S_OK;
  const EventRun run = OpenWithHandler(file.Get(), path, [&](int16_t*) {
    innerResult = Open(file.Get(), inner == "missing" ? ScratchDir() + "/none.ogm"
                                   : inner == "other" ? ScratchDir() + "/other.ogm" : path);
  });
  v.Expect(run.ran, "the event ran");
  v.ExpectResult(innerResult, NORV_E_INVALID_OPERATION, "OpenFile inside the event");
  v.ExpectResult(run.open, S_OK, "the outer OpenFile");
  ReadsFrames(v, file.Get(), "after the open");
}

void ReadsInsideEvent(Verdict& v) {
  Module m;
  ComPtr<File> file = m.Create();
  const std::string path = WriteScratch("media.ogm", MediaFile());
  const EventRun run = OpenWithHandler(file.Get(), path, [&](int16_t*) {
    ComPtr<IUnknown> out;
    v.ExpectResult(file->ReadVideo(out.Put()), NORV_E_INVALID_OPERATION, "ReadVideo");
    v.ExpectResult(file->ReadAudioSamples(100, out.Put()), NORV_E_INVALID_OPERATION, "ReadAudioSamples");
    v.ExpectResult(file->ReadAudio(100.0, out.Put()), NORV_E_INVALID_OPERATION, "ReadAudio");
    v.ExpectResult(file->Seek(100.0), NORV_E_INVALID_OPERATION, "Seek");
    v.ExpectResult(file->SkipVideo(100.0), NORV_E_INVALID_OPERATION, "SkipVideo");
    v.ExpectResult(file->SkipAudio(100.0), NORV_E_INVALID_OPERATION, "SkipAudio");
    v.ExpectResult(file->put_audioTrackNumber(0), NORV_E_INVALID_OPERATION, "put_audioTrackNumber");
    v.ExpectResult(file->put_dataTrackNumber(0), NORV_E_INVALID_OPERATION, "put_dataTrackNumber");
    int32_t status = -1;
    v.ExpectResult(file->get_Status(&status), S_OK, "get_Status");
    v.Expect(status == 0, "Status inside the event is 0");
  });
  v.Expect(run.ran, "the event ran");
  v.ExpectResult(run.open, S_OK, "the outer OpenFile");
  ReadsFrames(v, file.Get(), "after the open");
}

void CloseInsideEvent(Verdict& v, bool openingEvent) {
  Module m;
  ComPtr<File> file = m.Create();
  const std::string path = WriteScratch("media.ogm", MediaFile());
  HRESULT closed = platform::E_FAIL;
  const EventRun run =
      OpenWithHandler(file.Get(), path, [&](int16_t*) { closed = file->CloseFile(); }, openingEvent);
  v.Expect(run.ran, "the event ran");
  v.ExpectResult(closed, S_OK, "CloseFile inside the event");
  v.ExpectResult(run.open, NORV_E_OPEN_CANCELLED, "the open CloseFile was called in");
  v.Expect(Get(file.Get(), &File::get_Status) == 0, "no file open");
  // The object is still usable.
  v.ExpectResult(Open(file.Get(), path), S_OK, "opening again");
}

void LastReleaseInsideEvent(Verdict& v) {
  Module m;
  ComPtr<File> file = m.Create();
  const std::string path = WriteScratch("media.ogm", MediaFile());
  File* raw = file.Get();
  int events = 0;
  ComPtr<Sink> dropper = Sink::Make([&](int32_t, int16_t*) {
    if (events++ == 1) file.Reset();  // the host's only reference
  });
  Connect(raw, dropper.Get());
  platform::BStr name(platform::WideFromUtf8(path));
  const HRESULT hr = raw->OpenFile(name.Get());
  v.Expect(events >= 2, "the event ran");
  v.Expect(platform::SUCCEEDED(hr), "the open the last reference went in");
  v.ExpectResult(m.CanUnloadNow(), S_OK, "DllCanUnloadNow once the open returned: the object is gone");
}

void HandlerThrows(Verdict& v, bool openingEvent) {
  Module m;
  ComPtr<File> file = m.Create();
  const std::string path = WriteScratch("media.ogm", MediaFile());
  const EventRun run =
      OpenWithHandler(file.Get(), path, [](int16_t*) { throw std::runtime_error("a host's bug"); }, openingEvent);
  v.Expect(run.ran, "the event ran");
  v.ExpectResult(run.open, NORV_E_OPEN_CANCELLED, "the open whose handler threw");
  v.Expect(Get(file.Get(), &File::get_Status) == 0, "no file open");
}

// Another thread closes and reads while the open's handler runs: its calls
// wait for the open to end, then act on the opened file.
void OtherThreadDuringEvent(Verdict& v) {
  Module m;
  ComPtr<File> file = m.Create();
  const std::string path = WriteScratch("media.ogm", MediaFile());
  std::atomic<bool> started{false};
  std::atomic<int> otherStatus{-1};
  std::thread other;
  const EventRun run = OpenWithHandler(file.Get(), path, [&](int16_t*) {
    other = std::thread([&] {
      started = true;
      int32_t status = -1;
      file->get_Status(&status);
      otherStatus = status;
      ComPtr<IUnknown> frame;
      file->ReadVideo(frame.Put());
      file->CloseFile();
    });
    while (!started) std::this_thread::yield();
  });
  other.join();
  v.ExpectResult(run.open, S_OK, "the open");
  v.Expect(otherStatus == 1, "the other thread's call ran after the open: Status " + std::to_string(otherStatus));
  v.Expect(Get(file.Get(), &File::get_Status) == 0, "the other thread's CloseFile closed it");
}

const Case kReentry[] = {
    {"OpenSameFileInsideEvent", [](Verdict& v) { OpenInsideEvent(v, "same"); }},
    {"OpenOtherFileInsideEvent", [](Verdict& v) { OpenInsideEvent(v, "other"); }},
    {"OpenMissingFileInsideEvent", [](Verdict& v) { OpenInsideEvent(v, "missing"); }},
    {"ReadsInsideEvent", ReadsInsideEvent},
    {"CloseInsideEvent", [](Verdict& v) { CloseInsideEvent(v, false); }},
    {"CloseInsideOpeningEvent", [](Verdict& v) { CloseInsideEvent(v, true); }},
    {"LastReleaseInsideEvent", LastReleaseInsideEvent},
    {"HandlerThrows", [](Verdict& v) { HandlerThrows(v, false); }},
    {"HandlerThrowsInOpeningEvent", [](Verdict& v) { HandlerThrows(v, true); }},
};

const Case kThreads[] = {
    {"OtherThreadDuringEvent", OtherThreadDuringEvent},
};

INSTANTIATE_TEST_SUITE_P(Reentry, Misuse, testing::ValuesIn(kReentry), CaseName);
INSTANTIATE_TEST_SUITE_P(Threads, Misuse, testing::ValuesIn(kThreads), CaseName);

}  // namespace
}  // namespace misuse
