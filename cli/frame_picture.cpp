#include "cli/frame_picture.h"

#include <cstdio>
#include <cstring>
#include <memory>

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/md5.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include "hostmedia/frame_access.h"
#include "hostmedia/frame_info.h"
#include "hostmedia/picture_layout.h"

namespace cli {

namespace {

using platform::ComPtr;

AVPixelFormat PixelFormatOf(int32_t colorFormat) {
  switch (colorFormat) {
    case hostmedia::kColorI420: return AV_PIX_FMT_YUV420P;
    case hostmedia::kColorRgb565: return AV_PIX_FMT_RGB565LE;
    case hostmedia::kColorBgr24:
    case hostmedia::kColorDecompressedBgr24: return AV_PIX_FMT_BGR24;
    case hostmedia::kColorBgrx32: return AV_PIX_FMT_BGR0;
    default: return AV_PIX_FMT_NONE;
  }
}

struct SwsDeleter {
  void operator()(SwsContext* c) const { sws_freeContext(c); }
};

void FillBlack(bool yuv, int32_t width, int32_t height, Image* out) {
  out->width = width;
  out->height = height;
  const size_t luma = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (!yuv) {
    out->bytes.assign(luma * 3, 0);
    return;
  }
  const size_t chroma = static_cast<size_t>((width + 1) / 2) * static_cast<size_t>((height + 1) / 2);
  out->bytes.assign(luma + 2 * chroma, 0x80);
  std::memset(out->bytes.data(), 16, luma);
}

bool Convert(const FramePicture& p, AVPixelFormat target, int32_t width, int32_t height, Image* out,
             std::string* message) {
  if (width <= 0 || height <= 0) {
    *message = "picture size " + std::to_string(width) + "x" + std::to_string(height);
    return false;
  }
  const bool yuv = target == AV_PIX_FMT_YUV420P;
  if (p.Empty()) {
    FillBlack(yuv, width, height, out);
    return true;
  }
  const AVPixelFormat source = PixelFormatOf(p.colorFormat);
  std::unique_ptr<SwsContext, SwsDeleter> sws(sws_getContext(p.width, p.rows, source, width, height,
                                                              target, SWS_BICUBIC | SWS_ACCURATE_RND,
                                                              nullptr, nullptr, nullptr));
  if (!sws) {
    *message = "cannot convert the frame's pictures";
    return false;
  }
  out->width = width;
  out->height = height;
  const size_t luma = static_cast<size_t>(width) * static_cast<size_t>(height);
  const int32_t cw = (width + 1) / 2;
  const int32_t ch = (height + 1) / 2;
  const size_t chroma = static_cast<size_t>(cw) * static_cast<size_t>(ch);
  out->bytes.assign(yuv ? luma + 2 * chroma : luma * 3, 0);

  const uint8_t* src[4] = {nullptr, nullptr, nullptr, nullptr};
  int srcStride[4] = {0, 0, 0, 0};
  for (int32_t i = 0; i < p.planeCount && i < 3; ++i) {
    src[i] = p.plane[i].top;
    srcStride[i] = static_cast<int>(p.plane[i].step);
  }
  uint8_t* dst[4] = {out->bytes.data(), nullptr, nullptr, nullptr};
  int dstStride[4] = {yuv ? width : width * 3, 0, 0, 0};
  if (yuv) {
    dst[1] = out->bytes.data() + luma;
    dst[2] = out->bytes.data() + luma + chroma;
    dstStride[1] = cw;
    dstStride[2] = cw;
  }
  const int done = sws_scale(sws.get(), src, srcStride, 0, p.rows, dst, dstStride);
  if (done != height) {
    *message = "cannot convert the frame's pictures";
    return false;
  }
  return true;
}

}  // namespace

bool ReadFramePicture(ComPtr<platform::IUnknown> frame, FramePicture* out, std::string* message) {
  *out = FramePicture{};
  ComPtr<hostmedia::FrameInfo> info;
  ComPtr<hostmedia::FrameAccess> access;
  if (!frame || platform::FAILED(frame.As(hostmedia::IID_FrameInfo, &info)) ||
      platform::FAILED(frame.As(hostmedia::IID_FrameAccess, &access))) {
    *message = "the component handed out a frame that is not a picture";
    return false;
  }
  platform::VARIANT_BOOL topDown = platform::VARIANT_TRUE;
  info->GetStartTime(&out->startMs);
  info->GetDuration(&out->durationMs);
  info->GetWidth(&out->width);
  info->GetHeight(&out->rows);
  info->GetColorFormat(&out->colorFormat);
  info->IsTopDown(&topDown);
  out->frame = frame;
  if (out->width <= 0 || out->rows <= 0) {
    out->width = 0;
    out->rows = 0;
    return true;  // no picture: the blank frame
  }
  hostmedia::PictureLayout layout;
  if (PixelFormatOf(out->colorFormat) == AV_PIX_FMT_NONE ||
      platform::FAILED(hostmedia::ComputeLayout(out->colorFormat, out->width, out->rows, &layout)) ||
      layout.planes < 1 || layout.planes > 3) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "frame of unknown colour format 0x%X", static_cast<unsigned>(out->colorFormat));
    *message = buf;
    return false;
  }
  for (int32_t i = 0; i < layout.planes; ++i) {
    const uint8_t* row0 = nullptr;
    int32_t pitch = 0;
    int32_t rows = 0;
    if (platform::FAILED(access->GetReadPlane(i, &row0, &pitch, &rows)) || row0 == nullptr) {
      if (i == 0) {
        // An allocated frame without a picture reads as empty.
        out->width = 0;
        out->rows = 0;
        return true;
      }
      *message = "a frame's plane " + std::to_string(i) + " cannot be read";
      return false;
    }
    const hostmedia::PlaneLayout& want = layout.plane[i];
    if (rows != want.rows || pitch < want.rowBytes) {
      *message = "a frame's plane " + std::to_string(i) + " does not match its size";
      return false;
    }
    PlaneView& v = out->plane[i];
    v.rows = rows;
    v.rowBytes = want.rowBytes;
    const bool down = topDown != platform::VARIANT_FALSE;
    v.top = down ? row0 : row0 + static_cast<int64_t>(rows - 1) * pitch;
    v.step = down ? pitch : -static_cast<int64_t>(pitch);
  }
  out->planeCount = layout.planes;
  return true;
}

