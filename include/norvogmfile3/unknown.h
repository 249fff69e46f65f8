// The root interface of the component model, a counted smart pointer for
// interface pointers, and an atomic reference count for implementations.
//
// Interfaces are abstract structs of pure virtual methods; each has its
// identifier as a separate constant (IID_IUnknown, IID_IDispatch, ...).
// Objects are never deleted through an interface pointer: the last Release
// destroys them, so interfaces have a protected non-virtual destructor.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "guid.h"
#include "types.h"

namespace platform {

struct IUnknown {
  // On success *object holds a counted reference the caller releases; on
  // failure it is null (E_NOINTERFACE).
  virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
  // Both return the new count, for diagnostics only.
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

 protected:
  ~IUnknown() = default;
};

// Holds one counted reference to an interface T (derived from IUnknown).
template <class T>
class ComPtr {
 public:
  ComPtr() noexcept = default;
  ComPtr(std::nullptr_t) noexcept {}
  // Takes a new reference of its own (AddRef); see Attach to adopt one.
  explicit ComPtr(T* p) noexcept : p_(p) {
    if (p_ != nullptr) p_->AddRef();
  }
  ComPtr(const ComPtr& other) noexcept : ComPtr(other.p_) {}
  ComPtr(ComPtr&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
  ~ComPtr() { Reset(); }

  ComPtr& operator=(const ComPtr& other) noexcept {
    ComPtr(other).Swap(*this);
    return *this;
  }
  ComPtr& operator=(ComPtr&& other) noexcept {
    ComPtr(static_cast<ComPtr&&>(other)).Swap(*this);
    return *this;
  }
  ComPtr& operator=(std::nullptr_t) noexcept {
    Reset();
    return *this;
  }

  // Releases the held reference, if any.
  void Reset() noexcept {
    T* p = p_;
    p_ = nullptr;
    if (p != nullptr) p->Release();
  }
  void reset() noexcept { Reset(); }

  T* Get() const noexcept { return p_; }
  T* get() const noexcept { return p_; }
  T* operator->() const noexcept { return p_; }
  T& operator*() const noexcept { return *p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }

  // For out parameters: releases what is held and returns the address of
  // the now empty slot; the callee stores a reference the ComPtr adopts.
  T** Put() noexcept {
    Reset();
    return &p_;
  }
  T** GetAddressOf() noexcept { return Put(); }
  // The same slot typed for QueryInterface-style void** out parameters.
  void** PutVoid() noexcept { return reinterpret_cast<void**>(Put()); }

  // Adopts a reference without AddRef (releasing the old one).
  void Attach(T* p) noexcept {
    Reset();
    p_ = p;
  }
  // Gives up the reference without Release; the caller now owns it.
  T* Detach() noexcept {
    T* p = p_;
    p_ = nullptr;
    return p;
  }

  // Hands a new reference out through *out (null when empty): for getters.
  HRESULT CopyTo(T** out) const noexcept {
    if (out == nullptr) return E_POINTER;
    *out = p_;
    if (p_ != nullptr) p_->AddRef();
    return S_OK;
  }

  // QueryInterface for interface U, named by iid, into *out.
  template <class U>
  HRESULT As(REFIID iid, ComPtr<U>* out) const noexcept {
    if (out == nullptr) return E_POINTER;
    if (p_ == nullptr) {
      out->Reset();
      return E_POINTER;
    }
    return p_->QueryInterface(iid, out->PutVoid());
  }

  void Swap(ComPtr& other) noexcept {
    T* p = p_;
    p_ = other.p_;
    other.p_ = p;
  }

  friend bool operator==(const ComPtr& a, const ComPtr& b) noexcept { return a.p_ == b.p_; }
  friend bool operator==(const ComPtr& a, std::nullptr_t) noexcept { return a.p_ == nullptr; }

 private:
  T* p_ = nullptr;
};

// The reference count of an object. It starts at 0: the creator's first
// QueryInterface (or AddRef) brings it to 1.
class RefCount {
 public:
  RefCount() noexcept = default;
  RefCount(const RefCount&) = delete;
  RefCount& operator=(const RefCount&) = delete;

  uint32_t Increment() noexcept { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }
  // When this returns 0 the caller deletes the object.
  uint32_t Decrement() noexcept { return count_.fetch_sub(1, std::memory_order_acq_rel) - 1; }
  uint32_t Value() const noexcept { return count_.load(std::memory_order_relaxed); }

 private:
  std::atomic<uint32_t> count_{0};
};

}  // namespace platform
