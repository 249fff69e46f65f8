// A snapshot enumerator for the IEnumXxx interfaces: the items are copied
// when the enumerator is made, so later changes to the source do not show.
// Internal to the platform's connection point implementation.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "norvogmfile3/guid.h"
#include "norvogmfile3/types.h"
#include "norvogmfile3/unknown.h"

namespace platform {

// Interface: IEnumXxx with Next(count, Item*, fetched), Skip, Reset, Clone.
// Held: what the snapshot keeps. Emit makes the (counted) item handed out.
template <class Interface, class Item, class Held, Item (*Emit)(const Held&)>
class SnapshotEnumerator final : public Interface {
 public:
  using Items = std::vector<Held>;

  // A counted reference in *out; E_OUTOFMEMORY when it cannot be made.
  static HRESULT Create(const IID& iid, std::shared_ptr<const Items> items, size_t position, Interface** out) {
    *out = nullptr;
    auto* e = new (std::nothrow) SnapshotEnumerator(iid, std::move(items), position);
    if (e == nullptr) return E_OUTOFMEMORY;
    e->AddRef();
    *out = e;
    return S_OK;
  }

  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == iid_) {
      *object = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return refs_.Increment(); }
  uint32_t Release() override {
    const uint32_t left = refs_.Decrement();
    if (left == 0) delete this;
    return left;
  }

  HRESULT Next(uint32_t count, Item* out, uint32_t* fetched) override {
    if (out == nullptr) return E_POINTER;
    if (fetched == nullptr && count != 1) return E_INVALIDARG;
    const size_t n = std::min<size_t>(count, items_->size() - position_);
    for (size_t k = 0; k < n; ++k) out[k] = Emit((*items_)[position_ + k]);
    position_ += n;
    if (fetched != nullptr) *fetched = static_cast<uint32_t>(n);
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT Skip(uint32_t count) override {
    const size_t left = items_->size() - position_;
    if (count > left) {
      position_ = items_->size();
      return S_FALSE;
    }
    position_ += count;
    return S_OK;
  }
  HRESULT Reset() override {
    position_ = 0;
    return S_OK;
  }
  HRESULT Clone(Interface** copy) override {
    if (copy == nullptr) return E_POINTER;
    return Create(iid_, items_, position_, copy);
  }

 private:
  SnapshotEnumerator(const IID& iid, std::shared_ptr<const Items> items, size_t position)
      : iid_(iid), items_(std::move(items)), position_(position) {}
  ~SnapshotEnumerator() = default;

  RefCount refs_;
  IID iid_;
  std::shared_ptr<const Items> items_;
  size_t position_;
};

}  // namespace platform
