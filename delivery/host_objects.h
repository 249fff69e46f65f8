// Objects of the host's media library, made through the class registry.
#pragma once

#include "norvogmfile3/class_registry.h"
#include "norvogmfile3/host_ids.h"
#include "norvogmfile3/unknown.h"

namespace component {

// A host object of class clsid, asked for iid through the class registry;
// empty when it cannot be made.
template <class T>
platform::ComPtr<T> CreateHostObject(const platform::GUID& clsid, const platform::GUID& iid) {
  platform::ComPtr<T> object;
  if (platform::FAILED(platform::CoCreateInstance(clsid, nullptr, platform::CLSCTX_INPROC_SERVER, iid,
                                                  object.PutVoid()))) {
    object.Reset();
  }
  return object;
}

// The interface iid of from; empty when from is empty or has none.
template <class T, class U>
platform::ComPtr<T> Query(const platform::ComPtr<U>& from, const platform::GUID& iid) {
  platform::ComPtr<T> to;
  if (from) from.As(iid, &to);
  return to;
}

}  // namespace component
