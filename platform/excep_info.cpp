/*
 * Carries a failure's source, description, help file and help context between an EXCEPINFO record
 * and the thread's error slot. One direction builds a new error object from the record; the other
 * empties the slot into the record. ClearExcepInfo ends the life of the record's strings.
 */
#include "platform/excep_info.h"

namespace platform {

void ClearExcepInfo(EXCEPINFO* info) {
  if (info == nullptr) return;
  SysFreeString(info->bstrSource);
  SysFreeString(info->bstrDescription);
  SysFreeString(info->bstrHelpFile);
  *info = EXCEPINFO{};
}

HRESULT SetErrorInfoFromExcepInfo(EXCEPINFO* info, REFIID iid) {
  if (info == nullptr) return E_INVALIDARG;
  if (info->pfnDeferredFillIn != nullptr) {
    auto fill = info->pfnDeferredFillIn;
    // Cleared before the call, so handling the same record again does not run the callback twice.
    info->pfnDeferredFillIn = nullptr;
    fill(info);
  }
  ComPtr<ICreateErrorInfo> create;
  HRESULT hr = CreateErrorInfo(create.Put());
  if (FAILED(hr)) return hr;
  create->SetGUID(iid);
  // A null BSTR leaves the field unset.
  if (FAILED(hr = create->SetSource(info->bstrSource)) || FAILED(hr = create->SetDescription(info->bstrDescription)) ||
      FAILED(hr = create->SetHelpFile(info->bstrHelpFile)) || FAILED(hr = create->SetHelpContext(info->dwHelpContext))) {
    return hr;
  }
  ComPtr<IErrorInfo> error;
  // Creation hands out the writing interface, but the slot takes the reading one of the same
  // object.
  hr = create.As(IID_IErrorInfo, &error);
  if (FAILED(hr)) return hr;
  return SetErrorInfo(0, error.Get());
}

HRESULT ExcepInfoFromErrorInfo(HRESULT failure, EXCEPINFO* info) {
  if (info == nullptr) return E_INVALIDARG;
  *info = EXCEPINFO{};
  info->scode = failure;
  ComPtr<IErrorInfo> error;
  // The slot is emptied here, even if a getter below then fails.
  if (GetErrorInfo(0, error.Put()) != S_OK) return S_OK;
  // The getters fill locals first, so a failure part-way leaves *info with nothing but its scode.
  BStr source, description, helpFile;
  uint32_t helpContext = 0;
  HRESULT hr;
  if (FAILED(hr = error->GetSource(source.Put())) || FAILED(hr = error->GetDescription(description.Put())) ||
      FAILED(hr = error->GetHelpFile(helpFile.Put())) || FAILED(hr = error->GetHelpContext(&helpContext))) {
    return hr;
  }
  info->bstrSource = source.Detach();
  info->bstrDescription = description.Detach();
  info->bstrHelpFile = helpFile.Detach();
  info->dwHelpContext = helpContext;
  return S_OK;
}

}  // namespace platform
