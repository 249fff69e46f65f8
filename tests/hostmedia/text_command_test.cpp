// The "SetText" command is read from its fixed tail, so the subtitle text
// between "<Text>" and the last "</Text><Time>" is taken as it is.
#include <gtest/gtest.h>

#include <climits>
#include <iterator>
#include <string>

#include "hostmedia/text_command.h"

namespace {

using hostmedia::text::ParseSetTextCommand;

std::u16string Command(const std::u16string& text, const std::u16string& time,
                       const std::u16string& delay) {
  return u"<SetText><TextSettings><Text>" + text + u"</Text><Time>" + time + u"</Time><Delay>" +
         delay + u"</Delay></TextSettings></SetText>";
}

TEST(TextCommandTest, TextIsTakenAsItIs) {
  struct Case {
    const char* what;
    std::u16string text;
    std::u16string time;
    std::u16string delay;
    int32_t wantTime;
    int32_t wantDelay;
  } cases[] = {
      {"plain", u"Hello", u"1040", u"2960", 1040, 2960},
      {"empty", u"", u"0", u"0", 0, 0},
      {"markup", u"<i>a</i> & <b>b</b>", u"5", u"6", 5, 6},
      {"closing text tag inside", u"x</Text><Time>1</Time>y", u"7", u"8", 7, 8},
      {"whole command inside",
       u"<SetText><TextSettings><Text>no</Text><Time>1</Time><Delay>2</Delay></TextSettings></SetText>",
       u"9", u"10", 9, 10},
      {"delay tag inside", u"<Delay>3</Delay>", u"11", u"12", 11, 12},
      {"Latin-1 and line break", u"caf\u00e9 \u00fc\r\nzwei", u"-40", u"-1", -40, -1},
      {"beyond Latin-1", u"\u0416\u4e2d\u20ac", u"2147483647", u"-2147483648", 2147483647,
       INT32_MIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto parsed = ParseSetTextCommand(Command(c.text, c.time, c.delay));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->text, c.text);
    EXPECT_EQ(parsed->time, c.wantTime);
    EXPECT_EQ(parsed->delay, c.wantDelay);
  }
}

TEST(TextCommandTest, MalformedCommandsAreRefused) {
  const std::u16string cases[] = {
      u"",
      u"Hello",
      u"<SetText><TextSettings><Text>a</Text><Time>1</Time><Delay>2</Delay></TextSettings>",
      u"<SetText><TextSettings><Text>a</Text><Time>1</Time><Delay>2</Delay></TextSettings></SetText> ",
      u" <SetText><TextSettings><Text>a</Text><Time>1</Time><Delay>2</Delay></TextSettings></SetText>",
      Command(u"a", u"", u"2"),
      Command(u"a", u"1", u""),
      Command(u"a", u"1x", u"2"),
      Command(u"a", u"1", u"+2"),
      Command(u"a", u"1", u"2 "),
      Command(u"a", u"-", u"2"),
      Command(u"a", u"2147483648", u"2"),
      Command(u"a", u"1", u"-2147483649"),
      Command(u"a", u"99999999999", u"2"),
      u"<SetText><TextSettings><Text>a</Txt><Time>1</Time><Delay>2</Delay></TextSettings></SetText>",
      u"<SetText><TextSettings><Text>a</Text><Tim>1</Time><Delay>2</Delay></TextSettings></SetText>",
      u"<SetText><TextSettings><Text>a</Text><Time>1</Time>x<Delay>2</Delay></TextSettings></SetText>",
      u"<SetText><TextSettings><Text>a</Text><Time>1<Delay>2</Delay></TextSettings></SetText>",
      u"<SetText><TextSettings><Text></Delay></TextSettings></SetText>",
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_FALSE(ParseSetTextCommand(cases[i]).has_value()) << "case " << i;
  }
}

}  // namespace
