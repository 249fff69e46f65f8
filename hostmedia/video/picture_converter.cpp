// The picture converter on libswscale.
#include "hostmedia/video/picture_converter.h"

#include <new>

#include "hostmedia/common/ffmpeg_util.h"
#include "hostmedia/common/hand_out.h"
#include "hostmedia/common/one_interface.h"
#include "hostmedia/common/module_creators.h"
#include "hostmedia/video/picture_layout.h"

namespace hostmedia {

namespace {

using platform::HRESULT;

AVPixelFormat PixelFormatOf(int32_t colorFormat) {
  switch (colorFormat) {
    case kColorI420: return AV_PIX_FMT_YUV420P;
    case kColorRgb565: return AV_PIX_FMT_RGB565LE;
    case kColorBgr24:
    case kColorDecompressedBgr24: return AV_PIX_FMT_BGR24;
    case kColorBgrx32: return AV_PIX_FMT_BGR0;
    default: return AV_PIX_FMT_NONE;
  }
}

class PictureConverterObject final
    : public OneInterface<PictureConverterObject, PictureConverter, IID_PictureConverter> {
 public:
  HRESULT Convert(const PictureSource& source, PictureTarget target, int32_t width, int32_t height,
                  uint8_t* buffer, int64_t size) override {
    const int64_t need = PictureTargetBytes(target, width, height);
    if (need == 0 || buffer == nullptr || size < need) return platform::E_INVALIDARG;
    const AVPixelFormat from = PixelFormatOf(source.colorFormat);
    if (from == AV_PIX_FMT_NONE || source.width <= 0 || source.rows <= 0 || source.planes < 1 ||
        source.planes > 3) {
      return platform::E_INVALIDARG;
    }
    const bool yuv = target == PictureTarget::kI420;
    SwsPtr sws(sws_getContext(source.width, source.rows, from, width, height,
                              yuv ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_RGB24, SWS_BICUBIC | SWS_ACCURATE_RND,
                              nullptr, nullptr, nullptr));
    if (!sws) return platform::E_FAIL;

    const uint8_t* src[4] = {nullptr, nullptr, nullptr, nullptr};
    int srcStride[4] = {0, 0, 0, 0};
    for (int32_t i = 0; i < source.planes; ++i) {
      src[i] = source.top[i];
      srcStride[i] = static_cast<int>(source.step[i]);
    }
    const int64_t luma = static_cast<int64_t>(width) * height;
    const int32_t chromaWidth = (width + 1) / 2;
    const int64_t chroma = static_cast<int64_t>(chromaWidth) * ((height + 1) / 2);
    uint8_t* dst[4] = {buffer, nullptr, nullptr, nullptr};
    int dstStride[4] = {yuv ? width : width * 3, 0, 0, 0};
    if (yuv) {
      dst[1] = buffer + luma;
      dst[2] = buffer + luma + chroma;
      dstStride[1] = chromaWidth;
      dstStride[2] = chromaWidth;
    }
    return sws_scale(sws.get(), src, srcStride, 0, source.rows, dst, dstStride) == height ? platform::S_OK
                                                                                         : platform::E_FAIL;
  }

 private:
  friend OneInterface;
  ~PictureConverterObject() = default;
};

}  // namespace

HRESULT CreatePictureConverter(platform::IUnknown* outer, platform::REFIID iid, void** object) {
  return CreateUnaggregated<PictureConverterObject>(outer, iid, object);
}

}  // namespace hostmedia
