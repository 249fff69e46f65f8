// Type information, reduced to what class information needs: a type's
// identifier, kind, version and documentation.
#pragma once

#include <cstdint>

#include "norvogmfile3/bstr.h"
#include "norvogmfile3/guid.h"
#include "norvogmfile3/types.h"
#include "norvogmfile3/unknown.h"

namespace platform {

enum TYPEKIND : int32_t {
  TKIND_ENUM = 0,
  TKIND_RECORD = 1,
  TKIND_MODULE = 2,
  TKIND_INTERFACE = 3,
  TKIND_DISPATCH = 4,
  TKIND_COCLASS = 5,
  TKIND_ALIAS = 6,
  TKIND_UNION = 7,
};

struct TYPEATTR {
  GUID guid;
  LCID lcid;
  MEMBERID memidConstructor;
  MEMBERID memidDestructor;
  uint32_t cbSizeInstance;
  TYPEKIND typekind;
  uint16_t cFuncs;
  uint16_t cVars;
  uint16_t cImplTypes;
  uint16_t cbSizeVft;
  uint16_t cbAlignment;
  uint16_t wTypeFlags;
  uint16_t wMajorVerNum;
  uint16_t wMinorVerNum;
};

struct ITypeInfo : IUnknown {
  // The block stays valid until handed back to ReleaseTypeAttr.
  virtual HRESULT GetTypeAttr(TYPEATTR** attr) = 0;
  virtual void ReleaseTypeAttr(TYPEATTR* attr) = 0;
  // MEMBERID_NIL documents the type itself. Each out pointer may be null;
  // the BSTRs are the caller's to free.
  virtual HRESULT GetDocumentation(MEMBERID member, BSTR* name, BSTR* docString, uint32_t* helpContext,
                                   BSTR* helpFile) = 0;
};

// What a simple type information object describes.
struct TypeDescription {
  GUID guid;
  TYPEKIND kind;
  const WCHAR* name;       // may be null
  const WCHAR* docString;  // may be null
  uint16_t majorVersion;
  uint16_t minorVersion;
};

// A type information object for one type with no members: enough for
// class information (IProvideClassInfo). Documentation of any member other
// than MEMBERID_NIL gives TYPE_E_ELEMENTNOTFOUND.
HRESULT CreateTypeInfo(const TypeDescription& description, ITypeInfo** info);

}  // namespace platform
