// Subtitles drawn onto the frames: the command text the overlay gets, and
// on which frames a cue is drawn.
#include <climits>

#include <gtest/gtest.h>

#include "tests/delivery/delivery_helpers.h"

namespace deliverytest {
namespace {

std::string Command(const std::string& text, int time, int delay) {
  return "<SetText><TextSettings><Text>" + text + "</Text><Time>" + std::to_string(time) + "</Time><Delay>" +
         std::to_string(delay) + "</Delay></TextSettings></SetText>";
}

class Subtitles : public DeliveryTest {
 protected:
  // Twelve frames of 40 ms (0 to 480 ms) and the cues; every frame read.
  void OpenAndReadAll(const std::vector<TextCue>& cues) {
    VideoSpec v;
    v.frames = 12;
    OpenBytes(MediaFile(&v, cues));
    ReadAll();
  }
  std::vector<std::string> Commands() {
    std::vector<std::string> out;
    for (const auto& p : doubles.TextOverlay()->params) {
      EXPECT_EQ(p.name, "SetText");
      out.push_back(p.value);
    }
    return out;
  }
};

TEST_F(Subtitles, EachCueIsDrawnOnTheFramesThatStartWhileItLasts) {
  // Hello [100, 250) by its length, ended before World starts: frames 120
  // to 240; frame 280 starts in the gap and gets nothing. World's length
  // would last to 1300, but Bye starts at 380: frames 320 and 360. Bye
  // [380, 460): frames 400 and 440, the last frame of the video. Delay runs
  // to the start of the cue read ahead, and for Bye, with none after it,
  // to its own end.
  OpenAndReadAll({{100, Text("Hello"), 150}, {300, Text("World"), 1000}, {380, Text("Bye"), 80}});
  EXPECT_EQ(Commands(), (std::vector<std::string>{Command("Hello", 120, 180), Command("Hello", 160, 140),
                                                  Command("Hello", 200, 100), Command("Hello", 240, 60),
                                                  Command("World", 320, 60), Command("World", 360, 20),
                                                  Command("Bye", 400, 60), Command("Bye", 440, 20)}));
  EXPECT_EQ(doubles.TextOverlay()->renders, (std::vector<double>{120, 160, 200, 240, 320, 360, 400, 440}));
}

TEST_F(Subtitles, CueWithoutALengthLastsUntilTheNextOne) {
  // Hello has no length field: it lasts until World at 300 (frames 120 to
  // 280). World, the last cue and without a length, lasts to the end; with
  // no end and nothing read ahead its Delay is as far as an int32 goes.
  OpenAndReadAll({{100, Text("Hello")}, {300, Text("World")}});
  EXPECT_EQ(Commands(), (std::vector<std::string>{Command("Hello", 120, 180), Command("Hello", 160, 140),
                                                  Command("Hello", 200, 100), Command("Hello", 240, 60),
                                                  Command("Hello", 280, 20), Command("World", 320, INT_MAX),
                                                  Command("World", 360, INT_MAX), Command("World", 400, INT_MAX),
                                                  Command("World", 440, INT_MAX)}));
}

struct TextCase {
  const char* name;
  Bytes payload;
  std::string text;  // as the overlay double writes it: UTF-8; empty: nothing is drawn
};

void PrintTo(const TextCase& k, std::ostream* os) { *os << k.name; }

class SubtitleText : public Subtitles, public testing::WithParamInterface<TextCase> {};

TEST_P(SubtitleText, GoesIntoTheCommandByteForCharacter) {
  // One cue [100, 300): first drawn on frame 120, Delay to its end.
  OpenAndReadAll({{100, GetParam().payload, 200}});
  const std::vector<std::string> commands = Commands();
  if (GetParam().text.empty()) {
    EXPECT_TRUE(commands.empty());
    EXPECT_TRUE(doubles.TextOverlay()->renders.empty()) << "an empty text is not drawn";
    return;
  }
  ASSERT_EQ(commands.size(), 5u) << "frames 120 to 280";
  EXPECT_EQ(commands.front(), Command(GetParam().text, 120, 180));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SubtitleText,
    testing::Values(TextCase{"Latin1", Bytes{'c', 'a', 'f', 0xE9}, "caf\xC3\xA9"},
                    // Each byte of a UTF-8 sequence is a character of its own.
                    TextCase{"Utf8BytesApart", Bytes{'c', 'a', 'f', 0xC3, 0xA9}, "caf\xC3\x83\xC2\xA9"},
                    TextCase{"MarkupUnchanged", Text("a<b & c>"), "a<b & c>"},
                    TextCase{"NulEndsTheText", Bytes{'a', 'b', 0, 'c', 'd'}, "ab"},
                    TextCase{"NulFirstIsEmpty", Bytes{0, 'a'}, ""},
                    TextCase{"EmptyPayload", Bytes{}, ""}),
    CaseName<TextCase>);

TEST_F(Subtitles, OfTwoCuesDueAtOnceOnlyTheSecondIsDrawn) {
  // The first lasts until the second starts, at the same time: no frame.
  OpenAndReadAll({{100, Text("first"), 200}, {100, Text("second"), 200}});
  const std::vector<std::string> commands = Commands();
  ASSERT_FALSE(commands.empty());
  for (const std::string& command : commands) EXPECT_NE(command.find("<Text>second</Text>"), std::string::npos) << command;
  EXPECT_EQ(commands.front(), Command("second", 120, 180));
}

TEST_F(Subtitles, FractionalFrameTimesAreTruncatedTowardZero) {
  // 64 frames a second: frame k starts at 15.625k ms. The cue [40, 100)
  // is drawn on frames 3 to 6 (46.875, 62.5, 78.125, 93.75 ms); Time and
  // Delay (to the cue's end) are truncated, not rounded.
  VideoSpec v;
  v.timeUnit = 156250;
  v.frames = 12;
  OpenBytes(MediaFile(&v, {{40, Text("x"), 60}}));
  ReadAll();
  EXPECT_EQ(Commands(), (std::vector<std::string>{Command("x", 46, 53), Command("x", 62, 37), Command("x", 78, 21),
                                                  Command("x", 93, 6)}));
  EXPECT_EQ(doubles.TextOverlay()->renders, (std::vector<double>{46.875, 62.5, 78.125, 93.75}));
}

TEST_F(Subtitles, TurnedOffNoOverlayCallAtAll) {
  VideoSpec v;
  v.frames = 12;
  OpenBytes(MediaFile(&v, {{100, Text("Hello")}}));
  ASSERT_EQ(c->put_dataTrackNumber(-1), platform::S_OK);
  EXPECT_EQ(ReadAll().size(), 12u);
  EXPECT_TRUE(doubles.TextOverlay()->params.empty());
  EXPECT_TRUE(doubles.TextOverlay()->renders.empty());
}

TEST_F(Subtitles, AfterASeekTheCuesOfTheNewPositionAreDrawn) {
  VideoSpec v;
  v.frames = 12;
  OpenBytes(MediaFile(&v, {{100, Text("Hello"), 150}, {300, Text("World"), 300}}));
  for (int i = 0; i < 5; ++i) Read();
  ASSERT_FALSE(doubles.TextOverlay()->params.empty());
  // Forward into World [300, 600): the frames from 320 on.
  ASSERT_EQ(c->Seek(320), platform::S_OK);
  ReadAll();
  EXPECT_EQ(Commands(), (std::vector<std::string>{Command("World", 320, 280), Command("World", 360, 240),
                                                  Command("World", 400, 200), Command("World", 440, 160)}));
  // Back, after the text track was read to its end: frame 2 is handed out
  // from 110 ms, inside Hello [100, 250), and the cues come again.
  ASSERT_EQ(c->Seek(110), platform::S_OK);
  ReadAll();
  EXPECT_EQ(Commands(),
            (std::vector<std::string>{Command("Hello", 110, 190), Command("Hello", 120, 180),
                                      Command("Hello", 160, 140), Command("Hello", 200, 100),
                                      Command("Hello", 240, 60), Command("World", 320, 280),
                                      Command("World", 360, 240), Command("World", 400, 200),
                                      Command("World", 440, 160)}));
}

}  // namespace
}  // namespace deliverytest
