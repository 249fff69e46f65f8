// The light AudioDecoder (lazy_controls.h).
#include <mutex>
#include <new>

#include "norvogmfile3/media_controls.h"
#include "hostmedia/audio/audio_limits.h"
#include "hostmedia/common/hand_out.h"
#include "hostmedia/common/one_interface.h"
#include "hostmedia/module/lazy_controls.h"
#include "hostmedia/common/module_classes.h"
#include "norvogmfile3/class_registry.h"

namespace hostmedia {

namespace {

using platform::E_POINTER;
using platform::HRESULT;
using platform::S_OK;

class LazyAudioDecoder final
    : public OneInterface<LazyAudioDecoder, host::AudioDecoder, host::IID_AudioDecoder> {
 public:
  // Before the engine there is no stream to start afresh.
  HRESULT Restart(int32_t mode) override {
    std::lock_guard<std::mutex> lock(mutex_);
    return engine_ ? engine_->Restart(mode) : S_OK;
  }

  HRESULT GetOutput(platform::IUnknown* input, platform::IUnknown** output) override {
    if (output == nullptr) return E_POINTER;
    *output = nullptr;
    if (input == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> lock(mutex_);
    const HRESULT hr = MakeEngine();
    if (platform::FAILED(hr)) return hr;
    return engine_->GetOutput(input, output);
  }

  HRESULT SetOutputFormat(uint32_t sampleRate, int32_t channels, int32_t bitsPerSample, int32_t flags) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (engine_) return engine_->SetOutputFormat(sampleRate, channels, bitsPerSample, flags);
    // The engine's own checks: it makes 16-bit samples only.
    if (channels < 0 || channels > audio::kMaxChannels || sampleRate > audio::kMaxSampleRate) {
      return platform::E_INVALIDARG;
    }
    if (bitsPerSample != 0 && bitsPerSample != 16) return platform::E_INVALIDARG;
    output_ = OutputFormat{true, sampleRate, channels, bitsPerSample, flags};
    return S_OK;
  }

  HRESULT Drain(platform::IUnknown** output) override {
    if (output == nullptr) return E_POINTER;
    *output = nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    return engine_ ? engine_->Drain(output) : S_OK;
  }

 private:
  friend OneInterface;
  ~LazyAudioDecoder() = default;

  HRESULT MakeEngine() {
    if (engine_) return S_OK;
    platform::ComPtr<host::AudioDecoder> engine;
    HRESULT hr = platform::CoCreateInstance(CLSID_LavcAudioDecoder, nullptr, platform::CLSCTX_INPROC_SERVER,
                                            host::IID_AudioDecoder, engine.PutVoid());
    if (platform::FAILED(hr)) return hr;
    if (output_.set) {
      hr = engine->SetOutputFormat(output_.sampleRate, output_.channels, output_.bitsPerSample, output_.flags);
      if (platform::FAILED(hr)) return hr;
    }
    engine_ = engine;
    return S_OK;
  }

  struct OutputFormat {
    bool set = false;
    uint32_t sampleRate = 0;
    int32_t channels = 0;
    int32_t bitsPerSample = 0;
    int32_t flags = 0;
  };

  std::mutex mutex_;
  OutputFormat output_;
  platform::ComPtr<host::AudioDecoder> engine_;
};

}  // namespace

HRESULT CreateLazyAudioDecoder(platform::IUnknown* outer, platform::REFIID iid, void** object) {
  return CreateUnaggregated<LazyAudioDecoder>(outer, iid, object);
}

}  // namespace hostmedia
