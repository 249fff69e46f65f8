// The text overlay draws the subtitle of the last valid "SetText" command
// onto frames of every colour format: only inside the text's box, white
// letters with a dark outline, centred near the bottom, the right way up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "audio_text_host.h"
#include "norvogmfile3/host_ids.h"
#include "norvogmfile3/media_info.h"
#include "hostmedia/module/register_direct.h"
#include "hostmedia/text/text_overlay.h"
#include "hostmedia/text/text_render.h"
#include "hostmedia/video/video_frame.h"
#include "norvogmfile3/bstr.h"
#include "norvogmfile3/class_registry.h"
#include "norvogmfile3/variant.h"

namespace audio_text_test {
namespace {

using platform::ComPtr;
namespace text = hostmedia::text;

std::u16string Command(const std::u16string& t) {
  return u"<SetText><TextSettings><Text>" + t +
         u"</Text><Time>1040</Time><Delay>2960</Delay></TextSettings></SetText>";
}

platform::HRESULT SetText(host::TextOverlay* overlay, const std::u16string& command,
                          const char16_t* name = u"SetText") {
  platform::VARIANT value;
  platform::VariantInit(&value);
  value.vt = platform::VT_BSTR;
  value.bstrVal = platform::SysAllocStringLen(command.data(), static_cast<uint32_t>(command.size()));
  platform::BStr n(name);
  const platform::HRESULT hr = overlay->SetParam(n.Get(), value);
  platform::VariantClear(&value);
  return hr;
}

// A picture read back top-down as 8-bit R, G, B (or Y, U, V at the pixel's
// chroma sample for I420).
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // 3 a pixel
  uint8_t At(int x, int y, int c) const {
    return rgb[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3 +
               static_cast<size_t>(c)];
  }
};

struct Frame {
  ComPtr<host::VideoFrame> video;
  ComPtr<host::FrameInfo> info;
  int32_t format = 0;
  int width = 0;
  int height = 0;
  bool topDown = true;

  uint8_t* Row(int plane, int y) const {
    uint8_t* p = nullptr;
    int32_t pitch = 0;
    video->GetPlanePointer(plane, &p);
    video->GetPlanePitch(plane, &pitch);
    const int rows = format == 2 && plane > 0 ? (height + 1) / 2 : height;
    const int stored = topDown ? y : rows - 1 - y;
    return p + static_cast<ptrdiff_t>(stored) * pitch;
  }

  // Grey for RGB, a colour for I420 (so that chroma changes show).
  void Fill() {
    for (int y = 0; y < height; ++y) {
      uint8_t* r = Row(0, y);
      switch (format) {
        case 2: std::memset(r, 100, static_cast<size_t>(width)); break;
        case 0x800:
          for (int x = 0; x < width; ++x) {
            r[2 * x] = 0x10;
            r[2 * x + 1] = 0x84;
          }
          break;
        case 0x40: std::memset(r, 128, static_cast<size_t>(width) * 4); break;
        default: std::memset(r, 128, static_cast<size_t>(width) * 3); break;
      }
    }
    if (format == 2) {
      for (int y = 0; y < (height + 1) / 2; ++y) {
        std::memset(Row(1, y), 90, static_cast<size_t>((width + 1) / 2));
        std::memset(Row(2, y), 160, static_cast<size_t>((width + 1) / 2));
      }
    }
  }

