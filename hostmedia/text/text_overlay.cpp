#include "hostmedia/text/text_overlay.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>

#include "norvogmfile3/media_controls.h"
#include "norvogmfile3/media_samples.h"
#include "norvogmfile3/media_info.h"
#include "hostmedia/common/one_interface.h"
#include "hostmedia/text/text_command.h"
#include "hostmedia/text/text_render.h"
#include "hostmedia/video/video_frame.h"

namespace hostmedia {

namespace {

using platform::ComPtr;
using platform::HRESULT;
using platform::IUnknown;
using platform::REFIID;

// Size, colour format and row order; false for a frame not drawn on.
bool DescribeSize(host::FrameInfo* info, text::Picture* picture) {
  int32_t width = 0, height = 0, format = 0;
  platform::VARIANT_BOOL topDown = platform::VARIANT_TRUE;
  if (platform::FAILED(info->GetWidth(&width)) || platform::FAILED(info->GetHeight(&height)) ||
      platform::FAILED(info->GetColorFormat(&format)) || platform::FAILED(info->IsTopDown(&topDown))) {
    return false;
  }
  picture->colorFormat = format;
  picture->width = width;
  picture->height = height;
  picture->topDown = topDown != platform::VARIANT_FALSE;
  return text::PlaneCount(format) != 0 && width > 0 && height > 0;
}

// Pointer and pitch of each plane, refused when a plane that lies inside
// the frame's buffer would run past its end.
bool DescribePicture(host::VideoFrame* frame, host::FrameInfo* info, text::Picture* picture) {
  if (!DescribeSize(info, picture)) return false;
  const int32_t width = picture->width, height = picture->height, format = picture->colorFormat;
  const int planes = text::PlaneCount(format);

  // The planes are checked against the frame's buffer. A picture the frame
  // shares with the decoder has no buffer of the frame's own yet, and asking
  // for one would copy the whole picture: its planes are the decoder's, and
  // the frame makes them its own only if the decoder still uses them.
  uint8_t* base = nullptr;
  int32_t size = 0;
  ComPtr<host::FrameAccess> access;
  platform::VARIANT_BOOL shared = platform::VARIANT_FALSE;
  if (platform::SUCCEEDED(frame->QueryInterface(host::IID_FrameAccess, access.PutVoid())) && access) {
    access->IsShared(&shared);
  }
  if (shared == platform::VARIANT_FALSE) {
    frame->GetPointer(&base);
    frame->GetSize(&size);
  }
  for (int i = 0; i < planes; ++i) {
    uint8_t* p = nullptr;
    int32_t pitch = 0;
    if (platform::FAILED(frame->GetPlanePointer(i, &p)) ||
        platform::FAILED(frame->GetPlanePitch(i, &pitch)) || p == nullptr) {
      return false;
    }
    const int64_t rowBytes = text::MinimumRowBytes(format, i, width);
    const int64_t rows = text::PlaneRows(format, i, height);
    if (pitch == 0 || (pitch > 0 ? pitch : -static_cast<int64_t>(pitch)) < rowBytes) return false;
    if (base != nullptr && size > 0 && p >= base && p < base + size) {
      const int64_t offset = p - base;
      const int64_t last = offset + (rows - 1) * static_cast<int64_t>(pitch);
      if (std::min(offset, last) < 0 || std::max(offset, last) + rowBytes > size) return false;
    }
    picture->planes[i] = p;
    picture->pitches[i] = pitch;
  }
  return true;
}

// The same description from the planes as they are read, for a frame whose
// picture is drawn on later (nothing is copied to describe it).
bool DescribeReadPicture(VideoFrameObject* frame, host::FrameInfo* info, text::Picture* picture) {
  if (!DescribeSize(info, picture)) return false;
  const int32_t height = picture->height, format = picture->colorFormat;
  const int planes = text::PlaneCount(format);
  for (int i = 0; i < planes; ++i) {
    const uint8_t* p = nullptr;
    int32_t pitch = 0;
    int32_t rows = 0;
    if (platform::FAILED(frame->GetReadPlane(i, &p, &pitch, &rows)) || p == nullptr) return false;
    if (rows < text::PlaneRows(format, i, height)) return false;
    // Only described, never written through.
    picture->planes[i] = const_cast<uint8_t*>(p);
    picture->pitches[i] = pitch;
  }
  return true;
}

// The texts drawn lately, shared by every overlay of the module: a seek
// replaces the component's overlay, and the new one would otherwise load
// its font and lay out and draw the same text again on the first frame.
// An image depends on nothing but the font, the text and the picture size.
class DrawnTexts {
 public:
  std::shared_ptr<const text::TextImage> Find(const std::string& font, const std::u16string& text, int width,
                                              int height) {
    std::lock_guard<std::mutex> hold(mutex_);
    for (const Entry& e : entries_) {
      if (e.width == width && e.height == height && e.text == text && e.font == font) return e.image;
    }
    return nullptr;
  }
  void Add(const std::string& font, const std::u16string& text, int width, int height,
           std::shared_ptr<const text::TextImage> image) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (entries_.size() >= kKept) entries_.pop_back();
    entries_.push_front(Entry{font, text, width, height, std::move(image)});
  }

