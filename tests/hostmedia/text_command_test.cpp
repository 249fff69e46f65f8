// The "SetText" command is read from its fixed tail, so the subtitle text
// between "<Text>" and the last "</Text><Time>" is taken as it is.
#include <gtest/gtest.h>

#include <climits>
#include <iterator>
#include <string>

#include "hostmedia/text/text_command.h"

namespace {

using hostmedia::text::ParseSetTextCommand;

// Puts the three values in without escaping anything, so a test can place tags inside the text or
// non-numbers in the time and delay.
std::u16string Command(const std::u16string& text, const std::u16string& time,
                       const std::u16string& delay) {
  return u"<SetText><TextSettings><Text>" + text + u"</Text><Time>" + time + u"</Time><Delay>" +
         delay + u"</Delay></TextSettings></SetText>";
}

// Searching forward for the first closing tag would break several rows. For
// "x</Text><Time>1</Time>y" it would stop after "x" and read the time as 1, where the whole text
// and the time 7 are expected. Times and delays may be negative and cover the full int32 range.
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
  // The command must match from its first to its last character, so even one space before or after
  // it is refused. Numbers are an optional minus and digits: "+2", "2 ", "-" and an empty value
  // fail. 2147483648 and -2147483649 lie just outside int32 and must be refused, not wrapped or
  // limited.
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
    // Reports the row's index, since these rows carry no name.
    EXPECT_FALSE(ParseSetTextCommand(cases[i]).has_value()) << "case " << i;
  }
}

// Bytes given one a character: UTF-8 when they form valid UTF-8 with a
// multi-byte sequence, Latin-1 otherwise.
TEST(TextCommandTest, SubtitleBytesAreReadAsUtf8OnlyWhenTheyAreUtf8) {
  // Each character of "bytes" stands for one byte. 0xC3 0xB6 decodes as (3 << 6) + 0x36 = 0xF6.
  // The choice is made for the whole string: one stray Latin-1 letter, a cut or overlong sequence,
  // an encoded surrogate or a character above 255 leaves all of it unchanged, including sequences
  // that are valid by themselves.
  struct Case {
    const char* what;
    std::u16string bytes;
    std::u16string want;
  } cases[] = {
      {"ASCII", u"Hello", u"Hello"},
      {"two-byte", u"K\u00c3\u00b6ln", u"K\u00f6ln"},
      {"three-byte", u"\u00e2\u0082\u00ac5", u"\u20ac5"},
      {"four-byte", u"\u00f0\u009f\u0098\u0080", u"\U0001F600"},
      {"Latin-1", u"K\u00f6ln", u"K\u00f6ln"},
      {"lead without continuation", u"\u00c3(", u"\u00c3("},
      {"cut short at the end", u"ab\u00e2\u0082", u"ab\u00e2\u0082"},
      {"overlong", u"\u00c0\u00af\u00c3\u00b6", u"\u00c0\u00af\u00c3\u00b6"},
      {"encoded surrogate", u"\u00ed\u00a0\u0080", u"\u00ed\u00a0\u0080"},
      {"beyond U+10FFFF", u"\u00f4\u0090\u0080\u0080", u"\u00f4\u0090\u0080\u0080"},
      {"one valid sequence, one Latin-1 letter", u"\u00c3\u00b6 \u00e9", u"\u00c3\u00b6 \u00e9"},
      {"a character above 255", u"\u00c3\u00b6\u0416", u"\u00c3\u00b6\u0416"},
      {"empty", u"", u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hostmedia::text::DecodeSubtitleText(c.bytes), c.want) << c.what;
  }
}

}  // namespace
