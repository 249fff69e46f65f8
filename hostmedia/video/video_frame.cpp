#include "hostmedia/video/video_frame.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace hostmedia {

namespace {

// Buffers for writable copies of shared pictures (a subtitle drawn on a
// frame whose picture the decoder or the picture cache still holds): taken
// from a pool and given back to it, so that a copy made on every cache hit
// maps and touches no new memory. One pool for the latest size, used by
// one thread only (see Copies), so it takes no lock.
class CopyPool {
 public:
  ~CopyPool() { av_buffer_pool_uninit(&pool_); }
  AVBufferRef* Get(size_t size) {
    if (size != size_ || pool_ == nullptr) {
      // Buffers still out keep the old pool until they come back.
      av_buffer_pool_uninit(&pool_);
      pool_ = av_buffer_pool_init(size, nullptr);
      size_ = pool_ != nullptr ? size : 0;
    }
    return pool_ != nullptr ? av_buffer_pool_get(pool_) : nullptr;
  }

 private:
  AVBufferPool* pool_ = nullptr;
  size_t size_ = 0;
};

// One pool a thread: a host reads a file on one thread, so its copies come
// back to the pool they came from, and files of other sizes read on other
// threads do not make each other's pools again. (A pool shared by every
// thread was made again at each change of size, and each old one was then
// freed by whichever thread gave its last buffer back: a hand-over that
// ThreadSanitizer cannot follow, since it runs through libavutil's atomics.)
CopyPool& Copies() {
  thread_local CopyPool pool;
  return pool;
}

// The bytes libavutil's own frame buffers add after the planes, for code
// that reads past a row's end.
constexpr size_t kCopyPadding = 16 + 64 - 1;

// A copy of the picture in a buffer of the pool, with the same pitches;
// null when the layout is not one to copy so (the caller falls back on
// libavutil's copy).
FramePtr PooledCopy(const AVFrame& picture) {
  const auto format = static_cast<AVPixelFormat>(picture.format);
  ptrdiff_t pitches[4] = {};
  for (int i = 0; i < 4; ++i) {
    if (picture.linesize[i] < 0) return nullptr;
    pitches[i] = picture.linesize[i];
  }
  size_t sizes[4] = {};
  if (av_image_fill_plane_sizes(sizes, format, picture.height, pitches) < 0) return nullptr;
  size_t total = kCopyPadding;
  for (size_t size : sizes) total += size;
  FramePtr copy(av_frame_alloc());
  if (!copy) return nullptr;
  copy->format = picture.format;
  copy->width = picture.width;
  copy->height = picture.height;
  copy->buf[0] = Copies().Get(total);
  if (copy->buf[0] == nullptr) return nullptr;
  uint8_t* at = copy->buf[0]->data;
  for (int i = 0; i < 4 && sizes[i] > 0; ++i) {
    copy->data[i] = at;
    copy->linesize[i] = picture.linesize[i];
    at += sizes[i];
  }
  if (av_frame_copy(copy.get(), &picture) < 0 || av_frame_copy_props(copy.get(), &picture) < 0) return nullptr;
  return copy;
}

}  // namespace

using platform::E_FAIL;
using platform::E_INVALIDARG;
using platform::E_NOINTERFACE;
using platform::E_OUTOFMEMORY;
using platform::E_POINTER;
using platform::HRESULT;
using platform::REFIID;
using platform::S_OK;
using platform::VARIANT_BOOL;
using platform::VARIANT_FALSE;
using platform::VARIANT_TRUE;

