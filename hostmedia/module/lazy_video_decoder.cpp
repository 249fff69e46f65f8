// The light VideoDecoder (lazy_controls.h).
#include <new>

#include "norvogmfile3/media_controls.h"
#include "hostmedia/common/hand_out.h"
#include "hostmedia/common/one_interface.h"
#include "hostmedia/module/lazy_controls.h"
#include "hostmedia/common/media_formats.h"
#include "hostmedia/common/module_classes.h"
#include "hostmedia/video/picture_layout.h"
#include "hostmedia/video/transform_filter.h"
#include "hostmedia/video/video_codecs.h"
#include "norvogmfile3/class_registry.h"

namespace hostmedia {

namespace {

using platform::ComPtr;
using platform::E_INVALIDARG;
using platform::E_POINTER;
using platform::E_UNEXPECTED;
using platform::HRESULT;
using platform::S_FALSE;
using platform::S_OK;

class LazyVideoDecoder final
    : public OneInterface<LazyVideoDecoder, host::VideoDecoder, host::IID_VideoDecoder> {
 public:
  HRESULT GetState(int32_t* state) override {
    if (state == nullptr) return E_POINTER;
    *state = state_;
    return S_OK;
  }

  // The engine's pictures are I420 whatever it decodes.
  HRESULT GetOutputFormat(int32_t* colorFormat) override {
    if (colorFormat == nullptr) return E_POINTER;
    *colorFormat = kColorI420;
    return S_OK;
  }

  HRESULT Start() override {
    if (state_ == 0) return E_UNEXPECTED;
    if (engineOpen_) {
      const HRESULT hr = engine_->Start();
      if (platform::FAILED(hr)) return hr;
    }
    state_ = 2;
    return S_OK;
  }

  HRESULT Stop() override {
    if (state_ == 2) {
      if (engineOpen_) engine_->Stop();
      state_ = 1;
    }
    return S_OK;
  }

  HRESULT Decode(int32_t flags, host::MediaSample* sample) override {
    if (sample == nullptr) return E_POINTER;
    if (state_ != 2) return E_UNEXPECTED;
    const HRESULT hr = OpenEngine();
    if (platform::FAILED(hr)) return hr;
    return engine_->Decode(flags, sample);
  }

  HRESULT GetFrame(platform::IUnknown** frame) override {
    if (frame == nullptr) return E_POINTER;
    *frame = nullptr;
    if (state_ != 2) return E_UNEXPECTED;
    return engineOpen_ ? engine_->GetFrame(frame) : S_FALSE;
  }

  HRESULT Drain(platform::IUnknown** frame) override {
    if (frame == nullptr) return E_POINTER;
    *frame = nullptr;
    if (state_ != 2) return E_UNEXPECTED;
    return engineOpen_ ? engine_->Drain(frame) : S_FALSE;
  }

  HRESULT OpenWithFormat(host::VideoFormat* format) override {
    if (format == nullptr) return E_POINTER;
    state_ = 0;
    engineOpen_ = false;
    pending_.Reset();
    ComPtr<VideoFormatObject> copy(new (std::nothrow) VideoFormatObject(false));
    if (!copy) return platform::E_OUTOFMEMORY;
    try {
      const HRESULT copied = copy->CopyFrom(format);
      if (copied == platform::E_OUTOFMEMORY) return copied;
      if (platform::FAILED(copied)) return E_INVALIDARG;
    } catch (const std::bad_alloc&) {
      return platform::E_OUTOFMEMORY;
    }
    const VideoFormatValues& v = copy->Values();
    if (!DecodesHostCodec(v.codec)) return E_INVALIDARG;
    const int64_t height = v.height < 0 ? -static_cast<int64_t>(v.height) : v.height;
    if (v.width < 0 || v.width > kMaxDimension || height > kMaxDimension) return E_INVALIDARG;
    if (static_cast<int64_t>(v.headers.size()) > kMaxSetupBytes) return E_INVALIDARG;
    if (NeedsSetupBytes(v.codec) && v.headers.empty()) return platform::E_FAIL;
    pending_ = copy;
    state_ = 1;
    return S_OK;
  }

  HRESULT GetTransformFilter(platform::IUnknown** filter) override { return MakeTransformFilter(this, filter); }

 private:
  friend OneInterface;
  ~LazyVideoDecoder() = default;

  // The engine, open on the pending format and started.
  HRESULT OpenEngine() {
    if (engineOpen_) return S_OK;
    HRESULT hr = S_OK;
    if (!engine_) {
      hr = platform::CoCreateInstance(CLSID_LavcVideoDecoder, nullptr, platform::CLSCTX_INPROC_SERVER,
                                      host::IID_VideoDecoder, engine_.PutVoid());
    }
    // The engine reads the format into memory of its own.
    try {
      if (platform::SUCCEEDED(hr)) hr = engine_->OpenWithFormat(pending_.Get());
    } catch (const std::bad_alloc&) {
      hr = platform::E_OUTOFMEMORY;
    }
    if (platform::SUCCEEDED(hr)) hr = engine_->Start();
    pending_.Reset();
    if (platform::FAILED(hr)) {
      state_ = 0;
      return hr;
    }
    engineOpen_ = true;
    return S_OK;
  }

  int32_t state_ = 0;
  // The format of the open, until the engine is opened on it.
  ComPtr<VideoFormatObject> pending_;
  ComPtr<host::VideoDecoder> engine_;
  bool engineOpen_ = false;
};

}  // namespace

HRESULT CreateLazyVideoDecoder(platform::IUnknown* outer, platform::REFIID iid, void** object) {
  return CreateUnaggregated<LazyVideoDecoder>(outer, iid, object);
}

}  // namespace hostmedia
