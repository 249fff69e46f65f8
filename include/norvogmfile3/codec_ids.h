// The host's video codec ids: what VideoFormat::SetCodec takes and
// VideoFormatInfo::GetCodec gives. 0 is no codec the host decodes (the
// component then tries an installed video decompressor).
#pragma once

#include <cstdint>

namespace host {

inline constexpr int32_t kCodecNone = 0;
inline constexpr int32_t kCodecMpeg4 = 1;         // XVID, DIVX, 3IVX, 3IV2, MP4V
inline constexpr int32_t kCodecMpeg12 = 21;       // MPG1, MPG2
inline constexpr int32_t kCodecH263 = 256;
inline constexpr int32_t kCodecH264 = 257;        // H264, X264
inline constexpr int32_t kCodecSvq1 = 258;
inline constexpr int32_t kCodecSvq3 = 259;
inline constexpr int32_t kCodecDv = 260;          // DVSD
inline constexpr int32_t kCodecMjpeg = 261;
inline constexpr int32_t kCodecDivx5 = 262;       // DX50 (MPEG-4)
inline constexpr int32_t kCodecMsMpeg4v1 = 263;   // MPG4
inline constexpr int32_t kCodecMsMpeg4v2 = 264;   // MP42
inline constexpr int32_t kCodecMsMpeg4v3 = 265;   // DIV3, MP43
inline constexpr int32_t kCodecCinepak = 266;
inline constexpr int32_t kCodecIndeo3 = 268;      // IV32
inline constexpr int32_t kCodecIntelH263 = 269;   // I263
inline constexpr int32_t kCodecFlv1 = 270;
inline constexpr int32_t kCodecHuffyuv = 275;
inline constexpr int32_t kCodecCyuv = 282;
inline constexpr int32_t kCodecH261 = 283;
inline constexpr int32_t kCodecAsv1 = 284;
inline constexpr int32_t kCodecAsv2 = 285;
inline constexpr int32_t kCodecQ11 = 286;         // Q1.1
inline constexpr int32_t kCodecVp6f = 300;
inline constexpr int32_t kCodecVp6 = 301;         // VP60, VP61
inline constexpr int32_t kCodecWmv3 = 305;
inline constexpr int32_t kCodecTheora = 306;

}  // namespace host
