/*
 * Keeps one error object for each thread and makes the objects that go into it. A reporter calls
 * CreateErrorInfo, fills the object through its ICreateErrorInfo side, asks it for IErrorInfo and
 * passes that to SetErrorInfo. GetErrorInfo then takes the object out of the slot, so one report
 * is read once. Each object is counted and deletes itself on its last Release.
 */
#include "platform/error_info.h"

#include <new>
#include <optional>
#include <utility>
#include <string>

namespace platform {

namespace {

thread_local ComPtr<IErrorInfo> currentErrorInfo;
// Counted per thread, so a test that forces failures does not disturb other threads.
thread_local uint32_t failCreateCount = 0;

// One object with two faces: setters for the reporter and getters for the reader, both working on
// the same fields. Nothing locks the fields, so filling should be finished before another thread
// reads them.
class ErrorInfo final : public IErrorInfo, public ICreateErrorInfo {
 public:
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    // IUnknown is answered through the IErrorInfo base whichever interface is asked, so comparing
    // IUnknown pointers identifies the object.
    if (iid == IID_IUnknown || iid == IID_IErrorInfo) {
      *object = static_cast<IErrorInfo*>(this);
    } else if (iid == IID_ICreateErrorInfo) {
      *object = static_cast<ICreateErrorInfo*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  uint32_t AddRef() override { return refs_.Increment(); }
  uint32_t Release() override {
    // The count is kept in a local because the members are gone after the delete.
    const uint32_t left = refs_.Decrement();
    if (left == 0) delete this;
    return left;
  }

  HRESULT GetGUID(GUID* guid) override {
    if (guid == nullptr) return E_INVALIDARG;
    *guid = guid_;
    return S_OK;
  }
  HRESULT GetSource(BSTR* out) override { return Get(source_, out); }
  HRESULT GetDescription(BSTR* out) override { return Get(description_, out); }
  HRESULT GetHelpFile(BSTR* out) override { return Get(helpFile_, out); }
  HRESULT GetHelpContext(uint32_t* out) override {
    if (out == nullptr) return E_INVALIDARG;
    *out = helpContext_;
    return S_OK;
  }

  HRESULT SetGUID(REFGUID guid) override {
    guid_ = guid;
    return S_OK;
  }
  HRESULT SetSource(const WCHAR* s) override { return Set(source_, s); }
  HRESULT SetDescription(const WCHAR* s) override { return Set(description_, s); }
  HRESULT SetHelpFile(const WCHAR* s) override { return Set(helpFile_, s); }
  HRESULT SetHelpContext(uint32_t helpContext) override {
    helpContext_ = helpContext;
    return S_OK;
  }

 private:
  ~ErrorInfo() = default;

  static HRESULT Get(const std::optional<std::u16string>& field, BSTR* out) {
    if (out == nullptr) return E_INVALIDARG;
    *out = nullptr;
    // A field that was never set, or was reset with null, reads as S_OK with a null string; only a
    // failed allocation is an error.
    if (!field) return S_OK;
    *out = SysAllocStringLen(field->data(), static_cast<uint32_t>(field->size()));
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
  }
  static HRESULT Set(std::optional<std::u16string>& field, const WCHAR* s) {
    try {
      if (s == nullptr) {
        field.reset();
      } else {
        // The new string is built before it is moved in, so running out of memory keeps the old
        // value, and the exception becomes a result code instead of crossing the interface.
        field = std::u16string(s);
      }
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }

  RefCount refs_;
  GUID guid_ = GUID_NULL;
  std::optional<std::u16string> source_;
  std::optional<std::u16string> description_;
  std::optional<std::u16string> helpFile_;
  uint32_t helpContext_ = 0;
};

}  // namespace

HRESULT CreateErrorInfo(ICreateErrorInfo** info) {
  if (info == nullptr) return E_INVALIDARG;
  *info = nullptr;
  // With a count of 2, the next two calls fail here and the third succeeds; a call with a null
  // pointer returns earlier and uses up none.
  if (failCreateCount > 0) {
    --failCreateCount;
    return E_OUTOFMEMORY;
  }
  auto* object = new (std::nothrow) ErrorInfo;
  if (object == nullptr) return E_OUTOFMEMORY;
  object->AddRef();
  *info = object;
  return S_OK;
}

HRESULT SetErrorInfo(uint32_t reserved, IErrorInfo* info) {
  if (reserved != 0) return E_INVALIDARG;
  // The old object is released after the slot changes, in case its
  // release sets error information itself.
  ComPtr<IErrorInfo> old(std::move(currentErrorInfo));
  currentErrorInfo = ComPtr<IErrorInfo>(info);
  return S_OK;
}

HRESULT GetErrorInfo(uint32_t reserved, IErrorInfo** info) {
  // A bad argument leaves the slot alone. Otherwise the slot's reference passes to the caller, who
  // must release it, and a second call in a row gets null and S_FALSE.
  if (info == nullptr || reserved != 0) return E_INVALIDARG;
  *info = currentErrorInfo.Detach();
  return *info != nullptr ? S_OK : S_FALSE;
}

void FailCreateErrorInfoForTesting(uint32_t count) { failCreateCount = count; }

}  // namespace platform