 private:
  static constexpr size_t kKept = 8;
  struct Entry {
    std::string font;
    std::u16string text;
    int width;
    int height;
    std::shared_ptr<const text::TextImage> image;
  };
  std::mutex mutex_;
  std::deque<Entry> entries_;  // the latest first
};

DrawnTexts& Drawn() {
  static DrawnTexts drawn;
  return drawn;
}

class TextOverlayObject final
    : public OneInterface<TextOverlayObject, host::TextOverlay, host::IID_TextOverlay> {
 public:
  explicit TextOverlayObject(std::string fontFile) : fontFile_(std::move(fontFile)) {}

  HRESULT SetParam(platform::BSTR name, platform::VARIANT value) override {
    if (!text::IsSetTextName(platform::BstrView(name))) return platform::E_INVALIDARG;
    if (value.vt != platform::VT_BSTR) return platform::E_INVALIDARG;
    try {
      std::optional<text::TextCommand> command =
          text::ParseSetTextCommand(platform::BstrView(value.bstrVal));
      // A command that does not parse changes nothing.
      if (!command) return platform::E_INVALIDARG;
      std::u16string decoded = text::DecodeSubtitleText(command->text);
      std::lock_guard<std::mutex> lock(mutex_);
      if (decoded != text_) {
        text_ = std::move(decoded);
        cache_.reset();
      }
      time_ = command->time;
      delay_ = command->delay;
      return platform::S_OK;
    } catch (const std::bad_alloc&) {
      return platform::E_OUTOFMEMORY;
    }
  }

  HRESULT Render(IUnknown* frame) override {
    if (frame == nullptr) return platform::E_POINTER;
    ComPtr<host::VideoFrame> video;
    ComPtr<host::FrameInfo> info;
    if (platform::FAILED(frame->QueryInterface(host::IID_VideoFrame, video.PutVoid())) || !video ||
        platform::FAILED(frame->QueryInterface(host::IID_FrameInfo, info.PutVoid())) || !info) {
      return platform::E_NOINTERFACE;
    }
    {
      // Without text the frame is left alone: describing it asks for a
      // writable picture, which costs a copy of a picture the decoder shares.
      std::lock_guard<std::mutex> lock(mutex_);
      if (text_.empty()) return platform::S_FALSE;
    }
    // A frame of ours that shares the decoder's picture is drawn on when its
    // picture is first looked at: one that is dropped unseen costs nothing.
    auto* ours = dynamic_cast<VideoFrameObject*>(video.Get());
    platform::VARIANT_BOOL shared = platform::VARIANT_FALSE;
    if (ours != nullptr) ours->IsShared(&shared);
    const bool later = shared != platform::VARIANT_FALSE;
    text::Picture picture;
    if (!(later ? DescribeReadPicture(ours, info.Get(), &picture)
                : DescribePicture(video.Get(), info.Get(), &picture))) {
      return platform::E_INVALIDARG;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (text_.empty()) return platform::S_FALSE;
    try {
      if (!cache_ || cacheWidth_ != picture.width || cacheHeight_ != picture.height) {
        cache_ = Drawn().Find(fontFile_, text_, picture.width, picture.height);
        if (!cache_) {
          if (!rasteriser_) rasteriser_ = std::make_unique<text::TextRasteriser>(fontFile_);
          if (!rasteriser_->HasFont()) return platform::S_FALSE;
          cache_ = std::make_shared<const text::TextImage>(rasteriser_->Render(text_, picture.width, picture.height));
          Drawn().Add(fontFile_, text_, picture.width, picture.height, cache_);
        }
        cacheWidth_ = picture.width;
        cacheHeight_ = picture.height;
      }
      if (cache_->Empty()) return platform::S_FALSE;
      if (!text::CanBlend(*cache_, picture)) return platform::E_INVALIDARG;
      if (later && ours->DrawTextLater(cache_)) return platform::S_OK;
      // Not shared any more: at once, on a writable picture.
      if (later && !DescribePicture(video.Get(), info.Get(), &picture)) return platform::E_INVALIDARG;
      return text::BlendText(*cache_, picture) ? platform::S_OK : platform::E_INVALIDARG;
    } catch (const std::bad_alloc&) {
      cache_.reset();
      return platform::E_OUTOFMEMORY;
    }
  }

 private:
  friend OneInterface;
  ~TextOverlayObject() = default;

  std::mutex mutex_;
  std::string fontFile_;
  std::u16string text_;
  int32_t time_ = 0;
  int32_t delay_ = 0;
  std::unique_ptr<text::TextRasteriser> rasteriser_;
  std::shared_ptr<const text::TextImage> cache_;
  int cacheWidth_ = 0;
  int cacheHeight_ = 0;
};

HRESULT Create(const std::string& fontFile, REFIID iid, void** object) {
  if (object == nullptr) return platform::E_POINTER;
  *object = nullptr;
  auto* overlay = new (std::nothrow) TextOverlayObject(fontFile);
  if (overlay == nullptr) return platform::E_OUTOFMEMORY;
  overlay->AddRef();
  const HRESULT hr = overlay->QueryInterface(iid, object);
  overlay->Release();
  return hr;
}

}  // namespace

HRESULT CreateTextOverlay(IUnknown* outer, REFIID iid, void** object) {
  if (object != nullptr) *object = nullptr;
  if (outer != nullptr) return platform::CLASS_E_NOAGGREGATION;
  return Create({}, iid, object);
}

HRESULT CreateTextOverlayWithFont(const std::string& fontFile, REFIID iid, void** object) {
  return Create(fontFile.empty() ? std::string("/nonexistent/font") : fontFile, iid, object);
}

}  // namespace hostmedia
