// Subtitles drawn onto the frames: the text due is sent to the host's text
// overlay as a "SetText" command and drawn on each frame while it lasts.
#include <cmath>
#include <string>

#include "component/ogm_file3.h"

namespace component {

namespace {

int32_t ToInt32(double v) {
  if (!(v > -2147483649.0)) return INT32_MIN;
  if (!(v < 2147483648.0)) return INT32_MAX;
  return static_cast<int32_t>(v);
}

// Each byte is one character of the same value; a NUL ends the text.
std::u16string DecodeText(const std::vector<uint8_t>& bytes) {
  std::u16string text;
  for (uint8_t b : bytes) {
    if (b == 0) break;
    text.push_back(static_cast<char16_t>(b));
  }
  return text;
}

std::u16string Decimal(int32_t v) {
  const std::string s = std::to_string(v);
  return std::u16string(s.begin(), s.end());
}

}  // namespace

bool COGMFile3::ReadNextSubtitle() {
  const uint8_t* data = nullptr;
  bool keyframe = false;
  bool got = false;
  const int32_t n = ogm->ReadTextPacket(&data, &keyframe, &got);
  if (!got) return false;
  auto payload = std::make_unique<std::vector<uint8_t>>();
  if (n > 0 && data != nullptr) payload->assign(data, data + n);
  nextSubtitleText = std::move(payload);
  nextSubtitleStart = static_cast<double>(ogm->GetTextPreviousTime());
  // A cue lasts as long as its packet says; one that says nothing lasts
  // until the next one starts.
  const int64_t length = ogm->GetTextPacketDuration();
  nextSubtitleEnd = length > 0 ? nextSubtitleStart + static_cast<double>(length) : HUGE_VAL;
  return true;
}

void COGMFile3::ForgetSubtitles() {
  subtitleText.reset();
  nextSubtitleText.reset();
  subtitleStart = subtitleEnd = nextSubtitleStart = nextSubtitleEnd = 0.0;
  textExhausted = false;
}

void COGMFile3::SubtitleStep(host::VideoFrame* v) {
  SettleTextSeek();
  double st = 0.0;
  ComPtr<host::MediaSample> sample;
  if (platform::SUCCEEDED(v->QueryInterface(host::IID_MediaSample, sample.PutVoid())) && sample) {
    sample->GetStartTime(&st);
  }
  // The cue due at the frame's start is the last one that starts at or
  // before it; the text track is read until a cue lies ahead.
  for (;;) {
    if (!nextSubtitleText && !textExhausted && !ReadNextSubtitle()) textExhausted = true;
    if (!nextSubtitleText || nextSubtitleStart > st) break;
    subtitleText = std::move(nextSubtitleText);
    subtitleStart = nextSubtitleStart;
    subtitleEnd = nextSubtitleEnd;
  }
  // A cue ends where the next one starts, if that is earlier.
  const double end = nextSubtitleText && nextSubtitleStart < subtitleEnd ? nextSubtitleStart : subtitleEnd;
  if (!subtitleText || st < subtitleStart || st >= end) return;
  const std::u16string text = DecodeText(*subtitleText);
  if (text.empty() || !textOverlayCtl) return;
  // Delay: the milliseconds from this frame until the next subtitle starts.
  const double next = nextSubtitleText ? nextSubtitleStart : end;
  SendSubtitleCommand(text, ToInt32(st), ToInt32(next - st));
  // A frame the overlay cannot draw on is handed out without the subtitle.
  textOverlayCtl->Render(v);
}

void COGMFile3::SendSubtitleCommand(const std::u16string& text, int32_t time, int32_t delay) {
  const std::u16string command = u"<SetText><TextSettings><Text>" + text + u"</Text><Time>" +
                                 Decimal(time) + u"</Time><Delay>" + Decimal(delay) +
                                 u"</Delay></TextSettings></SetText>";
  platform::VARIANT value;
  platform::VariantInit(&value);
  value.vt = platform::VT_BSTR;
  value.bstrVal = platform::SysAllocStringLen(command.data(), static_cast<uint32_t>(command.size()));
  platform::BStr name(u"SetText");
  textOverlayCtl->SetParam(name.Get(), value);
  platform::VariantClear(&value);
}

}  // namespace component
