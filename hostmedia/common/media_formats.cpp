#include "hostmedia/common/media_formats.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "hostmedia/common/hand_out.h"
#include "hostmedia/common/one_interface.h"

namespace hostmedia {

using platform::E_INVALIDARG;
using platform::E_NOINTERFACE;
using platform::E_POINTER;
using platform::HRESULT;
using platform::REFIID;
using platform::S_OK;

namespace {

template <class T>
HRESULT Out(T* to, const T& value) {
  if (to == nullptr) return E_POINTER;
  *to = value;
  return S_OK;
}

// A read-only copy of a VideoFormat's values.
class VideoFormatSnapshot final
    : public OneInterface<VideoFormatSnapshot, host::VideoFormatInfo, host::IID_VideoFormatInfo> {
 public:
  explicit VideoFormatSnapshot(VideoFormatValues values) : values_(std::move(values)) {}

  HRESULT GetFourCC(uint32_t* v) override { return Out(v, values_.fourCC); }
  HRESULT GetWidth(int32_t* v) override { return Out(v, values_.width); }
  HRESULT GetHeight(int32_t* v) override { return Out(v, values_.height); }
  HRESULT GetAspectX(int32_t* v) override { return Out(v, values_.aspectX); }
  HRESULT GetAspectY(int32_t* v) override { return Out(v, values_.aspectY); }
  HRESULT GetFrameRate(double* v) override { return Out(v, values_.frameRate); }
  HRESULT GetBitRate(int32_t* v) override { return Out(v, values_.bitRate); }
  HRESULT GetColorFormat(int32_t* v) override { return Out(v, values_.colorFormat); }
  HRESULT GetCodec(int32_t* v) override { return Out(v, values_.codec); }
  HRESULT GetBitCount(int32_t* v) override { return Out(v, values_.bitCount); }
  HRESULT GetHeaders(uint8_t* buffer, int32_t capacity, int32_t* size) override {
    if (size == nullptr) return E_POINTER;
    if (capacity < 0 || (capacity > 0 && buffer == nullptr)) return E_INVALIDARG;
    const size_t n = std::min(values_.headers.size(), static_cast<size_t>(capacity));
    if (n > 0 && buffer != nullptr) std::memcpy(buffer, values_.headers.data(), n);
    *size = static_cast<int32_t>(values_.headers.size());
    return S_OK;
  }

 private:
  friend OneInterface;
  ~VideoFormatSnapshot() = default;
  const VideoFormatValues values_;
};

class AudioFormatSnapshot final
    : public OneInterface<AudioFormatSnapshot, host::AudioFormatInfo, host::IID_AudioFormatInfo> {
 public:
  explicit AudioFormatSnapshot(const AudioFormatValues& values) : values_(values) {}

  HRESULT GetFormatTag(uint32_t* v) override { return Out(v, values_.formatTag); }
  HRESULT GetSampleRate(uint32_t* v) override { return Out(v, values_.sampleRate); }
  HRESULT GetBitRate(int32_t* v) override { return Out(v, values_.bitRate); }
  HRESULT GetChannels(int16_t* v) override { return Out(v, values_.channels); }
  HRESULT GetBitsPerSample(int32_t* v) override { return Out(v, values_.bitsPerSample); }
  HRESULT GetModeA(int32_t* v) override { return Out(v, values_.modeA); }
  HRESULT GetModeB(int32_t* v) override { return Out(v, values_.modeB); }
  HRESULT GetWaveFormat(platform::WAVEFORMATEX* v) override {
    if (v == nullptr) return E_POINTER;
    platform::WAVEFORMATEX w{};
    w.wFormatTag = static_cast<uint16_t>(values_.formatTag);
    w.nChannels = static_cast<uint16_t>(values_.channels);
    w.nSamplesPerSec = values_.sampleRate;
    w.nAvgBytesPerSec = values_.bitRate > 0 ? static_cast<uint32_t>(values_.bitRate) / 8u : 0u;
    w.wBitsPerSample = static_cast<uint16_t>(values_.bitsPerSample);
    const uint64_t channels = values_.channels > 0 ? static_cast<uint64_t>(values_.channels) : 0u;
    const uint64_t bits = values_.bitsPerSample > 0 ? static_cast<uint64_t>(values_.bitsPerSample) : 0u;
    const uint64_t align = channels * bits / 8u;
    w.nBlockAlign = static_cast<uint16_t>(align > 0xFFFFu ? 0u : align);
    w.cbSize = 0;
    *v = w;
    return S_OK;
  }

 private:
  friend OneInterface;
  ~AudioFormatSnapshot() = default;
  const AudioFormatValues values_;
};

// The byte count of three Theora headers at the start of `data`, each
// behind its big-endian length, or 0 when they are not there.
size_t TheoraHeadersLength(const uint8_t* data, size_t size) {
  size_t at = 0;
  for (uint8_t type = 0x80; type <= 0x82; ++type) {
    if (size - at < 2) return 0;
    const size_t length = (static_cast<size_t>(data[at]) << 8) | data[at + 1];
    at += 2;
    if (length == 0 || length > size - at || data[at] != type) return 0;
    at += length;
  }
  return at;
}

}  // namespace

HRESULT ReadVideoFormat(platform::IUnknown* formatObject, VideoFormatValues* values) {
  if (formatObject == nullptr || values == nullptr) return E_POINTER;
  platform::ComPtr<host::VideoFormatInfo> info;
  HRESULT hr = formatObject->QueryInterface(host::IID_VideoFormatInfo, info.PutVoid());
  if (platform::FAILED(hr) || !info) return E_NOINTERFACE;
  VideoFormatValues v;
  info->GetFourCC(&v.fourCC);
  info->GetWidth(&v.width);
  info->GetHeight(&v.height);
  info->GetAspectX(&v.aspectX);
  info->GetAspectY(&v.aspectY);
  info->GetFrameRate(&v.frameRate);
  info->GetBitRate(&v.bitRate);
  info->GetColorFormat(&v.colorFormat);
  info->GetCodec(&v.codec);
  info->GetBitCount(&v.bitCount);
  int32_t size = 0;
  hr = info->GetHeaders(nullptr, 0, &size);
  if (platform::FAILED(hr) || size < 0) return E_INVALIDARG;
  v.headers.resize(static_cast<size_t>(size));
  if (size > 0) {
    int32_t again = 0;
    hr = info->GetHeaders(v.headers.data(), size, &again);
    if (platform::FAILED(hr) || again != size) return E_INVALIDARG;
  }
  *values = std::move(v);
  return S_OK;
}

// --- VideoFormat / TheoraVideoFormat ---

HRESULT VideoFormatObject::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == platform::IID_IUnknown || iid == host::IID_VideoFormat) {
    *object = static_cast<host::VideoFormat*>(this);
  } else if (theora_ && iid == host::IID_TheoraVideoFormat) {
    *object = static_cast<host::TheoraVideoFormat*>(this);
  } else if (iid == host::IID_VideoFormatBitCount) {
    *object = static_cast<host::VideoFormatBitCount*>(this);
  } else {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

uint32_t VideoFormatObject::AddRef() { return refs_.Increment(); }

uint32_t VideoFormatObject::Release() {
  const uint32_t n = refs_.Decrement();
  if (n == 0) delete this;
  return n;
}

HRESULT VideoFormatObject::GetFormatObject(platform::IUnknown** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  VideoFormatSnapshot* snapshot = new (std::nothrow) VideoFormatSnapshot(values_);
  return HandOut(snapshot, platform::IID_IUnknown, reinterpret_cast<void**>(object));
}

HRESULT VideoFormatObject::SetFourCC(uint32_t fourCC) {
  values_.fourCC = fourCC;
  return S_OK;
}

HRESULT VideoFormatObject::SetBitRate(int32_t bitsPerSecond) {
  values_.bitRate = bitsPerSecond;
  return S_OK;
}

HRESULT VideoFormatObject::GetFrameRate(double* fps) { return Out(fps, values_.frameRate); }

HRESULT VideoFormatObject::SetFrameRate(double fps) {
  values_.frameRate = fps;
  return S_OK;
}

HRESULT VideoFormatObject::SetWidth(int32_t width) {
  values_.width = width;
  return S_OK;
}

HRESULT VideoFormatObject::SetHeight(int32_t height) {
  values_.height = height;
  return S_OK;
}

HRESULT VideoFormatObject::SetColorFormat(int32_t code) {
  values_.colorFormat = code;
  return S_OK;
}

HRESULT VideoFormatObject::SetAspectX(int32_t x) {
  values_.aspectX = x;
  return S_OK;
}

HRESULT VideoFormatObject::SetAspectY(int32_t y) {
  values_.aspectY = y;
  return S_OK;
}

HRESULT VideoFormatObject::SetCodec(int32_t codec) {
  values_.codec = codec;
  return S_OK;
}

HRESULT VideoFormatObject::SetBitCount(int32_t bits) {
  values_.bitCount = bits;
  return S_OK;
}

HRESULT VideoFormatObject::Init() {
  values_ = VideoFormatValues{};
  return S_OK;
}

HRESULT VideoFormatObject::CopyFrom(host::VideoFormat* format) {
  if (format == nullptr) return E_POINTER;
  platform::ComPtr<platform::IUnknown> object;
  HRESULT hr = format->GetFormatObject(object.Put());
  if (hr == platform::E_OUTOFMEMORY) return hr;
  if (platform::FAILED(hr) || !object) return E_NOINTERFACE;
  VideoFormatValues v;
  hr = ReadVideoFormat(object.Get(), &v);
  if (platform::FAILED(hr)) return hr;
  // A plain format has no headers: those set here stay.
  if (v.headers.empty()) v.headers = values_.headers;
  values_ = std::move(v);
  return S_OK;
}

HRESULT VideoFormatObject::SetHeaders(platform::SAFEARRAY* headers) {
  if (headers == nullptr) return E_POINTER;
  platform::VARTYPE vt = 0;
  if (platform::FAILED(platform::SafeArrayGetVartype(headers, &vt)) || vt != platform::VT_UI1) return E_INVALIDARG;
  int32_t lower = 0;
  int32_t upper = 0;
  if (platform::FAILED(platform::SafeArrayGetLBound(headers, 1, &lower)) ||
      platform::FAILED(platform::SafeArrayGetUBound(headers, 1, &upper))) {
    return E_INVALIDARG;
  }
  const int64_t count = static_cast<int64_t>(upper) - lower + 1;
  if (count <= 0) return E_INVALIDARG;
  void* data = nullptr;
  if (platform::FAILED(platform::SafeArrayAccessData(headers, &data)) || data == nullptr) return E_INVALIDARG;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  const size_t length = TheoraHeadersLength(bytes, static_cast<size_t>(count));
  HRESULT hr = E_INVALIDARG;
  if (length > 0) {
    values_.headers.assign(bytes, bytes + length);
    hr = S_OK;
  }
  platform::SafeArrayUnaccessData(headers);
  return hr;
}

// --- AudioFormat ---

HRESULT AudioFormatObject::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == platform::IID_IUnknown || iid == host::IID_AudioFormat) {
    *object = static_cast<host::AudioFormat*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

uint32_t AudioFormatObject::AddRef() { return refs_.Increment(); }

uint32_t AudioFormatObject::Release() {
  const uint32_t n = refs_.Decrement();
  if (n == 0) delete this;
  return n;
}

HRESULT AudioFormatObject::GetFormatObject(platform::IUnknown** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  AudioFormatSnapshot* snapshot = new (std::nothrow) AudioFormatSnapshot(values_);
  return HandOut(snapshot, platform::IID_IUnknown, reinterpret_cast<void**>(object));
}

HRESULT AudioFormatObject::SetFormatTag(uint32_t tag) {
  values_.formatTag = tag;
  return S_OK;
}

HRESULT AudioFormatObject::SetSampleRate(uint32_t rate) {
  values_.sampleRate = rate;
  return S_OK;
}

HRESULT AudioFormatObject::SetBitRate(int32_t bitsPerSecond) {
  values_.bitRate = bitsPerSecond;
  return S_OK;
}

HRESULT AudioFormatObject::SetChannels(int16_t channels) {
  values_.channels = channels;
  return S_OK;
}

HRESULT AudioFormatObject::SetBitsPerSample(int32_t bits) {
  values_.bitsPerSample = bits;
  return S_OK;
}

HRESULT AudioFormatObject::SetModeA(int32_t mode) {
  values_.modeA = mode;
  return S_OK;
}

HRESULT AudioFormatObject::SetModeB(int32_t mode) {
  values_.modeB = mode;
  return S_OK;
}

HRESULT CreateVideoFormat(platform::IUnknown* outer, REFIID iid, void** object) {
  return CreateUnaggregated<VideoFormatObject>(outer, iid, object, false);
}

HRESULT CreateTheoraVideoFormat(platform::IUnknown* outer, REFIID iid, void** object) {
  return CreateUnaggregated<VideoFormatObject>(outer, iid, object, true);
}

HRESULT CreateAudioFormat(platform::IUnknown* outer, REFIID iid, void** object) {
  return CreateUnaggregated<AudioFormatObject>(outer, iid, object);
}

}  // namespace hostmedia