  Pixels Read() const {
    Pixels p;
    p.width = width;
    p.height = height;
    p.rgb.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    for (int y = 0; y < height; ++y) {
      const uint8_t* r = Row(0, y);
      for (int x = 0; x < width; ++x) {
        uint8_t* o = &p.rgb[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3];
        switch (format) {
          case 2:
            o[0] = r[x];
            o[1] = Row(1, y / 2)[x / 2];
            o[2] = Row(2, y / 2)[x / 2];
            break;
          case 0x800: {
            const unsigned v = static_cast<unsigned>(r[2 * x] | (r[2 * x + 1] << 8));
            o[0] = static_cast<uint8_t>(((v >> 11) & 31) << 3);
            o[1] = static_cast<uint8_t>(((v >> 5) & 63) << 2);
            o[2] = static_cast<uint8_t>((v & 31) << 3);
            break;
          }
          case 0x40:
            o[0] = r[4 * x + 2];
            o[1] = r[4 * x + 1];
            o[2] = r[4 * x];
            break;
          default:
            o[0] = r[3 * x + 2];
            o[1] = r[3 * x + 1];
            o[2] = r[3 * x];
            break;
        }
      }
    }
    return p;
  }
};

Frame NewFrame(int32_t format, int width, int height) {
  Frame f;
  f.video = MakeFrame(format, width, height);
  if (!f.video) return f;
  f.video.As(host::IID_FrameInfo, &f.info);
  if (!f.info) return f;
  platform::VARIANT_BOOL top = platform::VARIANT_TRUE;
  f.info->IsTopDown(&top);
  f.format = format;
  f.width = width;
  f.height = height;
  f.topDown = top != platform::VARIANT_FALSE;
  f.Fill();
  return f;
}

ComPtr<host::TextOverlay> NewOverlay() {
  ComPtr<host::TextOverlay> o;
  platform::CoCreateInstance(host::CLSID_TextOverlay, nullptr, platform::CLSCTX_INPROC_SERVER,
                             host::IID_TextOverlay, o.PutVoid());
  return o;
}

class TextOverlayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    InstallSampleClasses();
    hostmedia::RegisterAudioAndTextClasses();
  }
  void SetUp() override {
    if (text::TextRasteriser::DefaultFontFile().empty()) GTEST_SKIP() << "no font installed";
  }
};

// Markup and a tag the command itself uses draw nothing of themselves: the
// letters around them carry the drawing.
const std::u16string kSubtitle = u"Caf\u00e9 <b>&</b> </Text>Bar\r\n\u00fcber";

TEST_F(TextOverlayTest, DrawsOnlyInsideTheTextBoxInEveryColourFormat) {
  const int32_t formats[] = {2, 0x800, 0x200, 0x40, static_cast<int32_t>(0x80000200u)};
  struct Size {
    int w, h;
  } sizes[] = {{320, 240}, {161, 121}};
  for (const Size& s : sizes) {
    text::TextRasteriser rasteriser;
    const text::TextImage box = rasteriser.Render(kSubtitle, s.w, s.h);
    ASSERT_FALSE(box.Empty());
    // Centred, in the lower half, inside the picture.
    EXPECT_LE(std::abs(box.x + box.width / 2 - s.w / 2), 2);
    EXPECT_GT(box.y, s.h / 2);
    EXPECT_LE(box.y + box.height, s.h);
    for (int32_t format : formats) {
      SCOPED_TRACE("format " + std::to_string(format) + " size " + std::to_string(s.w));
      Frame frame = NewFrame(format, s.w, s.h);
      ASSERT_TRUE(frame.video && frame.info);
      const Pixels before = frame.Read();
      ComPtr<host::TextOverlay> overlay = NewOverlay();
      ASSERT_EQ(SetText(overlay.Get(), Command(kSubtitle)), platform::S_OK);
      ASSERT_EQ(overlay->Render(frame.video.Get()), platform::S_OK);
      const Pixels after = frame.Read();

      int changed = 0, white = 0, dark = 0;
      for (int y = 0; y < s.h; ++y) {
        for (int x = 0; x < s.w; ++x) {
          bool differs = false;
          for (int c = 0; c < 3; ++c) differs = differs || before.At(x, y, c) != after.At(x, y, c);
          if (!differs) continue;
          ++changed;
          // I420 chroma is shared by 2x2 pixels: its box is rounded out.
          const int slack = format == 2 ? 1 : 0;
          ASSERT_GE(x, box.x - slack) << x << "," << y;
          ASSERT_LT(x, box.x + box.width + slack) << x << "," << y;
          ASSERT_GE(y, box.y - slack) << x << "," << y;
          ASSERT_LT(y, box.y + box.height + slack) << x << "," << y;
          const uint8_t v0 = after.At(x, y, 0);
          if (format == 2) {
            // Luma from 16 to 235, chroma pulled towards neutral.
            if (v0 >= 225) ++white;
            if (v0 <= 30) ++dark;
            EXPECT_GE(after.At(x, y, 1), 90);
            EXPECT_LE(after.At(x, y, 1), 128);
            EXPECT_LE(after.At(x, y, 2), 160);
            EXPECT_GE(after.At(x, y, 2), 128);
          } else {
            // Grey stays grey: letters and outline are neutral.
            EXPECT_LE(std::abs(v0 - after.At(x, y, 1)), 8);
            EXPECT_LE(std::abs(v0 - after.At(x, y, 2)), 8);
            if (v0 >= 240) ++white;
            if (v0 <= 30) ++dark;
          }
        }
      }
      EXPECT_GT(changed, 200);
      EXPECT_GT(white, 40);
      EXPECT_GT(dark, 40);
    }
  }
}

