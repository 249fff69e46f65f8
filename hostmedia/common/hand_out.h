// Handing a newly made object out as one of its interfaces.
#pragma once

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

}  // namespace hostmedia
