#include "norvogmfile3/bstr.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

TEST(Bstr, LengthsCountCharactersAndBytesWithoutTerminator) {
  BStr s(u"abc");
  ASSERT_NE(s.Get(), nullptr);
  EXPECT_EQ(SysStringLen(s.Get()), 3u);
  EXPECT_EQ(SysStringByteLen(s.Get()), 6u);
  EXPECT_EQ(s.Get()[3], u'\0');
}

TEST(Bstr, KeepsEmbeddedNuls) {
  const std::u16string text(u"a\0b\0", 4);
  BStr s(text);
  ASSERT_NE(s.Get(), nullptr);
  EXPECT_EQ(s.Length(), 4u);
  EXPECT_EQ(s.View(), text);
  EXPECT_EQ(s.Get()[4], u'\0');
  // A copy by length keeps them too; a copy as a C string stops at the first.
  BStr copy(s.View());
  EXPECT_EQ(copy.View(), text);
  BStr cut(s.Get());
  EXPECT_EQ(cut.View(), u"a");
}

TEST(Bstr, NullIsTheEmptyString) {
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysStringByteLen(nullptr), 0u);
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(BstrView(nullptr), u"");
  EXPECT_EQ(Utf8FromBstr(nullptr), "");
  SysFreeString(nullptr);
}

TEST(Bstr, EmptyAndUninitialisedAllocations) {
  BStr empty(u"");
  ASSERT_NE(empty.Get(), nullptr);
  EXPECT_EQ(empty.Length(), 0u);

  BStr blank;
  blank.Attach(SysAllocStringLen(nullptr, 5));
  ASSERT_NE(blank.Get(), nullptr);
  EXPECT_EQ(blank.Length(), 5u);
  EXPECT_EQ(blank.View(), std::u16string(5, u'\0'));
}

TEST(Bstr, Utf8RoundTripOutsideTheBasicPlane) {
  const std::string text = "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9D\x84\x9E";
  BStr s;
  s.Attach(SysAllocStringFromUtf8(text));
  EXPECT_EQ(s.Length(), 9u);  // the clef takes two 16-bit units
  EXPECT_EQ(s.Utf8(), text);
}

TEST(Bstr, HolderHandsOwnershipOn) {
  BStr a(u"one");
  BSTR raw = a.Get();
  BStr b(std::move(a));
  EXPECT_EQ(a.Get(), nullptr);
  EXPECT_EQ(b.Get(), raw);
  // Put frees the old string before the callee stores a new one.
  *b.Put() = SysAllocString(u"two");
  EXPECT_EQ(b.View(), u"two");
  BSTR detached = b.Detach();
  EXPECT_EQ(b.Get(), nullptr);
  SysFreeString(detached);
}

}  // namespace
}  // namespace platform
