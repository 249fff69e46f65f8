// A test object that counts its references and never deletes itself, so a
// test can check that code under test releases exactly what it took.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "norvogmfile3/dispatch.h"
#include "norvogmfile3/guid.h"
#include "norvogmfile3/unknown.h"

namespace platform_test {

using namespace platform;

class CountingObject final : public IDispatch {
 public:
  // The object answers IUnknown, IDispatch when dispatch is set, and the
  // interfaces listed (all served by this one vtable).
  explicit CountingObject(bool dispatch = true, std::vector<IID> extra = {})
      : dispatch_(dispatch), extra_(std::move(extra)) {}

  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || (dispatch_ && iid == IID_IDispatch) ||
        std::find(extra_.begin(), extra_.end(), iid) != extra_.end()) {
      *object = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override { return --refs_; }

  HRESULT GetTypeInfoCount(uint32_t* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, const WCHAR**, uint32_t, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, uint16_t, DISPPARAMS*, VARIANT*, EXCEPINFO*, uint32_t*) override {
    return E_NOTIMPL;
  }

  uint32_t refs() const { return refs_; }

 private:
  bool dispatch_;
  std::vector<IID> extra_;
  uint32_t refs_ = 0;
};

}  // namespace platform_test
