// The light TextOverlay (lazy_controls.h).
#include <mutex>
#include <new>
#include <optional>
#include <string>

#include "norvogmfile3/media_controls.h"
#include "hostmedia/common/hand_out.h"
#include "hostmedia/common/one_interface.h"
#include "hostmedia/module/lazy_controls.h"
#include "hostmedia/common/module_classes.h"
#include "hostmedia/text/text_command.h"
#include "norvogmfile3/class_registry.h"

namespace hostmedia {

namespace {

using platform::E_POINTER;
using platform::HRESULT;
using platform::S_OK;

class LazyTextOverlay final : public OneInterface<LazyTextOverlay, host::TextOverlay, host::IID_TextOverlay> {
 public:
  HRESULT Render(platform::IUnknown* frame) override {
    if (frame == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> lock(mutex_);
    const HRESULT hr = MakeEngine();
    if (platform::FAILED(hr)) return hr;
    return engine_->Render(frame);
  }

  HRESULT SetParam(platform::BSTR name, platform::VARIANT value) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (engine_) return engine_->SetParam(name, value);
    // The engine's checks: a command that does not parse changes nothing.
    if (!text::IsSetTextName(platform::BstrView(name)) || value.vt != platform::VT_BSTR) {
      return platform::E_INVALIDARG;
    }
    try {
      const std::u16string_view command = platform::BstrView(value.bstrVal);
      if (!text::ParseSetTextCommand(command)) return platform::E_INVALIDARG;
      command_ = std::u16string(command);
      return S_OK;
    } catch (const std::bad_alloc&) {
      return platform::E_OUTOFMEMORY;
    }
  }

 private:
  friend OneInterface;
  ~LazyTextOverlay() = default;

  // The engine, given the last command taken so far.
  HRESULT MakeEngine() {
    if (engine_) return S_OK;
    platform::ComPtr<host::TextOverlay> engine;
    HRESULT hr = platform::CoCreateInstance(CLSID_FreeTypeTextOverlay, nullptr, platform::CLSCTX_INPROC_SERVER,
                                            host::IID_TextOverlay, engine.PutVoid());
    if (platform::FAILED(hr)) return hr;
    if (command_) {
      platform::BStr name(u"SetText");
      platform::BStr text(*command_);
      platform::VARIANT value;
      platform::VariantInit(&value);
      value.vt = platform::VT_BSTR;
      value.bstrVal = text.Get();
      hr = engine->SetParam(name.Get(), value);
      if (platform::FAILED(hr)) return hr;
    }
    engine_ = engine;
    return S_OK;
  }

  std::mutex mutex_;
  std::optional<std::u16string> command_;
  platform::ComPtr<host::TextOverlay> engine_;
};

}  // namespace

HRESULT CreateLazyTextOverlay(platform::IUnknown* outer, platform::REFIID iid, void** object) {
  return CreateUnaggregated<LazyTextOverlay>(outer, iid, object);
}

}  // namespace hostmedia
