#include "cli/frame_picture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "cli/md5.h"
#include "norvogmfile3/media_info.h"
#include "hostmedia/video/picture_converter.h"
#include "hostmedia/video/picture_layout.h"
#include "norvogmfile3/class_registry.h"

namespace cli {

namespace {

using platform::ComPtr;

// The colour formats the picture converter takes.
bool Convertible(int32_t colorFormat) {
  switch (colorFormat) {
    case hostmedia::kColorI420:
    case hostmedia::kColorRgb565:
    case hostmedia::kColorBgr24:
    case hostmedia::kColorDecompressedBgr24:
    case hostmedia::kColorBgrx32: return true;
    default: return false;
  }
}

// Black is all zeros in RGB, but luma 16 with both chroma planes at the neutral 0x80 in I420.
// Chroma sizes round up: a 5x3 picture has 15 luma bytes and two 3x2 chroma planes, 27 bytes in
// all.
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

bool Convert(const FramePicture& p, hostmedia::PictureTarget target, int32_t width, int32_t height,
             Image* out, std::string* message) {
  // Tested before the empty case, because FillBlack casts the sizes to size_t and a negative one
  // would ask for an enormous buffer.
  if (width <= 0 || height <= 0) {
    *message = "picture size " + std::to_string(width) + "x" + std::to_string(height);
    return false;
  }
  const bool yuv = target == hostmedia::PictureTarget::kI420;
  if (p.Empty()) {
    FillBlack(yuv, width, height, out);
    return true;
  }
  // Made by the host media module, which decoded the picture.
  ComPtr<hostmedia::PictureConverter> converter;
  if (platform::FAILED(platform::CoCreateInstance(hostmedia::CLSID_PictureConverter, nullptr,
                                                  platform::CLSCTX_INPROC_SERVER, hostmedia::IID_PictureConverter,
                                                  converter.PutVoid())) ||
      !converter) {
    *message = "cannot convert the frame's pictures: no picture converter";
    return false;
  }
  hostmedia::PictureSource source;
  source.colorFormat = p.colorFormat;
  source.width = p.width;
  source.rows = p.rows;
  // Both ends are bounded by three because FramePicture holds three plane views.
  source.planes = std::min(p.planeCount, 3);
  for (int32_t i = 0; i < source.planes; ++i) {
    source.top[i] = p.plane[i].top;
    source.step[i] = p.plane[i].step;
  }
  out->width = width;
  out->height = height;
  // The buffer is sized before the converter writes into it. When conversion fails, out has
  // already been replaced, so its content counts only when true is returned.
  out->bytes.assign(static_cast<size_t>(hostmedia::PictureTargetBytes(target, width, height)), 0);
  if (platform::FAILED(converter->Convert(source, target, width, height, out->bytes.data(),
                                          static_cast<int64_t>(out->bytes.size())))) {
    *message = "cannot convert the frame's pictures";
    return false;
  }
  return true;
}

}  // namespace

bool ReadFramePicture(ComPtr<platform::IUnknown> frame, FramePicture* out, std::string* message) {
  *out = FramePicture{};
  ComPtr<host::FrameInfo> info;
  ComPtr<host::FrameAccess> access;
  if (!frame || platform::FAILED(frame.As(host::IID_FrameInfo, &info)) ||
      platform::FAILED(frame.As(host::IID_FrameAccess, &access))) {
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
  if (!Convertible(out->colorFormat) ||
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
  return Convert(picture, hostmedia::PictureTarget::kRgb24, width, height, out, message);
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
        // Going through top and step drops the padding and puts a bottom-up frame in top-first
        // order.
        const uint8_t* row = v.top + static_cast<int64_t>(r) * v.step;
        out->bytes.insert(out->bytes.end(), row, row + v.rowBytes);
      }
    }
    return true;
  }
  return Convert(picture, hostmedia::PictureTarget::kI420, width, height, out, message);
}

// Size and colour format are not part of the hash. Since padding and storage direction are left
// out too, the same picture bytes give the same MD5 whatever the frame's pitch.
std::string PictureMd5(const FramePicture& picture) {
  Md5 md5;
  for (int32_t i = 0; i < picture.planeCount; ++i) {
    const PlaneView& v = picture.plane[i];
    for (int32_t r = 0; r < v.rows; ++r) {
      md5.Update(v.top + static_cast<int64_t>(r) * v.step, static_cast<size_t>(v.rowBytes));
    }
  }
  return md5.FinishHex();
}

}  // namespace cli