TEST_F(TextOverlayTest, SharedDecoderPictureGetsItsTextWhenFirstLookedAt) {
  // A frame sharing a picture the decoder still holds: drawn on when its
  // planes are asked for, with the text of the Render call, into a copy of
  // its own; the decoder's picture stays as it was.
  const int w = 160, h = 120;
  hostmedia::FramePtr decoded(av_frame_alloc());
  ASSERT_TRUE(decoded);
  decoded->format = AV_PIX_FMT_YUV420P;
  decoded->width = w;
  decoded->height = h;
  ASSERT_GE(av_frame_get_buffer(decoded.get(), 0), 0);
  for (int y = 0; y < h; ++y) std::memset(decoded->data[0] + y * decoded->linesize[0], 100, w);
  for (int y = 0; y < h / 2; ++y) {
    std::memset(decoded->data[1] + y * decoded->linesize[1], 90, w / 2);
    std::memset(decoded->data[2] + y * decoded->linesize[2], 160, w / 2);
  }
  ComPtr<host::VideoFrame> video;
  ASSERT_EQ(hostmedia::CreateVideoFrame(nullptr, host::IID_VideoFrame, video.PutVoid()), platform::S_OK);
  auto* ours = dynamic_cast<hostmedia::VideoFrameObject*>(video.Get());
  ASSERT_NE(ours, nullptr);
  ASSERT_EQ(ours->SharePicture(hostmedia::FramePtr(av_frame_clone(decoded.get())), true), platform::S_OK);

  Frame drawnAtOnce = NewFrame(2, w, h);  // the same picture in a buffer of its own
  ComPtr<host::TextOverlay> overlay = NewOverlay();
  ASSERT_EQ(SetText(overlay.Get(), Command(kSubtitle)), platform::S_OK);
  ASSERT_EQ(overlay->Render(drawnAtOnce.video.Get()), platform::S_OK);
  ASSERT_EQ(overlay->Render(video.Get()), platform::S_OK);
  platform::VARIANT_BOOL shared = platform::VARIANT_FALSE;
  ours->IsShared(&shared);
  EXPECT_NE(shared, platform::VARIANT_FALSE) << "nothing copied before the picture is looked at";
  // The text changes before the frame is looked at.
  ASSERT_EQ(SetText(overlay.Get(), Command(u"something else")), platform::S_OK);

  Frame later;
  later.video = video;
  video.As(host::IID_FrameInfo, &later.info);
  later.format = 2;
  later.width = w;
  later.height = h;
  const Pixels want = drawnAtOnce.Read();
  const Pixels got = later.Read();
  EXPECT_TRUE(want.rgb == got.rgb) << "the frame shows the text of its Render call";
  EXPECT_TRUE(got.rgb != NewFrame(2, w, h).Read().rgb) << "text was drawn";
  bool untouched = true;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) untouched = untouched && decoded->data[0][y * decoded->linesize[0] + x] == 100;
  }
  EXPECT_TRUE(untouched) << "the decoder's picture is not drawn on";
}

