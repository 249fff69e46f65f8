// Subtitles drawn onto the frames: the text due is sent to the host's text
// overlay as a "SetText" command and drawn on each frame while it lasts.
#include <cmath>
#include <string>

#include "component/ogm_file3.h"

namespace component {

namespace {

uint32_t Low32(int64_t v) { return static_cast<uint32_t>(static_cast<uint64_t>(v)); }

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

void COGMFile3::SubtitleStep(host::VideoFrame* v) {
  double st = 0.0;
  ComPtr<host::MediaSample> sample;
  if (platform::SUCCEEDED(v->QueryInterface(host::IID_MediaSample, sample.PutVoid())) && sample) {
    sample->GetStartTime(&st);
  }
  auto textTime = [this] { return Low32(ogm->GetTextPreviousTime()); };
  // Where the video stands: the reader's time as of the newest frame made
  // (a decoder that holds pictures back has had later packets already).
  auto videoMs = [this] {
    const double at = hasVideoPacketTime ? videoPacketTime : static_cast<double>(ogm->GetVideoPreviousTime()) / 10000.0;
    return Low32(static_cast<int64_t>(at));
  };
  uint32_t nt = textTime();
  uint32_t vt = videoMs();
  if (nt > vt && subtitleText) {
    if (textOverlayCtl) {
      SendSubtitleCommand(DecodeText(*subtitleText), ToInt32(st), static_cast<int32_t>(nt - vt));
      textOverlayCtl->Render(v);
    }
    return;
  }
  if (nt <= vt) {
    const uint8_t* data = nullptr;
    bool keyframe = false;
    bool got = false;
    const int32_t n = ogm->ReadTextPacket(&data, &keyframe, &got);
    auto payload = std::make_unique<std::vector<uint8_t>>();
    if (got && n > 0 && data != nullptr) payload->assign(data, data + n);
    nt = textTime();
    vt = videoMs();
    if (nt <= vt) {
      nextSubtitleText.reset();
      subtitleText = std::move(payload);
    } else {
      if (nextSubtitleText) subtitleText = std::move(nextSubtitleText);
      nextSubtitleText = std::move(payload);
    }
  }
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
