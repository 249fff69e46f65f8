// Handing a newly made object out as one of its interfaces.
#pragma once

#include <new>

#include "norvogmfile3/types.h"
#include "norvogmfile3/unknown.h"

namespace hostmedia {

// Hands a new object out as interface iid: on failure it is destroyed.
template <class T>
platform::HRESULT HandOut(T* created, platform::REFIID iid, void** object) {
  if (object == nullptr) {
    if (created != nullptr) {
      created->AddRef();
      created->Release();
    }
    return platform::E_POINTER;
  }
  *object = nullptr;
  if (created == nullptr) return platform::E_OUTOFMEMORY;
  created->AddRef();
  const platform::HRESULT hr = created->QueryInterface(iid, object);
  created->Release();
  return hr;
}

// The creator of a class that cannot be aggregated: with an outer object
// CLASS_E_NOAGGREGATION, otherwise a new T(args...) handed out as iid.
template <class T, class... Args>
platform::HRESULT CreateUnaggregated(platform::IUnknown* outer, platform::REFIID iid, void** object,
                                     Args... args) {
  if (outer != nullptr) {
    if (object != nullptr) *object = nullptr;
    return platform::CLASS_E_NOAGGREGATION;
  }
  return HandOut(new (std::nothrow) T(args...), iid, object);
}

}  // namespace hostmedia
