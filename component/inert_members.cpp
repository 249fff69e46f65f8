// The members that read a plain value or have no effect.
#include "component/ogm_file3.h"

namespace component {

using platform::E_POINTER;
using platform::S_OK;

HRESULT COGMFile3::get_Status(int32_t* value) {
  MemberCall call(*this);
  if (value == nullptr) return E_POINTER;
  *value = status;
  return S_OK;
}

HRESULT COGMFile3::CreateVideoFile(platform::BSTR) {
  MemberCall call(*this);
  return ReportError(kErrorInvalidOperation);
}

HRESULT COGMFile3::SetAddParam(platform::BSTR, platform::VARIANT) {
  MemberCall call(*this);
  return S_OK;
}

HRESULT COGMFile3::GetAddParam(platform::BSTR, platform::VARIANT*) {
  MemberCall call(*this);
  return S_OK;
}

HRESULT COGMFile3::ReadData(IUnknown** data) {
  MemberCall call(*this);
  if (data != nullptr) *data = nullptr;
  return S_OK;
}

HRESULT COGMFile3::WriteVideo(IUnknown*) {
  MemberCall call(*this);
  return S_OK;
}

HRESULT COGMFile3::WriteAudio(IUnknown*) {
  MemberCall call(*this);
  return S_OK;
}

HRESULT COGMFile3::WriteData(IUnknown*) {
  MemberCall call(*this);
  return S_OK;
}

HRESULT COGMFile3::get_SeekEnabled(VARIANT_BOOL* value) {
  MemberCall call(*this);
  if (value == nullptr) return E_POINTER;
  *value = platform::VARIANT_TRUE;
  return S_OK;
}

HRESULT COGMFile3::SkipData(double) {
  MemberCall call(*this);
  return S_OK;
}

HRESULT COGMFile3::get_CompressedData(VARIANT_BOOL* value) {
  MemberCall call(*this);
  if (value == nullptr) return E_POINTER;
  *value = platform::VARIANT_FALSE;
  return S_OK;
}

HRESULT COGMFile3::put_CompressedData(VARIANT_BOOL) {
  MemberCall call(*this);
  return S_OK;
}

HRESULT COGMFile3::put_videoFormat(IUnknown*) {
  MemberCall call(*this);
  return S_OK;
}

HRESULT COGMFile3::put_audioFormat(IUnknown*) {
  MemberCall call(*this);
  return S_OK;
}

HRESULT COGMFile3::get_dataFormat(IUnknown** value) {
  MemberCall call(*this);
  if (value == nullptr) return ReportError(kErrorInvalidArgument);
  *value = nullptr;
  return S_OK;
}

HRESULT COGMFile3::put_dataFormat(IUnknown*) {
  MemberCall call(*this);
  return S_OK;
}

HRESULT COGMFile3::get_dataCurrentTime(double* value) {
  MemberCall call(*this);
  if (value == nullptr) return E_POINTER;
  *value = 0.0;
  return S_OK;
}

HRESULT COGMFile3::get_dataDuration(double* value) {
  MemberCall call(*this);
  if (value == nullptr) return E_POINTER;
  *value = 0.0;
  return S_OK;
}

HRESULT COGMFile3::put_videoTracksCount(int32_t) {
  MemberCall call(*this);
  return S_OK;
}

HRESULT COGMFile3::put_audioTracksCount(int32_t) {
  MemberCall call(*this);
  return S_OK;
}

HRESULT COGMFile3::put_dataTracksCount(int32_t) {
  MemberCall call(*this);
  return S_OK;
}

HRESULT COGMFile3::get_videoTrackNumber(int32_t* value) {
  MemberCall call(*this);
  if (value == nullptr) return E_POINTER;
  *value = 0;
  return S_OK;
}

HRESULT COGMFile3::put_videoTrackNumber(int32_t) {
  MemberCall call(*this);
  return S_OK;
}

HRESULT COGMFile3::get_availableVideoFormatsCount(int32_t* value) {
  MemberCall call(*this);
  if (value == nullptr) return E_POINTER;
  *value = 0;
  return S_OK;
}

HRESULT COGMFile3::get_availableAudioFormatsCount(int32_t* value) {
  MemberCall call(*this);
  if (value == nullptr) return E_POINTER;
  *value = 0;
  return S_OK;
}

HRESULT COGMFile3::get_availableDataFormatsCount(int32_t* value) {
  MemberCall call(*this);
  if (value == nullptr) return E_POINTER;
  *value = 0;
  return S_OK;
}

HRESULT COGMFile3::get_availableVideoFormat(int32_t, IUnknown** value) {
  MemberCall call(*this);
  if (value != nullptr) *value = nullptr;
  return S_OK;
}

HRESULT COGMFile3::get_availableAudioFormat(int32_t, IUnknown** value) {
  MemberCall call(*this);
  if (value != nullptr) *value = nullptr;
  return S_OK;
}

HRESULT COGMFile3::get_availableDataFormat(int32_t, IUnknown** value) {
  MemberCall call(*this);
  if (value != nullptr) *value = nullptr;
  return S_OK;
}

// The four extra-data accessors answer without taking the lock.
HRESULT COGMFile3::get_ExtraData(IUnknown** value) {
  if (value != nullptr) *value = nullptr;
  return S_OK;
}

HRESULT COGMFile3::put_ExtraData(IUnknown*) { return S_OK; }

HRESULT COGMFile3::get_ExtraDataEnabled(VARIANT_BOOL* value) {
  // A null argument is let through as success.
  if (value != nullptr) *value = platform::VARIANT_FALSE;
  return S_OK;
}

HRESULT COGMFile3::put_ExtraDataEnabled(VARIANT_BOOL) { return S_OK; }

}  // namespace component