TEST_F(TextOverlayTest, BottomUpFramesGetTheTextTheRightWayUp) {
  // The decompressor's pictures are stored bottom-up; 24-bit pictures of
  // the other kind are compared with them as read from the top.
  Frame plain = NewFrame(0x200, 200, 150);
  Frame bottom = NewFrame(static_cast<int32_t>(0x80000200u), 200, 150);
  ASSERT_TRUE(plain.video && bottom.video);
  ASSERT_FALSE(bottom.topDown);
  ComPtr<host::TextOverlay> overlay = NewOverlay();
  SetText(overlay.Get(), Command(kSubtitle));
  overlay->Render(plain.video.Get());
  overlay->Render(bottom.video.Get());
  const Pixels a = plain.Read();
  const Pixels b = bottom.Read();
  EXPECT_EQ(a.rgb, b.rgb);
  // And the text sits near the bottom of the picture.
  int lowest = -1;
  for (int y = 0; y < b.height; ++y) {
    for (int x = 0; x < b.width; ++x) {
      if (b.At(x, y, 0) != 128) lowest = y;
    }
  }
  EXPECT_GT(lowest, b.height * 3 / 4);
}

TEST_F(TextOverlayTest, CommandsThatDrawNothingOrChangeNothing) {
  const std::u16string valid = Command(u"Hello");
  struct Step {
    const char* what;
    std::u16string command;
    const char16_t* name;
    bool drawsHello;  // the frame then shows "Hello" as before
  } steps[] = {
      {"malformed", u"<SetText><TextSettings><Text>Bye</Text></SetText>", u"SetText", true},
      {"another parameter", Command(u"Bye"), u"SetFont", true},
      {"empty text", Command(u""), u"SetText", false},
  };
  Frame reference = NewFrame(0x40, 160, 120);
  ComPtr<host::TextOverlay> overlay = NewOverlay();
  ASSERT_EQ(SetText(overlay.Get(), valid), platform::S_OK);
  overlay->Render(reference.video.Get());
  const Pixels hello = reference.Read();
  Frame blank = NewFrame(0x40, 160, 120);
  const Pixels untouched = blank.Read();
  ASSERT_NE(hello.rgb, untouched.rgb);
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    ComPtr<host::TextOverlay> o = NewOverlay();
    SetText(o.Get(), valid);
    SetText(o.Get(), s.command, s.name);
    Frame f = NewFrame(0x40, 160, 120);
    EXPECT_FALSE(platform::FAILED(o->Render(f.video.Get())));
    EXPECT_EQ(f.Read().rgb, s.drawsHello ? hello.rgb : untouched.rgb);
  }
  // A value that is not a string changes nothing either.
  platform::VARIANT number;
  platform::VariantInit(&number);
  number.vt = platform::VT_I4;
  number.lVal = 5;
  platform::BStr name(u"SetText");
  EXPECT_TRUE(platform::FAILED(overlay->SetParam(name.Get(), number)));
  Frame again = NewFrame(0x40, 160, 120);
  overlay->Render(again.video.Get());
  EXPECT_EQ(again.Read().rgb, hello.rgb);
}

TEST_F(TextOverlayTest, WithoutAFontNothingIsDrawn) {
  ComPtr<host::TextOverlay> overlay;
  ASSERT_EQ(hostmedia::CreateTextOverlayWithFont("/nonexistent/font.ttf", host::IID_TextOverlay,
                                                 overlay.PutVoid()),
            platform::S_OK);
  SetText(overlay.Get(), Command(u"Hello"));
  Frame f = NewFrame(2, 64, 48);
  const Pixels before = f.Read();
  EXPECT_FALSE(platform::FAILED(overlay->Render(f.video.Get())));
  EXPECT_EQ(f.Read().rgb, before.rgb);
}

