#include "delivery/subtitles/subtitle_path.h"

#include <cmath>
#include <string>

#include "container/time_math.h"
#include "delivery/host_objects.h"
#include "norvogmfile3/bstr.h"
#include "norvogmfile3/variant.h"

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

// Text times are whole milliseconds; a host's time need not fit them.
int64_t WholeMs(double v) { return container::TruncateToInt64(v); }

}  // namespace

using platform::ComPtr;

bool SubtitlePath::CreateOverlay() {
  overlay_ = CreateHostObject<host::TextOverlay>(host::CLSID_TextOverlay, host::IID_TextOverlay);
  return static_cast<bool>(overlay_);
}

void SubtitlePath::Open() {
  active_ = false;
  trackCount_ = reader_ != nullptr ? reader_->TextTrackCount() : 0;
  track_ = 0;
  ApplyTrack();
}

void SubtitlePath::ForgetTracks() {
  active_ = false;
  track_ = 0;
  trackCount_ = 0;
}

void SubtitlePath::Close() {
  ForgetCues();
  seek_.Clear();
}

void SubtitlePath::SelectTrack(int32_t track, double at) {
  if (track < trackCount_) track_ = track;
  ApplyTrack();
  // The cues held are another track's.
  ForgetCues();
  Seek(at);
}

void SubtitlePath::ApplyTrack() {
  if (reader_ == nullptr || !reader_->HasText()) return;
  if (track_ >= 0) {
    // Cannot fail: the track is below the track count (SelectTrack).
    reader_->SelectTextTrack(track_);
    active_ = true;
  } else {
    active_ = false;
  }
}

void SubtitlePath::Seek(double x) {
  if (!active_) return;
  seek_.Set(x);
}

bool SubtitlePath::HoldsCuesAt(double x) const {
  // The cue held starts at or before x and the one read after it (in the
  // track's order) after x, or none follows: reading the track again from
  // a page at or before x would give these two again.
  if (!text_ || !(start_ <= x)) return false;
  return nextText_ ? x < nextStart_ : exhausted_;
}

void SubtitlePath::SettleSeek() {
  if (!seek_.pending) return;
  seek_.pending = false;
  if (!active_) return;
  if (overlay_) {
    overlay_.Reset();
    overlay_ = CreateHostObject<host::TextOverlay>(host::CLSID_TextOverlay, host::IID_TextOverlay);
  }
  // Within the cues held the reader stays where it is: a seek about the
  // playhead reads no text pages (finding the next cue can mean reading
  // seconds of the other streams' pages).
  if (HoldsCuesAt(seek_.ms)) return;
  // A text reader that cannot be put on a page for the target goes on
  // from where it was; the seek does not fail for the subtitles.
  if (reader_ != nullptr) reader_->SeekTextTo(WholeMs(seek_.ms));
  ForgetCues();
}

bool SubtitlePath::ReadNext() {
  const uint8_t* data = nullptr;
  bool keyframe = false;
  bool got = false;
  const int32_t n = reader_->ReadTextPacket(&data, &keyframe, &got);
  if (!got) return false;
  auto payload = std::make_unique<std::vector<uint8_t>>();
  if (n > 0 && data != nullptr) payload->assign(data, data + n);
  nextText_ = std::move(payload);
  nextStart_ = static_cast<double>(reader_->GetTextPreviousTime());
  // A cue lasts as long as its packet says; one that says nothing lasts
  // until the next one starts.
  const int64_t length = reader_->GetTextPacketDuration();
  nextEnd_ = length > 0 ? nextStart_ + static_cast<double>(length) : HUGE_VAL;
  return true;
}

void SubtitlePath::ForgetCues() {
  text_.reset();
  nextText_.reset();
  start_ = end_ = nextStart_ = nextEnd_ = 0.0;
  exhausted_ = false;
}

void SubtitlePath::Draw(host::VideoFrame* v) {
  SettleSeek();
  double st = 0.0;
  ComPtr<host::MediaSample> sample;
  if (platform::SUCCEEDED(v->QueryInterface(host::IID_MediaSample, sample.PutVoid())) && sample) {
    sample->GetStartTime(&st);
  }
  // The cue due at the frame's start is the last one that starts at or
  // before it; the text track is read until a cue lies ahead.
  for (;;) {
    if (!nextText_ && !exhausted_ && !ReadNext()) exhausted_ = true;
    if (!nextText_ || nextStart_ > st) break;
    text_ = std::move(nextText_);
    start_ = nextStart_;
    end_ = nextEnd_;
  }
  // A cue ends where the next one starts, if that is earlier.
  const double end = nextText_ && nextStart_ < end_ ? nextStart_ : end_;
  if (!text_ || st < start_ || st >= end) return;
  const std::u16string text = DecodeText(*text_);
  if (text.empty() || !overlay_) return;
  // Delay: the milliseconds from this frame until the next subtitle starts.
  const double next = nextText_ ? nextStart_ : end;
  SendCommand(text, ToInt32(st), ToInt32(next - st));
  // A frame the overlay cannot draw on is handed out without the subtitle.
  overlay_->Render(v);
}

void SubtitlePath::SendCommand(const std::u16string& text, int32_t time, int32_t delay) {
  const std::u16string command = u"<SetText><TextSettings><Text>" + text + u"</Text><Time>" +
                                 Decimal(time) + u"</Time><Delay>" + Decimal(delay) +
                                 u"</Delay></TextSettings></SetText>";
  platform::VARIANT value;
  platform::VariantInit(&value);
  value.vt = platform::VT_BSTR;
  value.bstrVal = platform::SysAllocStringLen(command.data(), static_cast<uint32_t>(command.size()));
  platform::BStr name(u"SetText");
  overlay_->SetParam(name.Get(), value);
  platform::VariantClear(&value);
}

}  // namespace component
