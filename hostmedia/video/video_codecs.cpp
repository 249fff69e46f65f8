#include "hostmedia/video/video_codecs.h"

#include "norvogmfile3/codec_ids.h"

namespace hostmedia {

bool DecodesHostCodec(int32_t hostCodecId) {
  switch (hostCodecId) {
    case host::kCodecMpeg4:
    case host::kCodecMpeg12:
    case host::kCodecH263:
    case host::kCodecH264:
    case host::kCodecSvq1:
    case host::kCodecSvq3:
    case host::kCodecDv:
    case host::kCodecMjpeg:
    case host::kCodecDivx5:
    case host::kCodecMsMpeg4v1:
    case host::kCodecMsMpeg4v2:
    case host::kCodecMsMpeg4v3:
    case host::kCodecCinepak:
    case host::kCodecIndeo3:
    case host::kCodecIntelH263:
    case host::kCodecFlv1:
    case host::kCodecHuffyuv:
    case host::kCodecCyuv:
    case host::kCodecH261:
    case host::kCodecAsv1:
    case host::kCodecAsv2:
    case host::kCodecQ11:
    case host::kCodecVp6f:
    case host::kCodecVp6:
    case host::kCodecWmv3:
    case host::kCodecTheora:
      return true;
    default:
      return false;
  }
}

bool NeedsSetupBytes(int32_t hostCodecId) {
  return hostCodecId == host::kCodecHuffyuv || hostCodecId == host::kCodecWmv3 || hostCodecId == host::kCodecTheora;
}

}  // namespace hostmedia