TEST_F(TextOverlayTest, LayoutKeepsLineBreaksAccentsAndScalesWithTheFrame) {
  text::TextRasteriser r;
  ASSERT_TRUE(r.HasFont());
  auto image = [&](const std::u16string& t, int h = 240) { return r.Render(t, 320, h); };

  // Accented letters are their own glyphs, taller than the plain ones.
  for (auto [accented, plain] : {std::pair{u"\u00e9", u"e"}, std::pair{u"\u00fc", u"u"}}) {
    const auto a = image(accented), p = image(plain);
    ASSERT_FALSE(a.Empty());
    EXPECT_GT(a.height, p.height);
    EXPECT_NE(a.fill, p.fill);
  }
  // Any BMP character the font has is drawn, not left out.
  EXPECT_FALSE(image(u"\u0416").Empty());

  const auto oneLine = image(u"Ab Cd");
  const auto twoLines = image(u"Ab\nCd");
  EXPECT_GT(twoLines.height, oneLine.height * 3 / 2);
  EXPECT_LT(twoLines.width, oneLine.width);
  const auto crlf = image(u"Ab\r\nCd");
  EXPECT_EQ(crlf.fill, twoLines.fill);
  EXPECT_EQ(crlf.height, twoLines.height);

  EXPECT_TRUE(image(u"").Empty());
  EXPECT_TRUE(image(u"   ").Empty());

  const auto small = image(u"Hello", 240), large = image(u"Hello", 480);
  const double ratio = static_cast<double>(large.height) / small.height;
  EXPECT_GT(ratio, 1.6);
  EXPECT_LT(ratio, 2.4);
}

// A cue drawn through a fresh overlay onto a fresh frame, read back.
Pixels Draw(const std::u16string& cue, int32_t format = 0x40, int w = 320, int h = 240) {
  Frame f = NewFrame(format, w, h);
  ComPtr<host::TextOverlay> overlay = NewOverlay();
  EXPECT_EQ(SetText(overlay.Get(), Command(cue)), platform::S_OK);
  EXPECT_FALSE(platform::FAILED(overlay->Render(f.video.Get())));
  return f.Read();
}

// The bytes of a UTF-8 string, one a character, as the component sends them.
std::u16string Bytes(const char* utf8) {
  std::u16string s;
  for (const char* p = utf8; *p != '\0'; ++p) s.push_back(static_cast<unsigned char>(*p));
  return s;
}

TEST_F(TextOverlayTest, Utf8AndLatin1CuesDrawTheSamePixels) {
  struct Case {
    const char* utf8;
    std::u16string latin1;
  } cases[] = {
      {"Gr\xc3\xbc\xc3\x9f" "e aus K\xc3\xb6ln, se\xc3\xb1or", u"Gr\u00fc\u00dfe aus K\u00f6ln, se\u00f1or"},
      {"\xc3\x80 bient\xc3\xb4t\n<i>\xc3\xa7" "a</i>", u"\u00c0 bient\u00f4t\n<i>\u00e7a</i>"},
  };
  for (const Case& c : cases) {
    for (int32_t format : {2, 0x40}) {
      SCOPED_TRACE(std::string(c.utf8) + " format " + std::to_string(format));
      const Pixels latin1 = Draw(c.latin1, format);
      EXPECT_EQ(Draw(Bytes(c.utf8), format).rgb, latin1.rgb);
      EXPECT_NE(latin1.rgb, NewFrame(format, 320, 240).Read().rgb) << "something is drawn";
    }
  }
  // Read as Latin-1 the UTF-8 bytes would be other letters.
  EXPECT_NE(Draw(Bytes("K\xc3\xb6ln")).rgb, Draw(u"K\u00c3\u00b6ln\u00ff").rgb);
}

// How much of the frame the letters cover: the sum of the distances of its
// pixels from the grey background.
long Ink(const Pixels& p) {
  long sum = 0;
  for (uint8_t v : p.rgb) sum += std::abs(static_cast<int>(v) - 128);
  return sum;
}