bool ToRgb(const FramePicture& picture, int32_t width, int32_t height, Image* out,
           std::string* message) {
  return Convert(picture, AV_PIX_FMT_RGB24, width, height, out, message);
}

bool ToI420(const FramePicture& picture, int32_t width, int32_t height, Image* out,
            std::string* message) {
  if (!picture.Empty() && picture.colorFormat == hostmedia::kColorI420 && picture.width == width &&
      picture.rows == height) {
    // Already I420 at this size: the planes as they are, rows packed.
    out->width = width;
    out->height = height;
    out->bytes.clear();
    for (int32_t i = 0; i < 3; ++i) {
      const PlaneView& v = picture.plane[i];
      for (int32_t r = 0; r < v.rows; ++r) {
        const uint8_t* row = v.top + static_cast<int64_t>(r) * v.step;
        out->bytes.insert(out->bytes.end(), row, row + v.rowBytes);
      }
    }
    return true;
  }
  return Convert(picture, AV_PIX_FMT_YUV420P, width, height, out, message);
}

std::string PictureMd5(const FramePicture& picture) {
  struct Md5Deleter {
    void operator()(AVMD5* m) const { av_free(m); }
  };
  std::unique_ptr<AVMD5, Md5Deleter> md5(av_md5_alloc());
  uint8_t digest[16] = {};
  if (md5) {
    av_md5_init(md5.get());
    for (int32_t i = 0; i < picture.planeCount; ++i) {
      const PlaneView& v = picture.plane[i];
      for (int32_t r = 0; r < v.rows; ++r) {
        av_md5_update(md5.get(), v.top + static_cast<int64_t>(r) * v.step, static_cast<size_t>(v.rowBytes));
      }
    }
    av_md5_final(md5.get(), digest);
  }
  std::string hex;
  static const char kDigits[] = "0123456789abcdef";
  for (uint8_t b : digest) {
    hex.push_back(kDigits[b >> 4]);
    hex.push_back(kDigits[b & 15]);
  }
  return hex;
}

}  // namespace cli
