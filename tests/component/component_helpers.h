// What the component tests share: making a component over the host doubles,
// reading the thread's error information, an event sink, and small Ogg
// files written to disk.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "norvogmfile3/interfaces.h"
#include "component/ogm_file3.h"
#include "norvogmfile3/bstr.h"
#include "norvogmfile3/dispatch.h"
#include "platform/error_info.h"
#include "tests/support/host_doubles.h"
#include "tests/support/ogg_file_builder.h"
#include "tests/support/stream_packets.h"
#include "tests/support/temp_file.h"

namespace componenttest {

using component::COGMFile3;
using component::IOGMFile3;
using platform::ComPtr;
using platform::HRESULT;
using platform::IUnknown;
using platform::VARIANT_BOOL;
using testsupport::Bytes;

// Names parameterised cases after their name field.
template <class Case>
std::string CaseName(const testing::TestParamInfo<Case>& p) {
  return p.param.name;
}

// Prints a case as its name in failure messages; test files bring it into
// the namespace of their cases with a using-declaration.
template <class Case>
  requires requires(const Case& k) { std::string(k.name); }
void PrintTo(const Case& k, std::ostream* os) {
  *os << k.name;
}

// A new component (not aggregated), or null with the creation result in *hr.
inline ComPtr<IOGMFile3> MakeComponent(HRESULT* hr = nullptr) {
  ComPtr<IOGMFile3> c;
  const HRESULT r = COGMFile3::CreateInstance(nullptr, component::IID_IOGMFile3, c.PutVoid());
  if (hr != nullptr) *hr = r;
  return c;
}

inline COGMFile3* Impl(const ComPtr<IOGMFile3>& c) { return static_cast<COGMFile3*>(c.Get()); }

// The calling thread's error information, taken (and so cleared).
struct ErrorInfo {
  bool present = false;
  std::string description;
  bool hasSource = false;
  std::string source;
  platform::GUID iid{};
};

inline ErrorInfo TakeErrorInfo() {
  ErrorInfo e;
  ComPtr<platform::IErrorInfo> info;
  if (platform::GetErrorInfo(0, info.Put()) != platform::S_OK || !info) return e;
  e.present = true;
  platform::BStr text;
  info->GetDescription(text.Put());
  e.description = text.Utf8();
  platform::BStr source;
  info->GetSource(source.Put());
  e.hasSource = source.Get() != nullptr;
  e.source = source.Utf8();
  info->GetGUID(&e.iid);
  return e;
}

inline void ClearErrorInfo() { platform::SetErrorInfo(0, nullptr); }

// An event sink for _IOGMFile3Events: an IDispatch whose Invoke of DISPID 1
// records the event and runs the handler. It lives on the stack and counts
// its references (never deleting itself).
class EventSink final : public platform::IDispatch {
 public:
  struct Event {
    int32_t id;
    int32_t percent;
    int16_t cancelIn;  // what the sink found in Cancel
  };
  using Handler = std::function<HRESULT(const Event& e, int16_t* cancel, platform::EXCEPINFO* ex)>;

  explicit EventSink(Handler h = nullptr) : handler(std::move(h)) {}

  HRESULT QueryInterface(platform::REFIID iid, void** object) override {
    if (object == nullptr) return platform::E_POINTER;
    if (iid == platform::IID_IUnknown || iid == platform::IID_IDispatch || iid == component::DIID__IOGMFile3Events) {
      *object = static_cast<platform::IDispatch*>(this);
      AddRef();
      return platform::S_OK;
    }
    *object = nullptr;
    return platform::E_NOINTERFACE;
  }
  uint32_t AddRef() override { return ++refs; }
  uint32_t Release() override { return --refs; }
  HRESULT GetTypeInfoCount(uint32_t* count) override {
    *count = 0;
    return platform::S_OK;
  }
  HRESULT GetTypeInfo(uint32_t, platform::LCID, platform::ITypeInfo**) override { return platform::E_NOTIMPL; }
  HRESULT GetIDsOfNames(platform::REFIID, const platform::WCHAR**, uint32_t, platform::LCID,
                        platform::DISPID*) override {
    return platform::E_NOTIMPL;
  }
  HRESULT Invoke(platform::DISPID member, platform::REFIID, platform::LCID, uint16_t flags,
                 platform::DISPPARAMS* params, platform::VARIANT*, platform::EXCEPINFO* ex, uint32_t*) override {
    if (member != component::dispid::kProcessVideoFile) return platform::DISP_E_MEMBERNOTFOUND;
    // ID, Percent, Cancel arrive last parameter first.
    if (params == nullptr || params->cArgs != 3 || params->cNamedArgs != 0 ||
        (flags & platform::DISPATCH_METHOD) == 0 || params->rgvarg[0].vt != (platform::VT_I2 | platform::VT_BYREF) ||
        params->rgvarg[1].vt != platform::VT_I4 || params->rgvarg[2].vt != platform::VT_I4) {
      malformed = true;
      return platform::DISP_E_BADPARAMCOUNT;
    }
    int16_t* cancel = params->rgvarg[0].piVal;
    const Event e{params->rgvarg[2].lVal, params->rgvarg[1].lVal, *cancel};
    events.push_back(e);
    return handler ? handler(e, cancel, ex) : platform::S_OK;
  }

