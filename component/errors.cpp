// Error reporting and the progress event.
#include <new>
#include <string>
#include <string_view>

#include "component/ogm_file3.h"
#include "norvogmfile3/class_registry.h"
#include "norvogmfile3/task_memory.h"

namespace component {

using platform::ComPtr;

HRESULT COGMFile3::ReportError(int32_t code) { return ReportError(code, {}); }

HRESULT COGMFile3::ReportError(int32_t code, std::u16string_view detail) {
  const ErrorEntry e = LookUpError(code);
  if (code == 0) return e.hr;
  ComPtr<platform::ICreateErrorInfo> create;
  if (platform::FAILED(platform::CreateErrorInfo(create.Put())) || !create) return e.hr;
  create->SetGUID(IID_IOGMFile3);
  platform::WCHAR* progId = nullptr;
  if (platform::SUCCEEDED(platform::ProgIDFromCLSID(CLSID_OGMFile3, &progId)) && progId != nullptr) {
    create->SetSource(progId);
  }
  platform::CoTaskMemFree(progId);
  if (detail.empty()) {
    create->SetDescription(e.message);
  } else {
    const std::u16string description = std::u16string(e.message) + u" " + std::u16string(detail);
    create->SetDescription(description.c_str());
  }
  ComPtr<platform::IErrorInfo> info;
  if (platform::SUCCEEDED(create.As(platform::IID_IErrorInfo, &info))) {
    platform::SetErrorInfo(0, info.Get());
  }
  return e.hr;
}

namespace {

// The exception a sink returned becomes the thread's error information.
void PublishException(platform::EXCEPINFO& ex) {
  // A sink may put off filling in its strings, so this call has to come before they are read
  // below.
  if (ex.pfnDeferredFillIn != nullptr) ex.pfnDeferredFillIn(&ex);
  ComPtr<platform::ICreateErrorInfo> create;
  if (platform::SUCCEEDED(platform::CreateErrorInfo(create.Put())) && create) {
    if (ex.bstrSource != nullptr) create->SetSource(ex.bstrSource);
    if (ex.bstrDescription != nullptr) create->SetDescription(ex.bstrDescription);
    if (ex.bstrHelpFile != nullptr) create->SetHelpFile(ex.bstrHelpFile);
    create->SetHelpContext(ex.dwHelpContext);
    ComPtr<platform::IErrorInfo> info;
    if (platform::SUCCEEDED(create.As(platform::IID_IErrorInfo, &info))) {
      platform::SetErrorInfo(0, info.Get());
    }
  }
  // The receiver of an exception record owns its strings, so they are freed even when no error
  // object could be made.
  platform::SysFreeString(ex.bstrSource);
  platform::SysFreeString(ex.bstrDescription);
  platform::SysFreeString(ex.bstrHelpFile);
}

}  // namespace

HRESULT COGMFile3::RaiseProcessVideoFile(int32_t id, int32_t percent, int16_t* cancel) {
  HRESULT result = platform::S_OK;
  // Cancelled from inside an earlier event: the handlers are not called
  // again, and the scan stops.
  if (openCancelled) {
    *cancel = 1;
    return result;
  }
  platform::ConnectionPoint* point = points.Find(DIID__IOGMFile3Events);
  if (point == nullptr) return result;
  struct Raising {
    bool& flag;
    explicit Raising(bool& f) : flag(f) { flag = true; }
    ~Raising() { flag = false; }
  } raising(raisingEvent);
  for (const ComPtr<IUnknown>& sink : point->Sinks()) {
    if (openCancelled) break;
    if (!sink) continue;  // a released connection
    ComPtr<platform::IDispatch> dispatch;
    const HRESULT qi = sink.As(platform::IID_IDispatch, &dispatch);
    if (platform::FAILED(qi) || !dispatch) {
      result = platform::FAILED(qi) ? qi : platform::E_NOINTERFACE;
      continue;
    }
    // Arguments go last parameter first.
    platform::VARIANT args[3];
    args[0] = platform::MakeVariantI2Ref(cancel);
    args[1] = platform::MakeVariantI4(percent);
    args[2] = platform::MakeVariantI4(id);
    platform::DISPPARAMS params{args, nullptr, 3, 0};
    platform::VARIANT value;
    platform::VariantInit(&value);
    platform::EXCEPINFO ex{};
    uint32_t argErr = 0;
    HRESULT hr = platform::S_OK;
    try {
      hr = dispatch->Invoke(dispid::kProcessVideoFile, platform::GUID_NULL, platform::LOCALE_USER_DEFAULT,
                            platform::DISPATCH_METHOD, &params, &value, &ex, &argErr);
    } catch (const std::bad_alloc&) {
      throw;  // running out of memory fails the open as such
    } catch (...) {
      // A handler that throws cancels the open; nothing reaches the host.
      openCancelled = true;
      hr = platform::E_UNEXPECTED;
    }
    platform::VariantClear(&value);
    if (platform::FAILED(hr)) {
      result = hr;
      PublishException(ex);
    } else {
      platform::SysFreeString(ex.bstrSource);
      platform::SysFreeString(ex.bstrDescription);
      platform::SysFreeString(ex.bstrHelpFile);
    }
  }
  if (openCancelled) *cancel = 1;
  return result;
}

}  // namespace component
