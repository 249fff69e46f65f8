// Running out of memory while a file opens and while it is first read: the
// allocations of an open and of its first reads are made to fail one after
// another. Every call then either succeeds or fails with "Memory error.",
// nothing is left behind (the sanitized run looks for leaks), and the same
// component opens and reads the file normally afterwards.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "norvogmfile3/host_ids.h"
#include "norvogmfile3/media_samples.h"
#include "norvogmfile3/bstr.h"
#include "norvogmfile3/wide_string.h"
#include "robust_support.h"

namespace {

// -1: no allocation fails. Otherwise the number of allocations still to
// succeed before one fails (once).
std::atomic<long> failIn{-1};
std::atomic<long> made{0};

void* Allocate(std::size_t n) {
  made.fetch_add(1, std::memory_order_relaxed);
  if (failIn.load(std::memory_order_relaxed) >= 0 && failIn.fetch_sub(1) == 0) {
    failIn = -1;
    throw std::bad_alloc();
  }
  void* p = std::malloc(n != 0 ? n : 1);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace

void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return Allocate(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return Allocate(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
// What a new-expression with std::nothrow calls when the constructor throws.
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

using robust::Component;
using platform::ComPtr;
using platform::HRESULT;
using platform::IUnknown;

constexpr HRESULT kMemoryError = static_cast<HRESULT>(0x80040302);

bool Acceptable(HRESULT hr) { return hr == platform::S_OK || hr == kMemoryError; }

// The open and the first reads a host makes: frames, audio, a seek and
// frames and audio after it. Only the component's own calls run while an
// allocation is set to fail; each must succeed or report the memory error.
void OpenAndRead(Component& c, const std::string& path, long failAt, bool* allOk) {
  const platform::BStr name(platform::WideFromUtf8(path));
  HRESULT results[10];
  ComPtr<IUnknown> objects[9];
  failIn = failAt;
  results[0] = c->OpenFile(name.Get());
  if (results[0] == platform::S_OK) {
    results[1] = c->ReadVideo(objects[0].Put());
    results[2] = c->ReadVideo(objects[1].Put());
    results[3] = c->ReadAudioSamples(4410, objects[2].Put());
    results[4] = c->ReadAudioSamples(4410, objects[3].Put());
    results[5] = c->Seek(1234.0);
    results[6] = c->ReadVideo(objects[4].Put());
    results[7] = c->ReadAudioSamples(4410, objects[5].Put());
    results[8] = c->SkipVideo(200.0);
    results[9] = c->ReadVideo(objects[6].Put());
  }
  failIn = -1;
  *allOk = true;
  const int calls = results[0] == platform::S_OK ? 10 : 1;
  for (int i = 0; i < calls; ++i) {
    EXPECT_TRUE(Acceptable(results[i])) << "call " << i << ": " << std::hex << results[i];
    if (results[i] != platform::S_OK) *allOk = false;
  }
}

// What a clean open gives: the first frame's start and the duration.
void ExpectNormalOpen(Component& c, const std::string& path) {
  ASSERT_EQ(c.Open(path), platform::S_OK);
  double duration = 0.0;
  c->get_videoDuration(&duration);
  EXPECT_EQ(duration, 10000.0);
  ComPtr<IUnknown> frame;
  ASSERT_EQ(c->ReadVideo(frame.Put()), platform::S_OK);
  ComPtr<host::MediaSample> sample;
  ASSERT_TRUE(frame && platform::SUCCEEDED(frame.As(host::IID_MediaSample, &sample)));
  double start = -1.0;
  sample->GetStartTime(&start);
  EXPECT_EQ(start, 0.0);
}

TEST(AllocationFailure, EachOneFailsTheCallCleanlyAndTheComponentStaysUsable) {
  robust::RegisterClasses();
  const std::string path = std::string(NORV_SAMPLES_DIR) + "/demo.ogm";
  // How many allocations the open and the reads make when none fails.
  long total = 0;
  {
    Component c;
    ASSERT_TRUE(c);
    made = 0;
    bool ok = false;
    OpenAndRead(c, path, -1, &ok);
    ASSERT_TRUE(ok);
    total = made.load();
  }
  ASSERT_GT(total, 100);
  // Every one of the first allocations, then a spread over the rest (the
  // sanitized run takes a wider step).
  const long first = robust::Sanitized() ? 100 : 200;
  const long step = std::max<long>(1, total / (robust::Sanitized() ? 100 : 300));
  int failedCalls = 0;
  for (long k = 0; k < total; k += k < first ? 1 : step) {
    SCOPED_TRACE("allocation " + std::to_string(k) + " of " + std::to_string(total) + " fails");
    Component c;
    ASSERT_TRUE(c);
    bool ok = false;
    OpenAndRead(c, path, k, &ok);
    if (!ok) ++failedCalls;
    ExpectNormalOpen(c, path);
    if (HasFatalFailure()) return;
  }
  // The failures did reach the calls.
  EXPECT_GT(failedCalls, 0);
}

}  // namespace
