#include "hostmedia/common/sample_base.h"

#include <cstring>
#include <new>

namespace hostmedia {

using platform::E_INVALIDARG;
using platform::E_NOINTERFACE;
using platform::E_OUTOFMEMORY;
using platform::E_POINTER;
using platform::HRESULT;
using platform::REFIID;
using platform::S_OK;
using platform::VARIANT_BOOL;
using platform::VARIANT_FALSE;
using platform::VARIANT_TRUE;

HRESULT SampleBase::AllocateBytes(int64_t size, bool zero) {
  if (size < 0) return E_INVALIDARG;
  if (size > kMaxSampleBytes) return E_OUTOFMEMORY;
  // av_malloc(0) may give null; one byte keeps "allocated" distinct from
  // "never allocated".
  AvBuffer fresh(static_cast<uint8_t*>(av_malloc(static_cast<size_t>(size > 0 ? size : 1))));
  if (!fresh) return E_OUTOFMEMORY;
  if (zero && size > 0) std::memset(fresh.get(), 0, static_cast<size_t>(size));
  buffer_ = std::move(fresh);
  size_ = static_cast<int32_t>(size);
  length_ = 0;
  return S_OK;
}

void SampleBase::AdoptBuffer(AvBuffer buffer, int32_t size) {
  buffer_ = std::move(buffer);
  size_ = buffer_ ? size : 0;
  length_ = 0;
}

void SampleBase::DropBuffer() {
  buffer_.reset();
  size_ = 0;
  length_ = 0;
}

HRESULT SampleBase::BaseGetPointer(uint8_t** pointer) const {
  if (pointer == nullptr) return E_POINTER;
  *pointer = buffer_.get();
  return S_OK;
}

HRESULT SampleBase::BaseGetSize(int32_t* size) const {
  if (size == nullptr) return E_POINTER;
  *size = size_;
  return S_OK;
}

HRESULT SampleBase::BaseGetLength(int32_t* length) const {
  if (length == nullptr) return E_POINTER;
  *length = length_;
  return S_OK;
}

HRESULT SampleBase::BaseSetLength(int32_t length) {
  if (length < 0 || length > size_) return E_INVALIDARG;
  length_ = length;
  return S_OK;
}

HRESULT SampleBase::BaseSetDiscontinuity(VARIANT_BOOL discontinuity) {
  discontinuity_ = discontinuity != VARIANT_FALSE;
  return S_OK;
}

HRESULT SampleBase::BaseGetDiscontinuity(VARIANT_BOOL* discontinuity) const {
  if (discontinuity == nullptr) return E_POINTER;
  *discontinuity = discontinuity_ ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT SampleBase::BaseHasStartTime(VARIANT_BOOL* has) const {
  if (has == nullptr) return E_POINTER;
  *has = hasStart_ ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT SampleBase::BaseGetStartTime(double* ms) const {
  if (ms == nullptr) return E_POINTER;
  *ms = start_;
  return S_OK;
}

HRESULT SampleBase::BaseSetStartTime(double ms) {
  start_ = ms;
  hasStart_ = true;
  return S_OK;
}

HRESULT SampleBase::BaseHasDuration(VARIANT_BOOL* has) const {
  if (has == nullptr) return E_POINTER;
  *has = hasDuration_ ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT SampleBase::BaseGetDuration(double* ms) const {
  if (ms == nullptr) return E_POINTER;
  *ms = duration_;
  return S_OK;
}

HRESULT SampleBase::BaseSetDuration(double ms) {
  duration_ = ms;
  hasDuration_ = true;
  return S_OK;
}

// --- VideoSample ---

HRESULT VideoSampleObject::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == platform::IID_IUnknown || iid == host::IID_MediaSample) {
    *object = static_cast<host::MediaSample*>(this);
  } else if (iid == IID_SampleFlags) {
    *object = static_cast<SampleFlags*>(this);
  } else {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

uint32_t VideoSampleObject::AddRef() { return refs_.Increment(); }

uint32_t VideoSampleObject::Release() {
  const uint32_t n = refs_.Decrement();
  if (n == 0) delete this;
  return n;
}

HRESULT VideoSampleObject::Allocate(int32_t size) {
  // A compressed packet has no size of its own to ask for.
  if (size < 0) return E_INVALIDARG;
  return AllocateBytes(size);
}

// --- AudioSample ---

HRESULT AudioSampleObject::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == platform::IID_IUnknown || iid == host::IID_AudioSample) {
    *object = static_cast<host::AudioSample*>(this);
  } else if (iid == host::IID_MediaSample) {
    *object = static_cast<host::MediaSample*>(this);
  } else if (iid == host::IID_PcmSampleInfo) {
    *object = static_cast<host::PcmSampleInfo*>(this);
  } else if (iid == IID_SampleFlags) {
    *object = static_cast<SampleFlags*>(this);
  } else {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

int32_t AudioSampleObject::RecordBytes() const {
  constexpr int32_t kFixed = static_cast<int32_t>(sizeof(platform::WAVEFORMATEX));
  const int32_t length = Length();
  if (Data() == nullptr || length < kFixed) return 0;
  platform::WAVEFORMATEX w;
  std::memcpy(&w, Data(), sizeof w);
  const int32_t total = kFixed + static_cast<int32_t>(w.cbSize);
  return total <= length ? total : 0;
}

HRESULT AudioSampleObject::GetWaveFormat(platform::WAVEFORMATEX* format) {
  if (format == nullptr) return E_POINTER;
  if (RecordBytes() == 0) return platform::E_FAIL;
  std::memcpy(format, Data(), sizeof *format);
  return S_OK;
}

HRESULT AudioSampleObject::GetFormatRecord(const uint8_t** record, int32_t* bytes) {
  if (record == nullptr || bytes == nullptr) return E_POINTER;
  const int32_t n = RecordBytes();
  if (n == 0) return platform::E_FAIL;
  *record = Data();
  *bytes = n;
  return S_OK;
}

HRESULT AudioSampleObject::GetData(const uint8_t** data, int32_t* bytes) {
  if (data == nullptr || bytes == nullptr) return E_POINTER;
  const int32_t n = RecordBytes();
  if (n == 0) return platform::E_FAIL;
  *data = Data() + n;
  *bytes = Length() - n;
  return S_OK;
}

uint32_t AudioSampleObject::AddRef() { return refs_.Increment(); }

uint32_t AudioSampleObject::Release() {
  const uint32_t n = refs_.Decrement();
  if (n == 0) delete this;
  return n;
}

HRESULT AudioSampleObject::Allocate(int32_t size) {
  if (size < 0) return E_INVALIDARG;
  return AllocateBytes(size);
}

HRESULT CreateVideoSample(platform::IUnknown* outer, REFIID iid, void** object) {
  return CreateUnaggregated<VideoSampleObject>(outer, iid, object);
}

HRESULT CreateAudioSample(platform::IUnknown* outer, REFIID iid, void** object) {
  return CreateUnaggregated<AudioSampleObject>(outer, iid, object);
}

}  // namespace hostmedia