TEST_F(TextOverlayTest, MarkupStylesTheLettersAndDrawsNothingOfItself) {
  // Cues drawing the same pixels: case, order of nesting, tags and overrides
  // that are dropped.
  const std::pair<std::u16string, std::u16string> same[] = {
      {u"<B>Hello</B>", u"<b>Hello</b>"},
      {u"<I>Hello</i>", u"<i>Hello</I>"},
      {u"<b><i>Hello</i></b>", u"<i><b>Hello</b></i>"},
      {u"<FONT COLOR=\"#FF0000\">Hello</FONT>", u"<font color=\"#ff0000\">Hello</font>"},
      {u"<font color='#ff0000'>Hello</font>", u"<font color=\"#ff0000\">Hello</font>"},
      {u"<blink>Hello</blink>", u"Hello"},
      {u"<span class=\"x\">Hel</span>lo<br/>", u"Hello"},
      {u"{\\an8}Hel{\\c&H0000FF&}lo", u"Hello"},
      {u"</i>Hello", u"Hello"},
      {u"<b><font color=\"#00ff00\">He</font></b>llo", u"<b><font color=\"#00ff00\">He</b></font>llo"},
  };
  for (const auto& [a, b] : same) {
    SCOPED_TRACE(std::string(a.begin(), a.end()));
    const Pixels pa = Draw(a);
    EXPECT_EQ(pa.rgb, Draw(b).rgb);
    EXPECT_NE(pa.rgb, NewFrame(0x40, 320, 240).Read().rgb);
  }
  // The same words with and without markup, and markup ending where its
  // closing tag stands.
  const std::pair<std::u16string, std::u16string> different[] = {
      {u"<b>Hello</b>", u"Hello"},
      {u"<i>Hello</i>", u"Hello"},
      {u"<u>Hello</u>", u"Hello"},
      {u"<font color=\"#ff0000\">Hello</font>", u"Hello"},
      {u"<b><i>Hello</i></b>", u"<b>Hello</b>"},
      {u"<b><i>Hello</i></b>", u"<i>Hello</i>"},
      {u"<b>Hel</b>lo", u"<b>Hello</b>"},
      {u"<b><b>Hel</b>lo</b>", u"<b>Hel</b>lo"},
      {u"1 < 2 > 0", u"1  2 > 0"},  // not a tag: drawn
  };
  for (const auto& [a, b] : different) {
    SCOPED_TRACE(std::string(a.begin(), a.end()));
    EXPECT_NE(Draw(a).rgb, Draw(b).rgb);
  }
  // Bold letters cover more; an underline reaches below letters without
  // descenders.
  EXPECT_GT(Ink(Draw(u"<b>Hello</b>")), Ink(Draw(u"Hello")) * 11 / 10);
  text::TextRasteriser r;
  EXPECT_GT(r.Render(u"<u>Hello</u>", 320, 240).height, r.Render(u"Hello", 320, 240).height);
  // A tag takes no room: "<i>x</i>" is as wide as an italic "x" would be,
  // far narrower than its tag's characters.
  const text::TextImage italic = r.Render(u"<i>x</i>", 320, 240), plain = r.Render(u"x", 320, 240);
  EXPECT_LE(std::abs(italic.width - plain.width), plain.width / 2);
  EXPECT_NE(italic.fill, plain.fill);
  EXPECT_LT(r.Render(u"<blink>x</blink>", 320, 240).width, plain.width + 2);
  EXPECT_TRUE(r.Render(u"<b></b>{\\an8}", 320, 240).Empty());
}

TEST_F(TextOverlayTest, FontColourShowsInEveryColourFormat) {
  // Red letters on grey: somewhere red is well above green and blue (for
  // I420: Cr above the background's, which white letters only lower).
  for (int32_t format : {2, 0x800, 0x200, 0x40}) {
    SCOPED_TRACE(format);
    auto reddest = [&](const std::u16string& cue) {
      const Pixels p = Draw(cue, format);
      int best = -255;
      for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
          const int d = format == 2 ? 2 * (p.At(x, y, 2) - 160)
                                    : p.At(x, y, 0) - std::max(p.At(x, y, 1), p.At(x, y, 2));
          best = std::max(best, d);
        }
      }
      return best;
    };
    EXPECT_GT(reddest(u"<font color=\"#ff0000\">Hello</font>"), 60);
    EXPECT_LE(reddest(u"Hello"), 8);
  }
}

// The columns of a picture where it differs from an untouched frame.
std::pair<int, int> DrawnColumns(const Pixels& p, const Pixels& untouched) {
  int first = p.width, last = -1;
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      for (int c = 0; c < 3; ++c) {
        if (p.At(x, y, c) != untouched.At(x, y, c)) {
          first = std::min(first, x);
          last = std::max(last, x);
        }
      }
    }
  }
  return {first, last};
}

