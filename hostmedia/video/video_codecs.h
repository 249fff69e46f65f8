// Which host codec ids our VideoDecoder decodes, and what each needs to
// open, known without libavcodec: the light VideoDecoder hosts register
// (lazy_controls.h) checks a format with it before the libavcodec decoder
// is loaded.
#pragma once

#include <cstdint>

namespace hostmedia {

// Codec set-up bytes a format may carry.
inline constexpr int64_t kMaxSetupBytes = int64_t{16} * 1024 * 1024;

// Whether our VideoDecoder has a libavcodec decoder for the host codec id
// (CodecForHostId in video_decoder.h gives it).
bool DecodesHostCodec(int32_t hostCodecId);

// Whether that decoder opens only with the codec set-up bytes of its stream
// (Theora's three headers, HuffYUV's Huffman tables, WMV3's sequence
// header), which a plain format has not.
bool NeedsSetupBytes(int32_t hostCodecId);

}  // namespace hostmedia