  std::vector<Event> events;
  bool malformed = false;
  uint32_t refs = 0;

 private:
  Handler handler;
};

// Connects sink to the component's event point; the cookie, or 0.
inline uint32_t Connect(const ComPtr<IOGMFile3>& c, platform::IUnknown* sink,
                        ComPtr<platform::IConnectionPoint>* pointOut = nullptr) {
  ComPtr<platform::IConnectionPointContainer> container;
  if (platform::FAILED(c.As(platform::IID_IConnectionPointContainer, &container))) return 0;
  ComPtr<platform::IConnectionPoint> point;
  if (platform::FAILED(container->FindConnectionPoint(component::DIID__IOGMFile3Events, point.Put()))) return 0;
  uint32_t cookie = 0;
  if (platform::FAILED(point->Advise(sink, &cookie))) return 0;
  if (pointOut != nullptr) *pointOut = point;
  return cookie;
}

inline HRESULT Open(const ComPtr<IOGMFile3>& c, const std::string& path) {
  platform::BStr name;
  name.Attach(platform::SysAllocStringFromUtf8(path));
  return c->OpenFile(name.Get());
}

// Files ---------------------------------------------------------------

// One OGM PCM audio track per entry: track t at sampleRates[t] samples per
// second with t + 1 channels, `pages` data pages each, pages of `packetBytes`
// bytes, granules counting samples up to `samplesPerTrack`.
struct AudioTrackSpec {
  int64_t sampleRate;
  int16_t channels;
  int64_t samples;  // the last granule position
};

inline std::string Hex4(uint32_t v) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", v);
  return text;
}

inline Bytes AudioFile(const std::vector<AudioTrackSpec>& tracks, int pages = 4, size_t packetBytes = 3000) {
  testsupport::OggFileBuilder b;
  for (size_t t = 0; t < tracks.size(); ++t) {
    const AudioTrackSpec& s = tracks[t];
    b.Page(static_cast<uint32_t>(0x100 + t), 0,
           {testsupport::OgmHeaderPacket(testsupport::OgmAudio(
               "0001", s.sampleRate, s.channels, static_cast<int32_t>(s.sampleRate * s.channels * 2)))});
  }
  for (int p = 1; p <= pages; ++p) {
    for (size_t t = 0; t < tracks.size(); ++t) {
      const int64_t granule = tracks[t].samples * p / pages;
      b.Page(static_cast<uint32_t>(0x100 + t), granule,
             {testsupport::OgmDataPacket(testsupport::Filler(packetBytes, static_cast<uint8_t>(p)))},
             p == pages ? testsupport::EndOfStream() : testsupport::PageOptions{});
    }
  }
  return b.File();
}

// An XVID video stream (decoded by the host's video decoder) of `frames`
// frames of timeUnit 100-ns units each, optionally with text tracks.
inline Bytes VideoFile(int frames, int64_t timeUnit = 400000, int textTracks = 0) {
  testsupport::OggFileBuilder b;
  b.Page(1, 0, {testsupport::OgmHeaderPacket(testsupport::OgmVideo("XVID", timeUnit, 32, 24))});
  for (int t = 0; t < textTracks; ++t) {
    b.Page(static_cast<uint32_t>(0x200 + t), 0, {testsupport::OgmHeaderPacket(testsupport::OgmText())});
  }
  for (int f = 0; f < frames; ++f) {
    b.Page(1, f, {testsupport::OgmDataPacket(testsupport::Filler(200, static_cast<uint8_t>(f)), f == 0)},
           f == frames - 1 ? testsupport::EndOfStream() : testsupport::PageOptions{});
  }
  for (int t = 0; t < textTracks; ++t) {
    const Bytes text = {'h', 'i', static_cast<uint8_t>('0' + t)};
    b.Page(static_cast<uint32_t>(0x200 + t), 100, {testsupport::OgmDataPacket(text, false, 1, 500)},
           testsupport::EndOfStream());
  }
  return b.File();
}

}  // namespace componenttest