HRESULT VideoFrameObject::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == platform::IID_IUnknown || iid == host::IID_VideoFrame) {
    *object = static_cast<host::VideoFrame*>(this);
  } else if (iid == host::IID_MediaSample) {
    *object = static_cast<host::MediaSample*>(this);
  } else if (iid == host::IID_FrameInfo) {
    *object = static_cast<host::FrameInfo*>(this);
  } else if (iid == host::IID_FrameAccess) {
    *object = static_cast<host::FrameAccess*>(this);
  } else if (iid == host::IID_VideoFrameShare) {
    *object = static_cast<host::VideoFrameShare*>(this);
  } else {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

uint32_t VideoFrameObject::AddRef() { return refs_.Increment(); }

uint32_t VideoFrameObject::Release() {
  const uint32_t n = refs_.Decrement();
  if (n == 0) delete this;
  return n;
}

void VideoFrameObject::PlaceOwnedPlanes(const PictureLayout& layout) {
  layout_ = layout;
  for (int i = 0; i < 3; ++i) {
    planes_[i] = i < layout.planes ? Data() + layout.plane[i].offset : nullptr;
    pitches_[i] = i < layout.planes ? layout.plane[i].pitch : 0;
  }
  hasPicture_ = true;
}

HRESULT VideoFrameObject::Allocate(int32_t size) {
  ApplyText();
  if (size < -1) return E_INVALIDARG;
  PictureLayout layout;
  const HRESULT described = ComputeLayout(color_, width_, height_, &layout);
  if (size == -1 && platform::FAILED(described)) return described;
  const int64_t bytes = size == -1 ? layout.size : size;
  const HRESULT hr = AllocateBytes(bytes);
  if (platform::FAILED(hr)) return hr;
  picture_.reset();
  shared_ = false;
  hasPicture_ = false;
  planes_[0] = planes_[1] = planes_[2] = nullptr;
  pitches_[0] = pitches_[1] = pitches_[2] = 0;
  // A buffer of a size of the caller's own holds a picture only when it is
  // large enough for the description.
  if (platform::SUCCEEDED(described) && layout.size <= bytes) PlaceOwnedPlanes(layout);
  return S_OK;
}

HRESULT VideoFrameObject::AllocateI420(int32_t width, int32_t height) {
  ApplyText();
  PictureLayout layout;
  HRESULT hr = ComputeLayout(kColorI420, width, height, &layout);
  if (platform::FAILED(hr)) return hr;
  hr = AllocateBytes(layout.size, false);
  if (platform::FAILED(hr)) return hr;
  color_ = kColorI420;
  width_ = width;
  height_ = height;
  picture_.reset();
  shared_ = false;
  PlaceOwnedPlanes(layout);
  return S_OK;
}

HRESULT VideoFrameObject::SharePicture(FramePtr picture, bool fromDecoder) {
  ApplyText();
  if (!picture || picture->format != AV_PIX_FMT_YUV420P || picture->buf[0] == nullptr) return E_INVALIDARG;
  for (int i = 0; i < 3; ++i) {
    if (picture->data[i] == nullptr || picture->linesize[i] <= 0) return E_INVALIDARG;
  }
  PictureLayout layout;
  const HRESULT hr = ComputeLayout(kColorI420, picture->width, picture->height, &layout);
  if (platform::FAILED(hr)) return hr;
  DropBuffer();
  color_ = kColorI420;
  width_ = picture->width;
  height_ = picture->height;
  layout_ = layout;
  for (int i = 0; i < 3; ++i) {
    planes_[i] = picture->data[i];
    pitches_[i] = picture->linesize[i];
  }
  picture_ = std::move(picture);
  shared_ = fromDecoder;
  hasPicture_ = true;
  return S_OK;
}

HRESULT VideoFrameObject::Unshare(bool contiguous) {
  if (!picture_) return S_OK;
  if (contiguous) {
    // Copy the planes into one buffer of the documented layout.
    AvBuffer buffer(static_cast<uint8_t*>(av_malloc(static_cast<size_t>(layout_.size > 0 ? layout_.size : 1))));
    if (!buffer) return E_OUTOFMEMORY;
    for (int i = 0; i < layout_.planes; ++i) {
      const PlaneLayout& p = layout_.plane[i];
      uint8_t* to = buffer.get() + p.offset;
      const uint8_t* from = planes_[i];
      for (int32_t y = 0; y < p.rows; ++y) {
        std::memcpy(to + static_cast<int64_t>(y) * p.pitch, from + static_cast<int64_t>(y) * pitches_[i],
                    static_cast<size_t>(p.rowBytes));
      }
    }
    AdoptBuffer(std::move(buffer), static_cast<int32_t>(layout_.size));
    picture_.reset();
    shared_ = false;
    PlaceOwnedPlanes(layout_);
    return S_OK;
  }
  if (shared_ && written_) written_->store(true, std::memory_order_relaxed);
  if (!av_frame_is_writable(picture_.get())) {
    if (FramePtr copy = PooledCopy(*picture_)) {
      picture_ = std::move(copy);
    } else if (av_frame_make_writable(picture_.get()) < 0) {
      return E_OUTOFMEMORY;
    }
    for (int i = 0; i < 3; ++i) {
      planes_[i] = picture_->data[i];
      pitches_[i] = picture_->linesize[i];
    }
  }
  shared_ = false;
  return S_OK;
}

HRESULT VideoFrameObject::ShareFrame(platform::IUnknown** frame) {
  if (frame == nullptr) return E_POINTER;
  *frame = nullptr;
  ApplyText();
  VideoFrameObject* made = new (std::nothrow) VideoFrameObject();
  if (made == nullptr) return E_OUTOFMEMORY;
  platform::ComPtr<host::VideoFrame> holder;
  HRESULT hr = HandOut(made, host::IID_VideoFrame, holder.PutVoid());
  if (platform::FAILED(hr)) return hr;
  made->color_ = color_;
  made->width_ = width_;
  made->height_ = height_;
  made->aspectX_ = aspectX_;
  made->aspectY_ = aspectY_;
  made->mode_ = mode_;
  if (picture_) {
    FramePtr copy(av_frame_clone(picture_.get()));
    if (!copy) return E_OUTOFMEMORY;
    made->layout_ = layout_;
    for (int i = 0; i < 3; ++i) {
      made->planes_[i] = copy->data[i];
      made->pitches_[i] = copy->linesize[i];
    }
    made->picture_ = std::move(copy);
    // Text may be drawn on it later, on a copy of its own.
    made->shared_ = true;
    made->hasPicture_ = hasPicture_;
  } else if (Data() != nullptr && Size() > 0) {
    hr = made->AllocateBytes(Size(), false);
    if (platform::FAILED(hr)) return hr;
    std::memcpy(made->Data(), Data(), static_cast<size_t>(Size()));
    made->BaseSetLength(Length());
    if (hasPicture_) made->PlaceOwnedPlanes(layout_);
  }
  if (HasStart()) made->BaseSetStartTime(Start());
  if (HasLength()) made->BaseSetDuration(Duration());
  *frame = static_cast<host::VideoFrame*>(holder.Detach());
  return S_OK;
}

bool VideoFrameObject::DrawTextLater(std::shared_ptr<const text::TextImage> image) {
  if (!image || !picture_ || !shared_ || !hasPicture_) return false;
  pendingText_.push_back(std::move(image));
  return true;
}

void VideoFrameObject::ApplyText() {
  if (pendingText_.empty()) return;
  std::vector<std::shared_ptr<const text::TextImage>> images;
  images.swap(pendingText_);
  if (!hasPicture_ || platform::FAILED(Unshare(false))) return;
  text::Picture picture;
  picture.colorFormat = color_;
  picture.width = width_;
  picture.height = height_ < 0 ? -height_ : height_;
  picture.topDown = layout_.topDown;
  for (int i = 0; i < 3 && i < layout_.planes; ++i) {
    picture.planes[i] = planes_[i];
    picture.pitches[i] = pitches_[i];
  }
  for (const auto& image : images) text::BlendText(*image, picture);
}

HRESULT VideoFrameObject::GetPointer(uint8_t** pointer) {
  ApplyText();
  if (pointer == nullptr) return E_POINTER;
  *pointer = nullptr;
  const HRESULT hr = Unshare(true);
  if (platform::FAILED(hr)) return hr;
  return BaseGetPointer(pointer);
}

HRESULT VideoFrameObject::GetSize(int32_t* size) {
  if (size == nullptr) return E_POINTER;
  // A shared picture has the size it will have once GetPointer copied it.
  *size = picture_ ? static_cast<int32_t>(layout_.size) : Size();
  return S_OK;
}

HRESULT VideoFrameObject::GetPlanePointer(int32_t plane, uint8_t** pointer) {
  ApplyText();
  if (pointer == nullptr) return E_POINTER;
  *pointer = nullptr;
  if (!hasPicture_) return E_FAIL;
  if (plane < 0 || plane >= layout_.planes) return E_INVALIDARG;
  const HRESULT hr = Unshare(false);
  if (platform::FAILED(hr)) return hr;
  *pointer = planes_[plane];
  return S_OK;
}

HRESULT VideoFrameObject::GetPlanePitch(int32_t plane, int32_t* bytesPerRow) {
  if (bytesPerRow == nullptr) return E_POINTER;
  *bytesPerRow = 0;
  if (!hasPicture_) {
    // Before Allocate the pitch the description will give.
    PictureLayout layout;
    const HRESULT hr = ComputeLayout(color_, width_, height_, &layout);
    if (platform::FAILED(hr)) return hr;
    if (plane < 0 || plane >= layout.planes) return E_INVALIDARG;
    *bytesPerRow = layout.plane[plane].pitch;
    return S_OK;
  }
  if (plane < 0 || plane >= layout_.planes) return E_INVALIDARG;
  *bytesPerRow = pitches_[plane];
  return S_OK;
}

HRESULT VideoFrameObject::SetColorFormat(int32_t code) {
  ApplyText();
  PictureLayout probe;
  if (ComputeLayout(code, 0, 0, &probe) == E_INVALIDARG) return E_INVALIDARG;
  color_ = code;
  return S_OK;
}

HRESULT VideoFrameObject::Prepare() {
  PictureLayout layout;
  return ComputeLayout(color_, width_, height_, &layout);
}

HRESULT VideoFrameObject::SetWidth(int32_t width) {
  ApplyText();
  width_ = width;
  return S_OK;
}

HRESULT VideoFrameObject::SetHeight(int32_t height) {
  ApplyText();
  height_ = height;
  return S_OK;
}

HRESULT VideoFrameObject::SetAspectX(int32_t x) {
  aspectX_ = x;
  return S_OK;
}

HRESULT VideoFrameObject::SetAspectY(int32_t y) {
  aspectY_ = y;
  return S_OK;
}

HRESULT VideoFrameObject::SetMode(int32_t mode) {
  mode_ = mode;
  return S_OK;
}

HRESULT VideoFrameObject::GetWidth(int32_t* width) {
  if (width == nullptr) return E_POINTER;
  *width = width_;
  return S_OK;
}

HRESULT VideoFrameObject::GetHeight(int32_t* height) {
  if (height == nullptr) return E_POINTER;
  // The rows of a picture set with the most negative height do not fit.
  const int64_t rows = height_ < 0 ? -static_cast<int64_t>(height_) : height_;
  *height = static_cast<int32_t>(std::min<int64_t>(rows, INT32_MAX));
  return S_OK;
}

HRESULT VideoFrameObject::GetColorFormat(int32_t* code) {
  if (code == nullptr) return E_POINTER;
  *code = color_;
  return S_OK;
}

HRESULT VideoFrameObject::GetPlaneCount(int32_t* planes) {
  if (planes == nullptr) return E_POINTER;
  *planes = hasPicture_ ? layout_.planes : (color_ == kColorI420 ? 3 : 1);
  return S_OK;
}

HRESULT VideoFrameObject::IsTopDown(VARIANT_BOOL* topDown) {
  if (topDown == nullptr) return E_POINTER;
  bool down = true;
  if (hasPicture_) {
    down = layout_.topDown;
  } else {
    PictureLayout layout;
    if (platform::SUCCEEDED(ComputeLayout(color_, width_, height_, &layout))) down = layout.topDown;
  }
  *topDown = down ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT VideoFrameObject::GetReadPlane(int32_t plane, const uint8_t** pointer, int32_t* pitch, int32_t* rows) {
  ApplyText();
  if (pointer == nullptr || pitch == nullptr || rows == nullptr) return E_POINTER;
  *pointer = nullptr;
  *pitch = 0;
  *rows = 0;
  if (!hasPicture_) return E_FAIL;
  if (plane < 0 || plane >= layout_.planes) return E_INVALIDARG;
  *pointer = planes_[plane];
  *pitch = pitches_[plane];
  *rows = layout_.plane[plane].rows;
  return S_OK;
}

HRESULT VideoFrameObject::IsShared(VARIANT_BOOL* shared) {
  if (shared == nullptr) return E_POINTER;
  *shared = shared_ ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT VideoFrameObject::GetAspect(int32_t* x, int32_t* y) {
  if (x == nullptr || y == nullptr) return E_POINTER;
  *x = aspectX_;
  *y = aspectY_;
  return S_OK;
}

HRESULT VideoFrameObject::GetMode(int32_t* mode) {
  if (mode == nullptr) return E_POINTER;
  *mode = mode_;
  return S_OK;
}

HRESULT CreateVideoFrame(platform::IUnknown* outer, REFIID iid, void** object) {
  return CreateUnaggregated<VideoFrameObject>(outer, iid, object);
}

}  // namespace hostmedia
