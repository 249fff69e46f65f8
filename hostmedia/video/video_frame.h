// Our VideoFrame: a picture with its description (colour format, width,
// height, aspect, mode) and the sample state of SampleBase. It answers
// host::VideoFrame, host::MediaSample, FrameInfo and FrameAccess.
//
// A frame either owns one buffer holding the picture in the layout of
// picture_layout.h (Allocate), or shares a decoded picture of libavcodec
// (an AVFrame reference) whose planes keep the decoder's pitches. Shared
// planes are read through FrameAccess::GetReadPlane without a copy; a
// writable pointer (GetPlanePointer) makes the picture the frame's own
// first when the decoder still holds it, and GetPointer, which promises
// one contiguous buffer of GetSize bytes, first copies the picture into
// that layout.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "hostmedia/common/ffmpeg_util.h"
#include "norvogmfile3/media_info.h"
#include "hostmedia/video/picture_layout.h"
#include "hostmedia/common/sample_base.h"
#include "hostmedia/text/text_render.h"
#include "norvogmfile3/media_samples.h"

namespace hostmedia {

class VideoFrameObject final : public host::VideoFrame,
                               public host::MediaSample,
                               public host::FrameInfo,
                               public host::FrameAccess,
                               public host::VideoFrameShare,
                               public SampleBase {
 public:
  VideoFrameObject() = default;

  platform::HRESULT QueryInterface(platform::REFIID iid, void** object) override;
  uint32_t AddRef() override;
  uint32_t Release() override;

  // host::VideoFrame and host::MediaSample.
  // size -1: the size the description needs (picture_layout.h).
  platform::HRESULT Allocate(int32_t size) override;
  platform::HRESULT GetPointer(uint8_t** pointer) override;
  platform::HRESULT GetSize(int32_t* size) override;
  platform::HRESULT SetDiscontinuity(platform::VARIANT_BOOL d) override { return BaseSetDiscontinuity(d); }
  platform::HRESULT HasStartTime(platform::VARIANT_BOOL* has) override { return BaseHasStartTime(has); }
  platform::HRESULT GetStartTime(double* ms) override { return BaseGetStartTime(ms); }
  platform::HRESULT SetStartTime(double ms) override { return BaseSetStartTime(ms); }
  platform::HRESULT HasDuration(platform::VARIANT_BOOL* has) override { return BaseHasDuration(has); }
  platform::HRESULT GetDuration(double* ms) override { return BaseGetDuration(ms); }
  platform::HRESULT SetDuration(double ms) override { return BaseSetDuration(ms); }
  platform::HRESULT GetPlanePointer(int32_t plane, uint8_t** pointer) override;
  platform::HRESULT GetPlanePitch(int32_t plane, int32_t* bytesPerRow) override;
  platform::HRESULT SetColorFormat(int32_t code) override;
  // Checks the description: E_INVALIDARG for an unknown colour format or a
  // negative width, E_OUTOFMEMORY for a picture above the limits.
  platform::HRESULT Prepare() override;
  platform::HRESULT SetWidth(int32_t width) override;
  platform::HRESULT SetHeight(int32_t height) override;
  platform::HRESULT SetAspectX(int32_t x) override;
  platform::HRESULT SetAspectY(int32_t y) override;
  platform::HRESULT SetMode(int32_t mode) override;

  // FrameInfo.
  platform::HRESULT GetWidth(int32_t* width) override;
  platform::HRESULT GetHeight(int32_t* height) override;
  platform::HRESULT GetColorFormat(int32_t* code) override;
  platform::HRESULT GetPlaneCount(int32_t* planes) override;
  platform::HRESULT IsTopDown(platform::VARIANT_BOOL* topDown) override;

  // FrameAccess.
  platform::HRESULT GetReadPlane(int32_t plane, const uint8_t** pointer, int32_t* pitch,
                                 int32_t* rows) override;
  platform::HRESULT IsShared(platform::VARIANT_BOOL* shared) override;
  platform::HRESULT IsDiscontinuity(platform::VARIANT_BOOL* d) override { return BaseGetDiscontinuity(d); }
  platform::HRESULT GetAspect(int32_t* x, int32_t* y) override;
  platform::HRESULT GetMode(int32_t* mode) override;

  // host::VideoFrameShare: a frame of the same description, times and
  // picture. A shared picture is referenced, not copied (whichever frame
  // is written first copies it then); a picture in a buffer of the frame's
  // own is copied. Text waiting to be drawn is drawn first.
  platform::HRESULT ShareFrame(platform::IUnknown** frame) override;

  // For our decoder. Takes a reference to a yuv420p picture with positive
  // pitches (E_INVALIDARG otherwise): `fromDecoder` when it is the
  // decoder's own picture, which IsShared then reports.
  platform::HRESULT SharePicture(FramePtr picture, bool fromDecoder);
  // Describes an I420 picture of width × height and gives it a buffer
  // that is not zero-filled, for a picture written in full at once.
  platform::HRESULT AllocateI420(int32_t width, int32_t height);
  // For our text overlay, on a frame that shares the decoder's picture:
  // the text is drawn when the picture is first asked for (any plane or
  // buffer pointer, a new buffer or description), so that a frame dropped
  // unseen (a skip) never costs a copy of the picture and the drawing.
  // false when the frame holds no shared picture (draw at once instead).
  bool DrawTextLater(std::shared_ptr<const text::TextImage> image);
  // For our decoder: `written` is set when the decoder's picture this frame
  // shares is about to be written (text drawn on it, or a plane asked for to
  // write), which tells the decoder that its next frames will likely be too.
  void TellWhenWritten(std::shared_ptr<std::atomic<bool>> written) { written_ = std::move(written); }

 private:
  ~VideoFrameObject() = default;

  // Planes into the owned buffer after a successful Allocate.
  void PlaceOwnedPlanes(const PictureLayout& layout);
  // Makes a shared picture the frame's own: `contiguous` copies it into
  // the owned layout, otherwise only when the decoder still holds it.
  platform::HRESULT Unshare(bool contiguous);
  // Draws the text DrawTextLater kept, in the order it came.
  void ApplyText();

  std::vector<std::shared_ptr<const text::TextImage>> pendingText_;

  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t color_ = kColorBgr24;
  int32_t aspectX_ = 0;
  int32_t aspectY_ = 0;
  int32_t mode_ = 0;

  // The picture's planes, in the owned buffer or in `picture_`.
  bool hasPicture_ = false;
  PictureLayout layout_;
  uint8_t* planes_[3] = {nullptr, nullptr, nullptr};
  int32_t pitches_[3] = {0, 0, 0};
  FramePtr picture_;
  bool shared_ = false;
  std::shared_ptr<std::atomic<bool>> written_;
};

platform::HRESULT CreateVideoFrame(platform::IUnknown* outer, platform::REFIID iid, void** object);

}  // namespace hostmedia