TEST_F(TextOverlayTest, LongLinesWrapInsideTheFrameAtEverySize) {
  // The last word is green: it shows only if it is drawn inside the frame.
  const std::u16string longLine =
      u"The quick brown fox jumps over the lazy dog while the cat sleeps on the warm <font "
      u"color=\"#00ff00\">windowsill</font>";
  const std::u16string longWord = u"Pneumonoultramicroscopicsilicovolcanoconiosis";
  std::u16string manyLines;
  for (int i = 0; i < 12; ++i) manyLines += u"Line " + std::u16string(1, static_cast<char16_t>(u'A' + i)) + u"\n";
  struct Size {
    int w, h;
  } sizes[] = {{160, 120}, {176, 144}, {321, 241}, {640, 480}, {1280, 720}};
  int previousHeight = 0;
  for (const Size& s : sizes) {
    SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
    const Pixels untouched = NewFrame(0x40, s.w, s.h).Read();
    for (const std::u16string* cue : {&longLine, &longWord, static_cast<const std::u16string*>(&manyLines)}) {
      const Pixels p = Draw(*cue, 0x40, s.w, s.h);
      const auto [first, last] = DrawnColumns(p, untouched);
      ASSERT_LE(first, last) << "something is drawn";
      EXPECT_GT(first, 0);
      EXPECT_LT(last, s.w - 1);
      text::TextRasteriser r;
      const text::TextImage box = r.Render(*cue, s.w, s.h);
      EXPECT_GE(box.y, 0);
      EXPECT_LE(box.y + box.height, s.h);
    }
    const Pixels p = Draw(longLine, 0x40, s.w, s.h);
    bool green = false;
    for (int y = 0; y < s.h && !green; ++y) {
      for (int x = 0; x < s.w; ++x) green = green || (p.At(x, y, 1) > 200 && p.At(x, y, 0) < 80);
    }
    EXPECT_TRUE(green) << "the last word is drawn";
    // The letters grow with the frame.
    text::TextRasteriser r;
    const int height = r.Render(u"Hello", s.w, s.h).height;
    EXPECT_GT(height, previousHeight);
    previousHeight = height;
  }
  // Wrapped into several lines on the smallest frame; its own line breaks
  // kept as well.
  text::TextRasteriser r;
  const int one = r.Render(u"The quick", 160, 120).height;
  EXPECT_GT(r.Render(longLine, 160, 120).height, 2 * one);
  EXPECT_NE(r.Render(u"one two", 160, 120).fill, r.Render(u"one\ntwo", 160, 120).fill);
  EXPECT_GT(r.Render(u"one\ntwo", 160, 120).height, one * 3 / 2);
}

TEST_F(TextOverlayTest, TheOutlineKeepsWhiteLettersVisibleOnWhite) {
  Frame f = NewFrame(0x40, 320, 240);
  for (int y = 0; y < f.height; ++y) std::memset(f.Row(0, y), 255, static_cast<size_t>(f.width) * 4);
  ComPtr<host::TextOverlay> overlay = NewOverlay();
  SetText(overlay.Get(), Command(u"Hello"));
  overlay->Render(f.video.Get());
  const Pixels p = f.Read();
  int dark = 0;
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) dark += p.At(x, y, 0) < 60 ? 1 : 0;
  }
  EXPECT_GT(dark, 100);
}

}  // namespace
}  // namespace audio_text_test

