// The object's identity: creation, aggregation, reference counting, the
// interfaces it answers, error-information support, class information and
// its connection points.
#include <new>

#include "component/ogm_file3.h"
#include "platform/type_info.h"

namespace component {

using platform::E_NOINTERFACE;
using platform::E_POINTER;
using platform::REFIID;
using platform::S_FALSE;
using platform::S_OK;

// Creates the object and gives it its COM identity, alone or as part of an outer object. Two
// unknowns work together: the inner one holds the reference count and decides which interfaces
// exist, while the object's own three IUnknown methods forward to the controlling unknown, which
// is the outer object or, without one, the inner unknown. References taken through the other
// interfaces are therefore counted by whoever controls the lifetime. The remaining methods
// describe the class to a host and pass connection point requests to the container filled in the
// constructor.
HRESULT COGMFile3::CreateInstance(IUnknown* outer, REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  // The outer object needs the inner unknown to reach the interfaces; any other interface would
  // forward its IUnknown calls straight back to the outer object.
  if (outer != nullptr && iid != platform::IID_IUnknown) return platform::CLASS_E_NOAGGREGATION;
  std::unique_ptr<COGMFile3> created(new (std::nothrow) COGMFile3(outer));
  if (!created) return platform::E_OUTOFMEMORY;
  const int32_t code = created->Construct();
  if (code != kErrorNone) {
    const HRESULT hr = created->ReportError(code);
    return hr;  // the object is destroyed here, releasing what it obtained
  }
  COGMFile3* self = created.release();
  // The creator's reference: the count goes from 0 to 1 here, and a failed
  // query brings it back to 0, destroying the object.
  self->inner.AddRef();
  // On success the count goes from 1 to 2 here and back to 1 at the Release, leaving the caller as
  // sole owner.
  const HRESULT hr = self->inner.QueryInterface(iid, object);
  self->inner.Release();
  return hr;
}

HRESULT COGMFile3::InnerUnknown::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  IUnknown* found = nullptr;
  if (iid == platform::IID_IUnknown) {
    found = this;
  } else if (iid == IID_IOGMFile3 || iid == IID_INorvVideoFileTemplate ||
             iid == platform::IID_IDispatch) {
    found = static_cast<IOGMFile3*>(self);
  } else if (iid == platform::IID_IConnectionPointContainer) {
    found = static_cast<platform::IConnectionPointContainer*>(self);
  } else if (iid == platform::IID_ISupportErrorInfo) {
    found = static_cast<platform::ISupportErrorInfo*>(self);
  } else if (iid == platform::IID_IProvideClassInfo2 || iid == platform::IID_IProvideClassInfo) {
    found = static_cast<platform::IProvideClassInfo2*>(self);
  } else if (iid == IID_ITrackCatalogue) {
    found = static_cast<ITrackCatalogue*>(self);
  } else if (iid == IID_IPictureCache) {
    found = static_cast<IPictureCache*>(self);
  }
  if (found == nullptr) return E_NOINTERFACE;
  found->AddRef();
  *object = found;
  return S_OK;
}

uint32_t COGMFile3::InnerUnknown::AddRef() { return count.Increment(); }

uint32_t COGMFile3::InnerUnknown::Release() {
  const uint32_t n = count.Decrement();
  // The inner unknown is a member of the object it deletes, so nothing but the local n may be used
  // afterwards.
  if (n == 0) delete self;
  return n;
}

HRESULT COGMFile3::QueryInterface(REFIID iid, void** object) {
  return outerUnknown->QueryInterface(iid, object);
}

uint32_t COGMFile3::AddRef() { return outerUnknown->AddRef(); }

uint32_t COGMFile3::Release() { return outerUnknown->Release(); }

HRESULT COGMFile3::InterfaceSupportsErrorInfo(REFIID iid) {
  // S_FALSE is a success code too, so callers have to compare with S_OK rather than test for
  // failure.
  return iid == IID_IOGMFile3 ? S_OK : S_FALSE;
}

HRESULT COGMFile3::GetClassInfo(platform::ITypeInfo** info) {
  if (info == nullptr) return E_POINTER;
  const platform::TypeDescription d{CLSID_OGMFile3, platform::TKIND_COCLASS, u"OGMFile3",
                                    u"OGMFile3 Class", 1, 0};
  return platform::CreateTypeInfo(d, info);
}

HRESULT COGMFile3::GetGUID(uint32_t kind, platform::GUID* guid) {
  if (guid == nullptr) return E_POINTER;
  // Only the default source interface is known here; it is the same id by which
  // RaiseProcessVideoFile finds its sinks.
  if (kind != platform::GUIDKIND_DEFAULT_SOURCE_DISP_IID) {
    *guid = platform::GUID_NULL;
    return platform::E_INVALIDARG;
  }
  *guid = DIID__IOGMFile3Events;
  return S_OK;
}

HRESULT COGMFile3::EnumConnectionPoints(platform::IEnumConnectionPoints** list) {
  return points.EnumConnectionPoints(list);
}

HRESULT COGMFile3::FindConnectionPoint(REFIID iid, platform::IConnectionPoint** point) {
  return points.FindConnectionPoint(iid, point);
}

HRESULT COGMFile3::GetTypeInfoCount(uint32_t* count) {
  if (count == nullptr) return E_POINTER;
  *count = 1;
  return S_OK;
}

HRESULT COGMFile3::GetTypeInfo(uint32_t index, platform::LCID, platform::ITypeInfo** info) {
  if (info == nullptr) return E_POINTER;
  *info = nullptr;
  // GetTypeInfoCount reports one description, so 0 is the only valid index.
  if (index != 0) return platform::DISP_E_BADINDEX;
  const platform::TypeDescription d{IID_IOGMFile3, platform::TKIND_DISPATCH, u"IOGMFile3",
                                    u"IOGMFile3 Interface", 1, 0};
  return platform::CreateTypeInfo(d, info);
}

}  // namespace component
