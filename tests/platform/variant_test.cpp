#include "norvogmfile3/variant.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <ostream>
#include <string>

#include "tests/platform/counting_object.h"

namespace platform {
namespace {

using platform_test::CountingObject;

// The returned variant owns one reference, which clearing it gives back. The object starts at 0
// and does not delete itself, so it can live on the stack.
VARIANT Unknown(CountingObject& object) {
  object.AddRef();
  VARIANT v{};
  v.vt = VT_UNKNOWN;
  v.punkVal = &object;
  return v;
}

// The caller owns the new string and must clear the variant or hand it to a Variant.
VARIANT String(const char16_t* text) {
  VARIANT v{};
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(text);
  return v;
}

TEST(VariantClear, ReleasesObjectsItOwnsButNotByRefOnes) {
  CountingObject object;
  {
    Variant unknown(Unknown(object));
    // Filling in a raw VARIANT counts nothing, so the reference that dispatch will release is
    // added by hand. With the one from Unknown that makes 2; the Variant constructor adds none.
    object.AddRef();
    VARIANT dispatchValue{};
    dispatchValue.vt = VT_DISPATCH;
    dispatchValue.pdispVal = &object;
    Variant dispatch(dispatchValue);
    EXPECT_EQ(object.refs(), 2u);

    IUnknown* pointer = &object;
    VARIANT ref{};
    // A by-reference variant only points at somebody else's pointer. Clearing it resets the type
    // and must leave the count at 2.
    ref.vt = VT_UNKNOWN | VT_BYREF;
    ref.ppunkVal = &pointer;
    EXPECT_EQ(VariantClear(&ref), S_OK);
    EXPECT_EQ(ref.vt, VT_EMPTY);
    EXPECT_EQ(object.refs(), 2u);
  }
  EXPECT_EQ(object.refs(), 0u);
}

TEST(VariantClear, FreesStringsAndArrays) {
  // Leaks here are for the leak checker of a sanitised build to find.
  VARIANT s = String(u"text");
  EXPECT_EQ(VariantClear(&s), S_OK);
  EXPECT_EQ(s.vt, VT_EMPTY);

  VARIANT a{};
  a.vt = VT_ARRAY | VT_UI1;
  a.parray = SafeArrayCreateVector(VT_UI1, 0, 16);
  ASSERT_NE(a.parray, nullptr);
  EXPECT_EQ(VariantClear(&a), S_OK);
  EXPECT_EQ(a.vt, VT_EMPTY);
}

TEST(VariantClear, RefusesLockedArraysAndUnknownTypes) {
  VARIANT a{};
  a.vt = VT_ARRAY | VT_UI1;
  a.parray = SafeArrayCreateVector(VT_UI1, 0, 4);
  void* data = nullptr;
  // Locks the array until SafeArrayUnaccessData. The refused clear has to keep the type as it was,
  // or the array could no longer be freed by the second clear.
  ASSERT_EQ(SafeArrayAccessData(a.parray, &data), S_OK);
  EXPECT_EQ(VariantClear(&a), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(a.vt, VT_ARRAY | VT_UI1);
  SafeArrayUnaccessData(a.parray);
  EXPECT_EQ(VariantClear(&a), S_OK);

  // Owns nothing, so leaving it uncleared after the refusals leaks nothing.
  VARIANT odd{};
  odd.vt = 0x0FF0;
  EXPECT_EQ(VariantClear(&odd), DISP_E_BADVARTYPE);
  odd.vt = VT_VARIANT;  // only meaningful by reference
  EXPECT_EQ(VariantClear(&odd), DISP_E_BADVARTYPE);
}

TEST(VariantCopy, DuplicatesWhatItOwns) {
  CountingObject object;
  {
    Variant unknown(Unknown(object));
    Variant copy;
    ASSERT_EQ(VariantCopy(copy.Get(), unknown.Get()), S_OK);
    // Copying an object variant shares the object and adds a reference; it does not make a second
    // object.
    EXPECT_EQ(copy->punkVal, &object);
    EXPECT_EQ(object.refs(), 2u);
  }
  EXPECT_EQ(object.refs(), 0u);

  const std::u16string text(u"x\0y", 3);
  VARIANT src{};
  src.vt = VT_BSTR;
  // The length is passed because the text has a zero in the middle: a copy that stopped there
  // would hold only "x".
  src.bstrVal = SysAllocStringLen(text.data(), 3);
  Variant owned(src);
  Variant copy;
  ASSERT_EQ(VariantCopy(copy.Get(), owned.Get()), S_OK);
  // Each variant frees its own string, so a shared buffer would be freed twice.
  EXPECT_NE(copy->bstrVal, owned->bstrVal);
  EXPECT_EQ(BstrView(copy->bstrVal), text);

  VARIANT array{};
  array.vt = VT_ARRAY | VT_UI1;
  // Three elements from lower bound 2, so indexes 2 to 4. A bound other than 0 shows that the copy
  // keeps the bounds as well as the bytes.
  array.parray = SafeArrayCreateVector(VT_UI1, 2, 3);
  std::memcpy(array.parray->pvData, "abc", 3);
  Variant ownedArray(array);
  Variant arrayCopy;
  ASSERT_EQ(VariantCopy(arrayCopy.Get(), ownedArray.Get()), S_OK);
  ASSERT_NE(arrayCopy->parray, ownedArray->parray);
  EXPECT_EQ(arrayCopy->parray->rgsabound[0].lLbound, 2);
  EXPECT_EQ(std::memcmp(arrayCopy->parray->pvData, "abc", 3), 0);
}

TEST(VariantCopy, ClearsTheDestinationFirst) {
  CountingObject previous;
  Variant dest(Unknown(previous));
  Variant src(MakeVariantI4(7));
  ASSERT_EQ(VariantCopy(dest.Get(), src.Get()), S_OK);
  // Checked while dest is still alive, so the drop from 1 to 0 can only come from the copy
  // releasing the old content.
  EXPECT_EQ(previous.refs(), 0u);
  EXPECT_EQ(dest->vt, VT_I4);
  EXPECT_EQ(dest->lVal, 7);
}

TEST(VariantCopyInd, ReadsThroughReferences) {
  BSTR text = SysAllocString(u"shared");
  // Borrows text, which stays with the test and is freed at the end; the copy gets a string of its
  // own and loses the VT_BYREF flag.
  VARIANT ref{};
  ref.vt = VT_BSTR | VT_BYREF;
  ref.pbstrVal = &text;
  Variant copy;
  ASSERT_EQ(VariantCopyInd(copy.Get(), &ref), S_OK);
  EXPECT_EQ(copy->vt, VT_BSTR);
  EXPECT_NE(copy->bstrVal, text);
  EXPECT_EQ(BstrView(copy->bstrVal), u"shared");
  SysFreeString(text);
}

// A source value, a target type, and what must come out.
struct ChangeCase {
  const char* name;
  VARTYPE srcType;
  // A double holds every 32-bit integer exactly, so one field serves all the numeric types.
  double srcNumber;
  const char16_t* srcText;  // for VT_BSTR sources
  VARTYPE target;
  uint16_t flags;
  // When this is a failure, number and text are not looked at.
  HRESULT hr;
  double number;          // expected numeric value (VT_BOOL as -1/0)
  const char16_t* text;   // expected text for VT_BSTR targets
};

// Found by gtest through the argument's namespace, so a failure shows the case's name instead of
// its raw bytes.
void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

VARIANT MakeSource(const ChangeCase& c) {
  VARIANT v{};
  VariantInit(&v);
  v.vt = c.srcType;
  switch (c.srcType) {
    case VT_I1: v.cVal = static_cast<int8_t>(c.srcNumber); break;
    case VT_UI1: v.bVal = static_cast<uint8_t>(c.srcNumber); break;
    case VT_I2: v.iVal = static_cast<int16_t>(c.srcNumber); break;
    case VT_UI2: v.uiVal = static_cast<uint16_t>(c.srcNumber); break;
    case VT_I4: v.lVal = static_cast<int32_t>(c.srcNumber); break;
    case VT_UI4: v.ulVal = static_cast<uint32_t>(c.srcNumber); break;
    case VT_INT: v.intVal = static_cast<int32_t>(c.srcNumber); break;
    case VT_R4: v.fltVal = static_cast<float>(c.srcNumber); break;
    case VT_R8: v.dblVal = c.srcNumber; break;
    // VARIANT_TRUE is -1, so a row that gives 1 for true reads back as -1.
    case VT_BOOL: v.boolVal = c.srcNumber != 0 ? VARIANT_TRUE : VARIANT_FALSE; break;
    case VT_BSTR: v.bstrVal = SysAllocString(c.srcText); break;
    // VT_EMPTY, VT_NULL and VT_ERROR end up here: the type alone, over a zeroed value, makes the
    // case.
    default: break;
  }
  return v;
}

double NumberOf(const VARIANT& v) {
  switch (v.vt) {
    case VT_I1: return v.cVal;
    case VT_UI1: return v.bVal;
    case VT_I2: return v.iVal;
    case VT_UI2: return v.uiVal;
    case VT_I4: return v.lVal;
    case VT_UI4: return v.ulVal;
    case VT_INT: return v.intVal;
    case VT_R4: return v.fltVal;
    case VT_R8: return v.dblVal;
    case VT_BOOL: return v.boolVal;
    // NaN equals nothing, not even itself, so a type missing from this switch fails the comparison
    // instead of passing by accident.
    default: return std::nan("");
  }
}

// Halves round to the even neighbour (2.5 gives 2, 3.5 gives 4), and a value outside the target's
// range, such as 70000 for an I2 that ends at 32767, overflows instead of wrapping. Text may have
// spaces around the number but nothing else: " 42 " converts, "12x" and empty text are mismatches.
// EMPTY converts to 0 or an empty string, NULL to I4 is a mismatch. True becomes "-1", or "True"
// with VARIANT_ALPHABOOL.
const ChangeCase kChangeCases[] = {
    {"I2 to I4", VT_I2, -1234, nullptr, VT_I4, 0, S_OK, -1234, nullptr},
    {"I4 to I2 in range", VT_I4, 32767, nullptr, VT_I2, 0, S_OK, 32767, nullptr},
    {"I4 to I2 overflow", VT_I4, 70000, nullptr, VT_I2, 0, DISP_E_OVERFLOW, 0, nullptr},
    {"I2 to UI1 overflow", VT_I2, 300, nullptr, VT_UI1, 0, DISP_E_OVERFLOW, 0, nullptr},
    {"negative to UI4 overflow", VT_I4, -1, nullptr, VT_UI4, 0, DISP_E_OVERFLOW, 0, nullptr},
    {"UI1 to I1 overflow", VT_UI1, 255, nullptr, VT_I1, 0, DISP_E_OVERFLOW, 0, nullptr},
    {"UI4 max to R8", VT_UI4, 4294967295.0, nullptr, VT_R8, 0, S_OK, 4294967295.0, nullptr},
    {"R8 half rounds to even (down)", VT_R8, 2.5, nullptr, VT_I4, 0, S_OK, 2, nullptr},
    {"R8 half rounds to even (up)", VT_R8, 3.5, nullptr, VT_I4, 0, S_OK, 4, nullptr},
    {"R8 negative half", VT_R8, -2.5, nullptr, VT_I2, 0, S_OK, -2, nullptr},
    {"R8 rounds to nearest", VT_R8, 2.6, nullptr, VT_UI2, 0, S_OK, 3, nullptr},
    {"R8 to I4 overflow", VT_R8, 3e9, nullptr, VT_I4, 0, DISP_E_OVERFLOW, 0, nullptr},
    {"R8 to R4 overflow", VT_R8, 1e300, nullptr, VT_R4, 0, DISP_E_OVERFLOW, 0, nullptr},
    {"R4 to R8", VT_R4, 0.25, nullptr, VT_R8, 0, S_OK, 0.25, nullptr},
    {"true to I4", VT_BOOL, 1, nullptr, VT_I4, 0, S_OK, -1, nullptr},
    {"false to R8", VT_BOOL, 0, nullptr, VT_R8, 0, S_OK, 0, nullptr},
    {"non-zero to BOOL", VT_I4, 5, nullptr, VT_BOOL, 0, S_OK, VARIANT_TRUE, nullptr},
    {"fraction to BOOL", VT_R8, 0.1, nullptr, VT_BOOL, 0, S_OK, VARIANT_TRUE, nullptr},
    {"zero to BOOL", VT_UI1, 0, nullptr, VT_BOOL, 0, S_OK, VARIANT_FALSE, nullptr},
    {"EMPTY to I4", VT_EMPTY, 0, nullptr, VT_I4, 0, S_OK, 0, nullptr},
    {"EMPTY to BSTR", VT_EMPTY, 0, nullptr, VT_BSTR, 0, S_OK, 0, u""},
    {"NULL to I4", VT_NULL, 0, nullptr, VT_I4, 0, DISP_E_TYPEMISMATCH, 0, nullptr},
    {"ERROR to I4", VT_ERROR, 0, nullptr, VT_I4, 0, DISP_E_TYPEMISMATCH, 0, nullptr},
    {"I4 to BSTR", VT_I4, -7, nullptr, VT_BSTR, 0, S_OK, 0, u"-7"},
    {"UI4 to BSTR", VT_UI4, 4000000000.0, nullptr, VT_BSTR, 0, S_OK, 0, u"4000000000"},
    {"R8 to BSTR", VT_R8, 0.5, nullptr, VT_BSTR, 0, S_OK, 0, u"0.5"},
    {"true to BSTR", VT_BOOL, 1, nullptr, VT_BSTR, 0, S_OK, 0, u"-1"},
    {"true to BSTR as word", VT_BOOL, 1, nullptr, VT_BSTR, VARIANT_ALPHABOOL, S_OK, 0, u"True"},
    {"false to BSTR as word", VT_BOOL, 0, nullptr, VT_BSTR, VARIANT_ALPHABOOL, S_OK, 0, u"False"},
    {"BSTR integer with spaces", VT_BSTR, 0, u" 42 ", VT_I4, 0, S_OK, 42, nullptr},
    {"BSTR signed integer", VT_BSTR, 0, u"+17", VT_I2, 0, S_OK, 17, nullptr},
    {"BSTR real", VT_BSTR, 0, u"1.5", VT_R8, 0, S_OK, 1.5, nullptr},
    {"BSTR real to integer rounds", VT_BSTR, 0, u"1.5", VT_I4, 0, S_OK, 2, nullptr},
    {"BSTR too big for I2", VT_BSTR, 0, u"40000", VT_I2, 0, DISP_E_OVERFLOW, 0, nullptr},
    {"BSTR word to BOOL", VT_BSTR, 0, u"True", VT_BOOL, 0, S_OK, VARIANT_TRUE, nullptr},
    {"BSTR number to BOOL", VT_BSTR, 0, u"0", VT_BOOL, 0, S_OK, VARIANT_FALSE, nullptr},
    {"BSTR not a number", VT_BSTR, 0, u"abc", VT_I4, 0, DISP_E_TYPEMISMATCH, 0, nullptr},
    {"BSTR empty", VT_BSTR, 0, u"", VT_I4, 0, DISP_E_TYPEMISMATCH, 0, nullptr},
    {"BSTR trailing garbage", VT_BSTR, 0, u"12x", VT_I4, 0, DISP_E_TYPEMISMATCH, 0, nullptr},
    {"number to object", VT_I4, 1, nullptr, VT_UNKNOWN, 0, DISP_E_TYPEMISMATCH, 0, nullptr},
    {"unknown target type", VT_I4, 1, nullptr, 0x0FF0, 0, DISP_E_BADVARTYPE, 0, nullptr},
};

class VariantChangeTypeTable : public testing::TestWithParam<ChangeCase> {};

TEST_P(VariantChangeTypeTable, Converts) {
  const ChangeCase& c = GetParam();
  Variant src(MakeSource(c));
  // No row expects 99, so it shows both a failed conversion that wrote to the destination and a
  // successful one that did not.
  Variant dest(MakeVariantI4(99));
  const HRESULT hr = VariantChangeType(dest.Get(), src.Get(), c.flags, c.target);
  ASSERT_EQ(hr, c.hr);
  if (FAILED(hr)) {
    // A failed conversion leaves the destination alone.
    EXPECT_EQ(dest->vt, VT_I4);
    EXPECT_EQ(dest->lVal, 99);
    return;
  }
  // The type decides which union member may be read, so a wrong one must end the test before the
  // reads below.
  ASSERT_EQ(dest->vt, c.target);
  if (c.target == VT_BSTR) {
    // Needs a non-null text, so each VT_BSTR row that succeeds must give one, even if it is empty.
    EXPECT_EQ(BstrView(dest->bstrVal), std::u16string_view(c.text));
  } else {
    EXPECT_EQ(NumberOf(*dest.Get()), c.number);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, VariantChangeTypeTable, testing::ValuesIn(kChangeCases),
                         [](const testing::TestParamInfo<ChangeCase>& param) {
                           // Test names may hold only letters, digits and underscores and must be
                           // unique. "R8 half rounds to even (up)" becomes
                           // "R8_half_rounds_to_even__up_", so two rows must differ in more than
                           // spaces and punctuation.
                           std::string name;
                           for (const char* p = param.param.name; *p != 0; ++p) {
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           }
                           return name;
                         });

TEST(VariantChangeType, InPlaceReplacesTheSource) {
  Variant v(String(u"123"));
  // Source and destination are the same variant, so the string has to be read before it is freed
  // and overwritten by the number.
  ASSERT_EQ(VariantChangeType(v.Get(), v.Get(), 0, VT_I4), S_OK);
  EXPECT_EQ(v->vt, VT_I4);
  EXPECT_EQ(v->lVal, 123);
}

TEST(VariantChangeType, ReadsThroughByRefSources) {
  int16_t cancel = -1;
  VARIANT ref = MakeVariantI2Ref(&cancel);
  Variant dest;
  ASSERT_EQ(VariantChangeType(dest.Get(), &ref, 0, VT_I4), S_OK);
  EXPECT_EQ(dest->vt, VT_I4);
  EXPECT_EQ(dest->lVal, -1);
  // The by-ref source is unchanged and still points at the caller's value.
  EXPECT_EQ(ref.vt, VT_I2 | VT_BYREF);
  EXPECT_EQ(ref.piVal, &cancel);
}

TEST(VariantChangeType, ObjectsConvertByQueryInterface) {
  CountingObject dispatchable;
  // Its QueryInterface refuses IDispatch, which the conversion reports as a type mismatch and not
  // as E_NOINTERFACE.
  CountingObject plain(false);
  {
    Variant unknown(Unknown(dispatchable));
    Variant dispatch;
    ASSERT_EQ(VariantChangeType(dispatch.Get(), unknown.Get(), 0, VT_DISPATCH), S_OK);
    EXPECT_EQ(dispatch->vt, VT_DISPATCH);
    EXPECT_EQ(dispatch->pdispVal, &dispatchable);
    // One reference belongs to the source, the other was added by QueryInterface for the result.
    EXPECT_EQ(dispatchable.refs(), 2u);

    Variant noDispatch(Unknown(plain));
    Variant out;
    EXPECT_EQ(VariantChangeType(out.Get(), noDispatch.Get(), 0, VT_DISPATCH), DISP_E_TYPEMISMATCH);
    // Only the source's own reference is left: the refused query added none.
    EXPECT_EQ(plain.refs(), 1u);
  }
  EXPECT_EQ(dispatchable.refs(), 0u);
  EXPECT_EQ(plain.refs(), 0u);
}

}  // namespace
}  // namespace platform