namespace audio_text_test {
namespace {

// The I420 blend against the rule spelled out pixel by pixel: luma
// out = mix(mix(under, 16, outline), 235, fill); a chroma sample goes to 128
// by the largest cover of the box pixels of its 2x2 block. Boxes inside the
// picture, across each edge and beyond it, odd sizes and odd pictures.
uint8_t MixRef(int under, int over, int alpha) { return static_cast<uint8_t>((under * (255 - alpha) + over * alpha + 127) / 255); }

TEST(TextBlend, I420FollowsThePerPixelRule) {
  struct Box { int x, y, w, h; };
  const int pictureSizes[][2] = {{64, 48}, {33, 17}};
  const Box boxes[] = {{10, 8, 20, 12}, {-5, 3, 17, 9}, {50, 40, 21, 13}, {-3, -2, 70, 60},
                       {7, -4, 9, 7},   {31, 15, 5, 5}, {100, 10, 5, 5},  {1, 1, 1, 1}};
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<uint8_t>(seed >> 24);
  };
  for (const auto& size : pictureSizes) {
    const int w = size[0], h = size[1], cw = (w + 1) / 2, ch = (h + 1) / 2;
    for (const Box& b : boxes) {
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " box " + std::to_string(b.x) + "," +
                   std::to_string(b.y) + " " + std::to_string(b.w) + "x" + std::to_string(b.h));
      text::TextImage image;
      image.x = b.x;
      image.y = b.y;
      image.width = b.w;
      image.height = b.h;
      for (int i = 0; i < b.w * b.h; ++i) {
        // Mostly uncovered pixels, some partly, some fully covered.
        const uint8_t r = next();
        image.outline.push_back(r < 100 ? 0 : r);
        image.fill.push_back(r < 180 ? 0 : next());
      }
      // Pitches wider than the rows, to see nothing is written between them.
      const int pitchY = w + 7, pitchC = cw + 5;
      std::vector<uint8_t> y(static_cast<size_t>(pitchY * h)), u(static_cast<size_t>(pitchC * ch)),
          v(static_cast<size_t>(pitchC * ch));
      for (auto* plane : {&y, &u, &v}) {
        for (uint8_t& p : *plane) p = next();
      }
      std::vector<uint8_t> wantY = y, wantU = u, wantV = v;
      auto cover = [&](const std::vector<uint8_t>& m, int px, int py) -> int {
        if (px < b.x || py < b.y || px >= b.x + b.w || py >= b.y + b.h) return 0;
        return m[static_cast<size_t>((py - b.y) * b.w + (px - b.x))];
      };
      for (int py = 0; py < h; ++py) {
        for (int px = 0; px < w; ++px) {
          uint8_t& p = wantY[static_cast<size_t>(py * pitchY + px)];
          p = MixRef(MixRef(p, 16, cover(image.outline, px, py)), 235, cover(image.fill, px, py));
        }
      }
      for (int cy = 0; cy < ch; ++cy) {
        for (int cx = 0; cx < cw; ++cx) {
          int a = 0;
          for (int d = 0; d < 4; ++d) {
            const int px = 2 * cx + d % 2, py = 2 * cy + d / 2;
            a = std::max({a, cover(image.outline, px, py), cover(image.fill, px, py)});
          }
          // Blocks of pixels wholly outside the picture are not drawn.
          const size_t i = static_cast<size_t>(cy * pitchC + cx);
          wantU[i] = MixRef(wantU[i], 128, a);
          wantV[i] = MixRef(wantV[i], 128, a);
        }
      }
      // As laid out (the chroma cover worked out at each blend) and with
      // the cover prepared once.
      for (const bool prepared : {false, true}) {
        SCOPED_TRACE(prepared ? "prepared" : "as laid out");
        text::TextImage drawn = image;
        if (prepared) {
          text::PrepareChroma(drawn);
          ASSERT_FALSE(drawn.chroma.empty());
        }
        std::vector<uint8_t> gotY = y, gotU = u, gotV = v;
        text::Picture picture;
        picture.colorFormat = text::kColorI420;
        picture.width = w;
        picture.height = h;
        picture.planes[0] = gotY.data();
        picture.planes[1] = gotU.data();
        picture.planes[2] = gotV.data();
        picture.pitches[0] = pitchY;
        picture.pitches[1] = pitchC;
        picture.pitches[2] = pitchC;
        ASSERT_TRUE(text::BlendText(drawn, picture));
        EXPECT_EQ(gotY, wantY);
        EXPECT_EQ(gotU, wantU);
        EXPECT_EQ(gotV, wantV);
      }
    }
  }
}

}  // namespace
}  // namespace audio_text_test
