#include "norvogmfile3/guid.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(Guid, TextFormShowsTheGroupsInWrittenOrder) {
  EXPECT_EQ(GuidToString(IID_IDispatch), "{00020400-0000-0000-C000-000000000046}");
  EXPECT_EQ(GuidToString(IID_IProvideClassInfo2), "{A6BC3AC0-DBAA-11CE-9DE3-00AA004BB851}");
  EXPECT_EQ(GuidToString(GUID_NULL), "{00000000-0000-0000-0000-000000000000}");
}

TEST(Guid, ParsesWhatItWritesInEitherCase) {
  GUID g{};
  ASSERT_TRUE(GuidFromString("{b196b284-bab4-101a-b69c-00aa00341d07}", &g));
  EXPECT_EQ(g, IID_IConnectionPointContainer);
  ASSERT_TRUE(GuidFromString(GuidToString(IID_IPropertyNotifySink), &g));
  EXPECT_EQ(g, IID_IPropertyNotifySink);
}

TEST(Guid, RejectsMalformedText) {
  // In turn: empty, no braces, a digit short, a digit too many, a wrong separator, a letter that
  // is not hexadecimal, a wrong closing bracket.
  for (const char* text : {"", "00020400-0000-0000-C000-000000000046", "{00020400-0000-0000-C000-00000000004}",
                           "{00020400-0000-0000-C000-0000000000460}", "{00020400+0000-0000-C000-000000000046}",
                           "{0002040G-0000-0000-C000-000000000046}", "{00020400-0000-0000-C000-000000000046]"}) {
    // Starts from a known value to show that a failed parse leaves the output alone.
    GUID g = IID_IUnknown;
    EXPECT_FALSE(GuidFromString(text, &g)) << text;
    EXPECT_EQ(g, IID_IUnknown) << text;
  }
}

TEST(Guid, OrderingIsStrictAndFieldwise) {
  const GUID a = MakeGuid(1, 2, 3, 4, 5);
  const GUID b = MakeGuid(1, 2, 3, 4, 6);
  // Larger in the first field but smaller in the others, so b < c holds only if the first field
  // decides.
  const GUID c = MakeGuid(2, 0, 0, 0, 0);
  EXPECT_TRUE(a < b);
  EXPECT_TRUE(b < c);
  EXPECT_FALSE(b < a);
  EXPECT_FALSE(a < a);
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace platform
