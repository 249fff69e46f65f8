// The misuse host: a host program that loads the component module by path,
// as a host does, and then does to it what careless or hostile hosts do.
// Each case of its tables runs in a child process of its own, so that a
// crash, a hang or a sanitizer report fails that case alone and the
// others still run: the parent waits for the child with a time limit and
// reports how it ended.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <norvogmfile3/norvogmfile3.h>

#include "tests/support/ogg_page.h"

namespace misuse {

using platform::ComPtr;
using platform::HRESULT;
using platform::IUnknown;
using testsupport::Bytes;
using File = component::INorvVideoFileTemplate;

// What a case found; an empty list is a pass.
class Verdict {
 public:
  void Expect(bool ok, const std::string& what) {
    if (!ok) failures.push_back(what);
  }
  void ExpectResult(HRESULT got, HRESULT want, const std::string& what);
  const std::vector<std::string>& Failures() const { return failures; }

 private:
  std::vector<std::string> failures;
};

struct Case {
  const char* name;
  std::function<void(Verdict&)> body;
  int timeLimitSeconds = 60;
};

inline void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Runs the case in a child process; the failures it reported, or how the
// child ended (a signal, a hang, an exit code without a report).
std::vector<std::string> RunInChild(const Case& c);

// The component module, loaded by path (and unloaded by Unload or at the
// end of the object's life), with our host media library registered.
class Module {
 public:
  Module();
  ~Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  bool Loaded() const { return handle != nullptr; }
  // A new object, or null.
  ComPtr<File> Create();
  platform::IClassFactory* Factory();
  HRESULT CanUnloadNow();
  HRESULT Register();
  HRESULT Unregister();
  void Unload();

 private:
  void* handle = nullptr;
  ComPtr<platform::IClassFactory> factory;
};

// An event sink counted as a host's real one is: a heap object whose last
// Release deletes it. The handler sees each event's Percent and Cancel.
class Sink final : public platform::IDispatch {
 public:
  using Handler = std::function<void(int32_t percent, int16_t* cancel)>;
  static ComPtr<Sink> Make(Handler handler);

  HRESULT QueryInterface(platform::REFIID iid, void** object) override;
  uint32_t AddRef() override;
  uint32_t Release() override;
  HRESULT GetTypeInfoCount(uint32_t* count) override;
  HRESULT GetTypeInfo(uint32_t, platform::LCID, platform::ITypeInfo** info) override;
  HRESULT GetIDsOfNames(platform::REFIID, const platform::WCHAR**, uint32_t, platform::LCID,
                        platform::DISPID*) override;
  HRESULT Invoke(platform::DISPID member, platform::REFIID, platform::LCID, uint16_t, platform::DISPPARAMS* params,
                 platform::VARIANT*, platform::EXCEPINFO*, uint32_t*) override;

  std::vector<int32_t> percents;

 private:
  explicit Sink(Handler h) : handler(std::move(h)) {}
  ~Sink() = default;
  Handler handler;
  platform::RefCount refs;
};

// Connects the sink to the object's event; the cookie, or 0.
uint32_t Connect(File* file, platform::IUnknown* sink);
void Disconnect(File* file, uint32_t cookie);

HRESULT Open(File* file, const std::string& path);
// The BSTR given as it is (embedded NULs and surrogates included).
HRESULT OpenWide(File* file, const std::u16string& name);

// Fixtures, written at test time. A raw RGB video (copied, not decoded)
// of `frames` frames at 25 per second, PCM audio (8000 Hz, mono, 16 bits)
// covering it, and `texts` text streams with a cue each.
Bytes MediaFile(int frames = 25, int texts = 1);
// PCM audio alone, `seconds` long.
Bytes AudioOnlyFile(int seconds);
// Writes bytes to a fresh file in the scratch directory; its path.
std::string WriteScratch(const std::string& name, const Bytes& bytes);
// The case's own directory: made by the parent before the child starts,
// removed with all it holds when the child has ended.
std::string ScratchDir();
void RemoveScratchDir();

// Figures of this process.
int OpenDescriptors();
int Threads();
int64_t PeakResidentKb();

double Get(File* f, HRESULT (File::*getter)(double*));
int32_t Get(File* f, HRESULT (File::*getter)(int32_t*));
// Width of the video format object's description.
int32_t VideoFormatWidth(File* f);
// Whether the thread holds error information (it is left in place).
bool HasErrorInfo();
// The description of the thread's error information, in UTF-8 (empty
// where there is none); the information is left in place.
std::string ErrorDescription();

// The tables' test: each row runs in its own child process. Groups are
// instantiated by name (Reentry/..., Threads/..., Unload/...), so that
// a gtest filter picks one.
class Misuse : public testing::TestWithParam<Case> {};

inline std::string CaseName(const testing::TestParamInfo<Case>& p) { return p.param.name; }

}  // namespace misuse
