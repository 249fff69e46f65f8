/*
 * Makes small type information objects that describe a type as a whole and none of its members.
 * CreateTypeInfo copies the description into a counted object, which then answers attribute and
 * documentation requests from its own copies. The results it hands out are separate allocations
 * that the caller must give back.
 */
#include "platform/type_info.h"

#include <new>
#include <string>

namespace platform {

namespace {

class SimpleTypeInfo final : public ITypeInfo {
 public:
  // Null strings are stored as empty ones. Both are copied, so the description's strings need not
  // outlive this call.
  explicit SimpleTypeInfo(const TypeDescription& d)
      : name_(d.name != nullptr ? d.name : u""), doc_(d.docString != nullptr ? d.docString : u"") {
    attr_ = TYPEATTR{};
    attr_.guid = d.guid;
    attr_.lcid = LOCALE_NEUTRAL;
    attr_.memidConstructor = MEMBERID_NIL;
    attr_.memidDestructor = MEMBERID_NIL;
    attr_.typekind = d.kind;
    attr_.wMajorVerNum = d.majorVersion;
    attr_.wMinorVerNum = d.minorVersion;
  }

  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_ITypeInfo) {
      *object = static_cast<ITypeInfo*>(this);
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

  HRESULT GetTypeAttr(TYPEATTR** attr) override {
    if (attr == nullptr) return E_POINTER;
    *attr = new (std::nothrow) TYPEATTR(attr_);
    return *attr != nullptr ? S_OK : E_OUTOFMEMORY;
  }
  void ReleaseTypeAttr(TYPEATTR* attr) override { delete attr; }

  HRESULT GetDocumentation(MEMBERID member, BSTR* name, BSTR* docString, uint32_t* helpContext,
                           BSTR* helpFile) override {
    // MEMBERID_NIL asks about the type itself, the only thing documented here.
    if (member != MEMBERID_NIL) return TYPE_E_ELEMENTNOTFOUND;
    BStr n(name_), d(doc_);
    // Both strings are made before any output is written, so running out of memory leaves the
    // caller's variables untouched. A string that was not asked for cannot cause a failure.
    if ((name != nullptr && n.Get() == nullptr) || (docString != nullptr && d.Get() == nullptr)) {
      return E_OUTOFMEMORY;
    }
    if (name != nullptr) *name = n.Detach();
    if (docString != nullptr) *docString = d.Detach();
    if (helpContext != nullptr) *helpContext = 0;
    if (helpFile != nullptr) *helpFile = nullptr;
    return S_OK;
  }

 private:
  // Private, so the object can be destroyed only through Release.
  ~SimpleTypeInfo() = default;

  RefCount refs_;
  TYPEATTR attr_;
  std::u16string name_;
  std::u16string doc_;
};

}  // namespace

HRESULT CreateTypeInfo(const TypeDescription& description, ITypeInfo** info) {
  if (info == nullptr) return E_POINTER;
  *info = nullptr;
  SimpleTypeInfo* object = nullptr;
  // Copying the strings can throw as well as the allocation itself, so a non-throwing new would
  // not be enough.
  try {
    object = new SimpleTypeInfo(description);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  // This reference is the caller's to release.
  object->AddRef();
  *info = object;
  return S_OK;
}

}  // namespace platform
