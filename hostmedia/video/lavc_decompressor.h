// Our installed video decompressor on libavcodec, handler "lavc".
//
// It accepts (ICM_DECOMPRESS_QUERY answers ICERR_OK) every FourCC that the
// RIFF tag table of libavformat maps to a codec libavcodec can decode, for
// pictures of 1 to kMaxDimension pixels a side. Its output is always a
// 24-bit BGR DIB: biCompression 0, biBitCount 24, positive height (rows
// bottom-up), each row padded to 4 bytes, biSizeImage = stride × height.
// Codec set-up bytes are taken from behind the input header when its biSize
// is above 40, as a BITMAPINFOHEADER carries them.
//
// ICM_DECOMPRESS decodes the lpbiInput->biSizeImage bytes at lpInput and
// writes the picture into lpOutput. Decoding is slice-threaded only, so
// that a picture comes out for the packet that carries it; a packet that
// gives no picture (a held-back frame, a broken packet) answers
// ICERR_ERROR and writes nothing. ICM_DECOMPRESS_BEGIN opens the codec
// without threads (so that what it cannot take fails there); its threads,
// from the process's budget of decoder threads, come with the first
// ICM_DECOMPRESS, and ICM_DECOMPRESS_END gives them back.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/video_compression.h"

namespace hostmedia {

inline constexpr uint32_t kLavcHandler = platform::MakeFourCC('l', 'a', 'v', 'c');

// An instance for a mode: only ICMODE_DECOMPRESS gives one.
std::unique_ptr<platform::InstalledCodec> OpenLavcDecompressor(uint32_t mode);

// Whether the decompressor takes this FourCC.
bool LavcDecompressorTakes(uint32_t fourCC);

}  // namespace hostmedia
