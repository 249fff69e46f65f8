// Subtitles drawn onto the frames: the command text the overlay gets, and
// on which frames a cue is drawn.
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
  // Twelve frames of 40 ms and the cues; every frame read.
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

TEST_F(Subtitles, EachCueIsDrawnFromTheFrameAfterItBecameDueUntilTheNext) {
  // While frame k (start 40k) is handed out the video reader stands at the
  // packet after it, (k + 1) x 40 ms. Hello is read ahead on frame 0, becomes
  // due on frame 2 (where World is read ahead) and is drawn on frames 3 to
  // 6; World becomes due on frame 7 and is drawn from frame 8 to the last
  // frame that goes through the overlay (10: frame 11 is replaced by the
  // blank end frame). Delay counts down to the next cue.
  OpenAndReadAll({{100, Text("Hello")}, {300, Text("World")}});
  EXPECT_EQ(Commands(), (std::vector<std::string>{Command("Hello", 120, 140), Command("Hello", 160, 100),
                                                  Command("Hello", 200, 60), Command("Hello", 240, 20),
                                                  Command("World", 320, kFarCue - 360),
                                                  Command("World", 360, kFarCue - 400),
                                                  Command("World", 400, kFarCue - 440)}));
  EXPECT_EQ(doubles.TextOverlay()->renders, (std::vector<double>{120, 160, 200, 240, 320, 360, 400}));
}

struct TextCase {
  const char* name;
  Bytes payload;
  std::string text;  // as the overlay double writes it: UTF-8
};

void PrintTo(const TextCase& k, std::ostream* os) { *os << k.name; }

class SubtitleText : public Subtitles, public testing::WithParamInterface<TextCase> {};

TEST_P(SubtitleText, GoesIntoTheCommandByteForCharacter) {
  OpenAndReadAll({{100, GetParam().payload}});
  const std::vector<std::string> commands = Commands();
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands.front(), Command(GetParam().text, 120, kFarCue - 160));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SubtitleText,
    testing::Values(TextCase{"Latin1", Bytes{'c', 'a', 'f', 0xE9}, "caf\xC3\xA9"},
                    // Each byte of a UTF-8 sequence is a character of its own.
                    TextCase{"Utf8BytesApart", Bytes{'c', 'a', 'f', 0xC3, 0xA9}, "caf\xC3\x83\xC2\xA9"},
                    TextCase{"MarkupUnchanged", Text("a<b & c>"), "a<b & c>"},
                    TextCase{"NulEndsTheText", Bytes{'a', 'b', 0, 'c', 'd'}, "ab"},
                    TextCase{"EmptyPayload", Bytes{}, ""}),
    CaseName<TextCase>);

TEST_F(Subtitles, OfTwoCuesDueAtOnceOnlyTheSecondIsDrawn) {
  OpenAndReadAll({{100, Text("first")}, {100, Text("second")}});
  const std::vector<std::string> commands = Commands();
  ASSERT_FALSE(commands.empty());
  for (const std::string& command : commands) EXPECT_NE(command.find("<Text>second</Text>"), std::string::npos) << command;
  EXPECT_EQ(commands.front(), Command("second", 160, kFarCue - 200));
}

TEST_F(Subtitles, NegativeFrameTimeIsWrittenWithItsSign) {
  // The decoder holds one frame back; its start is changed before the
  // component takes it.
  doubles.videoDecoder.delay = 1;
  VideoSpec v;
  v.frames = 12;
  OpenBytes(MediaFile(&v, {{0, Text("early")}}));
  for (int i = 0; i < 5 && doubles.TextOverlay()->params.empty(); ++i) Read();
  ASSERT_FALSE(doubles.TextOverlay()->params.empty()) << "the cue is drawn";
  ASSERT_FALSE(doubles.VideoDecoder()->held.empty());
  doubles.VideoDecoder()->held.front()->state.start = -50.5;
  ReadAll();
  bool found = false;
  for (const std::string& command : Commands()) found = found || command.find("<Time>-50</Time>") != std::string::npos;
  EXPECT_TRUE(found) << "truncated toward zero, with a minus sign";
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

TEST_F(Subtitles, AfterASeekOnlyTheCueOfTheNewPositionIsDrawn) {
  VideoSpec v;
  v.frames = 12;
  OpenBytes(MediaFile(&v, {{100, Text("Hello")}, {300, Text("World")}}));
  for (int i = 0; i < 5; ++i) Read();
  ASSERT_FALSE(doubles.TextOverlay()->params.empty());
  ASSERT_EQ(c->Seek(320), platform::S_OK);
  ReadAll();
  const std::vector<std::string> commands = Commands();
  ASSERT_FALSE(commands.empty());
  for (const std::string& command : commands) EXPECT_NE(command.find("<Text>World</Text>"), std::string::npos) << command;
}

}  // namespace
}  // namespace deliverytest
